/*
 * Turns the state's "unitBaseAltActive" property and the "defaultUnitBaseAltOn" setting into one
 * on/off choice. The state's property wins whenever it exists, even when its type reads as off.
 */
#include "UnitColourState.h"

bool readUnitBaseAltActiveFromState (const juce::ValueTree& state)
{
    const auto& value = state.getProperty ("unitBaseAltActive");

    if (value.isBool())
        return (bool) value;

    if (value.isInt() || value.isInt64())
        return (juce::int64) value != 0;

    if (value.isString())
    {
        const auto text = value.toString();
        // A text such as "2" is on through its number and "true" by exact match, while "True" or
        // "yes" read off.
        return text.getIntValue() != 0 || text == "true";
    }

    return false;
}

bool readDefaultUnitBaseAltOn (const juce::PropertySet* settings)
{
    if (settings == nullptr)
        return false;

    const auto value = settings->getValue ("defaultUnitBaseAltOn");
    return value == "true" || value == "1";
}

bool readUnitBaseAltActive (const juce::ValueTree& state, const juce::PropertySet* settings)
{
    return state.hasProperty ("unitBaseAltActive") ? readUnitBaseAltActiveFromState (state)
                                                   : readDefaultUnitBaseAltOn (settings);
}
