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

void SlidingMaximum::replaceByMaxima (float* values, int numValues) noexcept
{
    // The running state lives in locals, so the loop keeps it in registers rather than going
    // through the object (which the values could alias) on every value.
    auto at = position;
    auto head = headMaximum;
    auto* current = segment.data();
    const auto* tails = tailMaxima.data();

    for (int i = 0; i < numValues; ++i)
    {
        const auto value = values[i];
        current[at] = value;
        head = at == 0 || head < value ? value : head;

        const auto tail = tails[at + 1];
        values[i] = tail < head ? head : tail;

        if (++at == window)
        {
            completeSegment();
            at = 0;
        }
    }

    position = at;
    headMaximum = head;
}

void SlidingMaximum::completeSegment() noexcept
{
    auto largest = nothing;

    for (auto i = (size_t) window; i-- > 0;)
    {
        largest = largest < segment[i] ? segment[i] : largest;
        tailMaxima[i] = largest;
    }
}
