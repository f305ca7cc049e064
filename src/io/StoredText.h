#pragma once

#include <juce_core/juce_core.h>

/** The one rule for text the plug-in keeps (state chunks, presets, settings, analytics events):
    it holds no character XML 1.0 forbids. JUCE's writers escape such a character as a numeric
    reference that every XML 1.0 reader, ours included, refuses, so one stray control character
    pasted into a name would make the whole file unreadable. */
namespace StoredText
{
    /** Whether XML 1.0 allows the character: tab, line feed, carriage return, U+0020-U+D7FF,
        U+E000-U+FFFD and U+10000-U+10FFFF. */
    bool isAllowed (juce::juce_wchar character) noexcept;

    /** The text without the characters XML 1.0 forbids, up to the first character that reads as
        NUL (where JUCE ends a text); the rest unchanged. */
    juce::String clean (const juce::String& text);
}
