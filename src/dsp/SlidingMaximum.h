#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

/** The largest of the last `length` values pushed, with three comparisons per value and no
    branch that depends on the values.

    The values are taken in segments as long as the window. A window that ends inside a segment
    covers the tail of the segment before it, whose maxima from each position to its end are
    worked out once when that segment is complete, and the head of the current segment, whose
    running maximum is kept. Storage is sized by prepare: nothing allocates while values are pushed.
*/
class SlidingMaximum
{
public:
    /** Sizes the storage for windows of up to maxLength values. */
    void prepare (int maxLength);

    /** Forgets every value; from now on windows are `length` values long (1..maxLength). */
    void reset (int length);

    /** Pushes a value and returns the largest of the window that ends with it. */
    float push (float value) noexcept
    {
        replaceByMaxima (&value, 1);
        return value;
    }

    /** Pushes the values in turn, replacing each by the largest of the window that ends with it. */
    void replaceByMaxima (float* values, int numValues) noexcept;

private:
    void completeSegment() noexcept;

    static constexpr float nothing = -std::numeric_limits<float>::infinity();

    // The current segment's values; the previous segment's maxima from each position to its end,
    // with one more entry that stands for an empty tail.
    std::vector<float> segment { 0.0f }, tailMaxima { nothing, nothing };
    int capacity = 1, window = 1, position = 0;
    float headMaximum = nothing;
};
