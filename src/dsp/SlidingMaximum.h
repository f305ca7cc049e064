#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The largest of the last `length` values pushed, in constant time per value on average.

    Keeps a descending run of candidates in a ring sized by prepare: nothing allocates while
    values are pushed.
*/
class SlidingMaximum
{
public:
    /** Sizes the ring for windows of up to maxLength values. */
    void prepare (int maxLength);

    /** Forgets every value; from now on windows are `length` values long (1..maxLength). */
    void reset (int length);

    /** Pushes a value and returns the largest of the window that ends with it. */
    float push (float value) noexcept;

private:
    struct Candidate
    {
        float value;
        juce::int64 position;
    };

    // A power-of-two ring, so wrapping is a mask rather than a division on every push.
    std::vector<Candidate> ring { 1 };
    int capacity = 1, mask = 0, window = 1, first = 0, count = 0;
    juce::int64 position = 0;

    int wrap (int index) const noexcept    { return index & mask; }
};
