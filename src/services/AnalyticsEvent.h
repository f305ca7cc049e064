#pragma once

#include <juce_core/juce_core.h>

/** A line of the usage events file. */
namespace AnalyticsEvent
{
    /** The event as one line of JSON, its texts first cleaned of the characters no stored text
        holds (StoredText): JUCE's JSON writer writes BEL as "\a", which no JSON reader accepts, so
        the whole event would be lost when the file is read. */
    juce::String toLine (juce::DynamicObject& event);
}
