#pragma once

#include <juce_core/juce_core.h>
#include <map>

/** One A/B snapshot: normalised values by parameter ID. */
struct ABSlot
{
    std::map<juce::String, float> values;
    bool valid = false;
};
