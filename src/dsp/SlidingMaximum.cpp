#include "SlidingMaximum.h"

void SlidingMaximum::prepare (int maxLength)
{
    capacity = juce::jmax (1, maxLength);
    ring.assign ((size_t) juce::nextPowerOfTwo (capacity), Candidate {});
    mask = (int) ring.size() - 1;
    reset (window);
}

void SlidingMaximum::reset (int length)
{
    window = juce::jlimit (1, capacity, length);
    first = count = 0;
    position = 0;
}

float SlidingMaximum::push (float value) noexcept
{
    // A candidate no larger than the new value can never be the maximum again.
    while (count > 0 && ring[(size_t) wrap (first + count - 1)].value <= value)
        --count;

    if (count > 0 && ring[(size_t) first].position <= position - window)
    {
        first = wrap (first + 1);
        --count;
    }

    ring[(size_t) wrap (first + count)] = { value, position++ };
    ++count;

    return ring[(size_t) first].value;
}
