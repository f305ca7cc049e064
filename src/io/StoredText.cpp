#include "StoredText.h"

bool StoredText::isAllowed (juce::juce_wchar character) noexcept
{
    const auto c = (juce::uint32) character;

    return c == 0x09 || c == 0x0a || c == 0x0d
        || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

juce::String StoredText::clean (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && isAllowed (*p))
        ++p;

    if (p.isEmpty())
        return text;

    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());

    // The text ends at the first character that reads as NUL, an overlong one (C0 80) too: JUCE
    // compares and writes no further, so two names that differ only after it are one name to a
    // ValueTree, and must be one kept text.
    for (auto c = text.getCharPointer(); const auto character = c.getAndAdvance();)
        if (isAllowed (character))
            kept += character;

    return kept;
}
