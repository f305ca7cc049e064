#include "dsp/SlidingMaximum.h"

#include <gtest/gtest.h>

#include <algorithm>

// Against a plain scan of the history: runs of rising and falling values, and windows set longer
// than the capacity, shorter, and of one value.
TEST (SlidingMaximum, EqualsTheLargestOfTheLastValues)
{
    constexpr int capacity = 40;
    SlidingMaximum maximum;
    maximum.prepare (capacity);
    juce::Random random (4);

    for (const auto length : { 17, capacity + 10, 3, 1 })
    {
        SCOPED_TRACE (length);
        maximum.reset (length);
        const auto window = (size_t) juce::jlimit (1, capacity, length);
        std::vector<float> history;

        for (int i = 0; i < 3000; ++i)
        {
            const auto value = (i / 50) % 2 == 0 ? random.nextFloat() : (float) std::abs (std::sin (i * 0.05));
            history.push_back (value);

            const auto from = history.size() - juce::jmin (window, history.size());
            ASSERT_EQ (maximum.push (value), *std::max_element (history.begin() + (long) from, history.end())) << i;
        }
    }
}
