#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Whether the state tree's "unitBaseAltActive" property asks for the alternative unit colour:
    a bool is its value, a number is on when not 0, a text is on when its number is not 0 or it
    is "true"; absent or any other type is off. */
bool readUnitBaseAltActiveFromState (const juce::ValueTree& state);

/** The settings default "defaultUnitBaseAltOn": on for "true" or "1" exactly (no settings: off). */
bool readDefaultUnitBaseAltOn (const juce::PropertySet* settings);

/** The unit colour a state shows: its "unitBaseAltActive" when it has one, else the settings
    default. The one reading for the editor and for a state restore, so both pick the same art. */
bool readUnitBaseAltActive (const juce::ValueTree& state, const juce::PropertySet* settings);
