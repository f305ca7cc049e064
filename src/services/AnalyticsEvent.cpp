#include "AnalyticsEvent.h"
#include "io/StoredText.h"

juce::String AnalyticsEvent::toLine (juce::DynamicObject& event)
{
    // The texts are the event's own properties; its nested objects hold numbers.
    auto& properties = event.getProperties();

    for (int i = 0; i < properties.size(); ++i)
        if (auto* value = properties.getVarPointerAt (i); value->isString())
            *value = StoredText::clean (value->toString());

    return juce::JSON::toString (juce::var (&event), true, 15);
}
