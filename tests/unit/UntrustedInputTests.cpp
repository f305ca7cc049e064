#include "services/UntrustedInput.h"

#include <gtest/gtest.h>

namespace
{
    juce::String nested (int levels)
    {
        return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels);
    }
}

TEST (UntrustedJson, NestingIsCountedWhereverJuceParsesIt)
{
    // A quote that the guard mistakes for the start of a string hides the nesting after it.
    const std::pair<const char*, juce::String> tooDeep[] = {
        { "plain", nested (8000) },
        { "behind single-quoted double quotes", "['\"', " + nested (8000) + ", '\"']" },
        { "behind double-quoted single quotes", "[\"'\", " + nested (8000) + ", \"'\"]" },
        { "behind escaped quotes", "['\\'\"', " + nested (8000) + ", \"\\\"'\"]" },
        { "inside an object", "{\"a\": '\"', \"b\": " + nested (8000) + "}" },
    };

    for (auto& [name, text] : tooDeep)
    {
        EXPECT_LT (text.length(), 65536) << name;
        EXPECT_TRUE (UntrustedInput::parseJson (text).isVoid()) << name;
    }

    // Brackets inside strings of either kind are text, not nesting.
    const auto brackets = juce::String::repeatedString ("[{", 100);
    const auto shallow = UntrustedInput::parseJson ("{\"a\": '" + brackets + "', \"b\": \"" + brackets + "\", \"c\": " + nested (30) + "}");
    ASSERT_TRUE (shallow.isObject());
    EXPECT_EQ (shallow["a"].toString(), brackets);
    EXPECT_EQ (shallow["b"].toString(), brackets);
}
