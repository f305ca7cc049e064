#include "io/NameCase.h"

#include <gtest/gtest.h>

TEST (NameCase, LettersOfEveryScriptDifferInCaseAloneWhateverTheLocale)
{
    // The test process, like a host, sets no locale: the C library would fold A to Z alone.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "abc", "ABC", true },
        { "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true },                                              // été, ÉTÉ
        { "Ma\xC3\x9F", "MA\xC3\x9F", true },                                                            // Maß, MAß
        { "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\xCF\x82", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91\xCE\xA3", true },   // σοφίας, ΣΟΦΊΑΣ
        { "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90", true },                 // ёлка, ЁЛКА
        { "\xC4\xB1x", "IX", true },                                                                     // ıx, IX: one name in upper case
        { "\xC3\xA9t\xC3\xA9", "ete", false },
        { "abc", "abd", false },
        { "abc", "abc ", false },
    };

    for (const auto& [a, b, same] : cases)
        EXPECT_EQ (NameCase::sameIgnoringCase (juce::String::fromUTF8 (a), juce::String::fromUTF8 (b)), same) << a << " " << b;
}
