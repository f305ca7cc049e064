#include <gtest/gtest.h>

#include "io/StoredText.h"

// Every character XML 1.0 forbids goes; everything else, astral planes included, stays as it was.
TEST (StoredText, DropsExactlyTheCharactersXmlForbids)
{
    struct Case { juce::juce_wchar character; bool allowed; };
    const Case cases[] {
        { 0x01, false }, { 0x08, false }, { 0x09, true }, { 0x0a, true }, { 0x0b, false }, { 0x0c, false },
        { 0x0d, true }, { 0x0e, false }, { 0x1b, false }, { 0x1f, false }, { 0x20, true }, { 0x7f, true },
        { 0xd7ff, true }, { 0xe000, true }, { 0xfffd, true }, { 0xfffe, false }, { 0xffff, false },
        { 0x10000, true }, { 0x1f600, true }, { 0x10ffff, true },
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String ("Ann") + juce::String::charToString (c.character) + "Lee";
        EXPECT_EQ (StoredText::isAllowed (c.character), c.allowed) << std::hex << (int) c.character;
        EXPECT_EQ (StoredText::clean (text), c.allowed ? text : juce::String ("AnnLee")) << std::hex << (int) c.character;
    }

    EXPECT_EQ (StoredText::clean ({}), juce::String());
    EXPECT_EQ (StoredText::clean (juce::String::charToString (0x0b) + juce::String::charToString (0xffff)), juce::String());
}

// JUCE reads a text only up to a character that decodes to NUL, overlong forms included (a file
// name is bytes and may hold one): what follows is no part of the kept text. (Made from the bytes
// with their length: JUCE's other ways from such bytes to a String overrun the copy.)
TEST (StoredText, EndsWhereJuceReadsANul)
{
    for (const char* nul : { "\xc0\x80", "\xe0\x80\x80", "\xf0\x80\x80\x80" })
    {
        const auto bytes = std::string ("Ann") + nul + "Lee";
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        EXPECT_EQ (StoredText::clean (text).toStdString(), "Ann") << text.getNumBytesAsUTF8();
        EXPECT_EQ (StoredText::clean (juce::String::charToString (0x0b) + text).toStdString(), "Ann") << text.getNumBytesAsUTF8();
    }
}
