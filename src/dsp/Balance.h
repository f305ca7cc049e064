#pragma once

#include <juce_dsp/juce_dsp.h>

class Balance
{
public:
    Balance() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Balance)
};
