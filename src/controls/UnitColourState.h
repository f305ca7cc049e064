#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Whether the state tree's "unitBaseAltActive" property asks for the alternative unit colour:
    a bool is its value, a number is on when not 0, a text is on when its number is not 0 or it
    is "true"; absent or any other type is off. */
bool readUnitBaseAltActiveFromState (const juce::ValueTree& state);
