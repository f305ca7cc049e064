#include "SlidingMaximum.h"

void SlidingMaximum::prepare (int maxLength)
{
    capacity = juce::jmax (1, maxLength);
    segment.assign ((size_t) capacity, 0.0f);
    tailMaxima.assign ((size_t) capacity + 1, nothing);
    reset (window);
}

void SlidingMaximum::reset (int length)
{
    window = juce::jlimit (1, capacity, length);
    position = 0;
    headMaximum = nothing;
    std::fill (tailMaxima.begin(), tailMaxima.end(), nothing);
}

void SlidingMaximum::completeSegment() noexcept
{
    auto largest = nothing;

    for (auto i = (size_t) window; i-- > 0;)
    {
        largest = largest < segment[i] ? segment[i] : largest;
        tailMaxima[i] = largest;
    }

    position = 0;
}
