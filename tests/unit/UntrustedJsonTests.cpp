/*
 * Checks UntrustedInput::parseJson against juce::JSON::parse and against the limits it adds. For
 * text that JUCE accepts, the juce::String overload and the byte overload must each give a var
 * that describe spells exactly as JUCE's own result. Beyond that, the reader must keep characters
 * outside the first plane whole, refuse nesting past 32 open levels, refuse anything the JSON
 * grammar forbids and refuse input larger than 1 MiB. parseBytes hands std::string data to the
 * byte overload, so zero bytes and bytes that are not UTF-8 reach the reader unchanged. Every
 * refusal in these tests is checked as a void var.
 */
#include "io/UntrustedInput.h"

#include <gtest/gtest.h>

namespace
{
    /** A value spelled out with the type of every part, so that an int and a double of the same
        amount, or two orders of the same names, read as different. */
    juce::String describe (const juce::var& value)
    {
        if (value.isVoid())     return "null";
        if (value.isBool())     return (bool) value ? "true" : "false";
        if (value.isInt())      return "int " + value.toString();
        if (value.isInt64())    return "int64 " + value.toString();
        // Seventeen significant digits tell any two different doubles apart, so a number read even
        // slightly differently shows up as a mismatch instead of rounding to the same text.
        if (value.isDouble())   return "double " + juce::String ((double) value, 17);
        if (value.isString())   return "string \"" + value.toString() + "\"";

        if (auto* array = value.getArray())
        {
            juce::StringArray items;

            for (auto& item : *array)
                items.add (describe (item));

            return "[" + items.joinIntoString (", ") + "]";
        }

        // Properties are listed in their stored order, so two objects with the same names in
        // different orders give different text.
        if (auto* object = value.getDynamicObject())
        {
            juce::StringArray items;

            for (auto& property : object->getProperties())
                items.add (property.name.toString() + ": " + describe (property.value));

            return "{" + items.joinIntoString (", ") + "}";
        }

        // Covers var kinds not listed above, such as methods or binary data; any two such values
        // compare equal here.
        return "other";
    }

    juce::var parseBytes (const std::string& bytes)
    {
        // Uses the pointer-and-length overload, so a zero byte inside the string is passed on
        // instead of ending it.
        return UntrustedInput::parseJson (bytes.data(), bytes.size());
    }
}

TEST (UntrustedJson, ReadsWhatTheServiceAndTheEventsFileHoldAsJuceDid)
{
    juce::DynamicObject::Ptr event (new juce::DynamicObject());
    event->setProperty ("event", "preset_was_loaded");
    event->setProperty ("timestamp", "2026-12-14T15:00:00.000Z");
    // Quotes, a backslash, a slash, a tab, a newline, a control character and multi-byte UTF-8
    // make JUCE's writer emit its escapes, which the reader must then undo.
    event->setProperty ("extra", juce::String::fromUTF8 ("Br\xc3\xbc" "cke \"7\" \\ / \t\n\x01 \xe4\xb8\xad;Ann"));
    // Holds ints and doubles side by side, so the reader must keep each number's type just as
    // JUCE's reader does.
    event->setProperty ("parameters", juce::Array<juce::var> { 0.25, -12.5, 1, 0, 1.0e-7, 123456789.125 });

    const juce::String wellFormed[] = {
        // The answers the service gives (as the update check and the assistant tests script them).
        R"({"latest_version":"1.0.2","download_url":"https://example.invalid/get","message":"","use_message_as_status":false})",
        R"({"latest_version": {"major": 3}})",
        R"(["2.0"])",
        R"({"widthAmount": 3.5, "balanceAmount": 9, "weightAmount": 2.5, "softSatAmount": 4, "softSatModeValue": 1.6})",
        R"({"status": "NO_ACCESS", "widthAmount": 3})",
        R"({"widthAmount": "nan", "balanceAmount": -3, "weightAmount": 50, "softSatAmount": "inf", "softSatModeValue": 9})",
        R"([{"widthAmount": 3}])",
        "{}", "[]", " \r\n\t{ \"a\" : [ ] , \"b\" : { } } \r\n",
        // Lines of the events file, as JUCE writes them.
        juce::JSON::toString (juce::var (event.get()), true, 15),
        juce::JSON::toString (juce::var (event.get()), false, 15),
        // Numbers at the edges of int and int64, and every escape JSON has.
        "[0, -0, 7, -7, 2147483647, 2147483648, -2147483647, -2147483648, 9223372036854775807, -9223372036854775807]",
        "[0.0, -0.0, 1.5, -1.5e-3, 1E10, 0.1, 3.141592653589793, 1e300, 2.5e-300, 100e-2]",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d\u0041", "plain", ""])",
        juce::String::fromUTF8 ("[\"\xc3\xa9\xe4\xb8\xad\"]"),
        "[true, false, null, [null], {\"n\": null}]",
        // A repeated name keeps its first place and takes the last value.
        R"({"a": 1, "b": 2, "a": [3]})",
        juce::String::repeatedString ("[", 32) + juce::String::repeatedString ("]", 32),
    };

    for (auto& text : wellFormed)
    {
        // JUCE's reader sets the expected result; asserting that it accepted the text stops a case
        // from passing only because both readers returned void.
        const auto reference = juce::JSON::parse (text);
        ASSERT_FALSE (reference.isVoid()) << text;
        EXPECT_EQ (describe (UntrustedInput::parseJson (text)), describe (reference)) << text;
        // The same text as raw UTF-8 bytes must give the same result through the byte overload.
        EXPECT_EQ (describe (parseBytes (text.toStdString())), describe (reference)) << text;
    }
}

TEST (UntrustedJson, CharactersBeyondTheFirstPlaneReadBackAsWritten)
{
    // JUCE writes them as two escapes; its own reader made two halves of them, never the character.
    const auto text = juce::String::fromUTF8 ("emoji \xf0\x9f\x8e\x9a end");
    const auto written = juce::JSON::toString (juce::Array<juce::var> { text });
    // Confirms that the writer produced the escaped pair, so the read below has to join the pair
    // instead of reading plain UTF-8.
    EXPECT_TRUE (written.contains ("\\ud83c\\udf9a"));
    EXPECT_EQ (UntrustedInput::parseJson (written)[0].toString(), text);
}

TEST (UntrustedJson, NestingBeyondTheLimitIsRefusedWherever)
{
    const auto deep = std::string (1000000, '[');
    EXPECT_TRUE (parseBytes (deep).isVoid());
    // Closing every bracket makes the text well formed, so only the depth can cause this refusal.
    EXPECT_TRUE (parseBytes (deep + std::string (1000000, ']')).isVoid());

    std::string deepObjects;

    // 100,000 nested object openings, each waiting for a value, check the limit on objects as well
    // as arrays.
    for (int i = 0; i < 100000; ++i)
        deepObjects += "{\"a\":";

    EXPECT_TRUE (parseBytes (deepObjects).isVoid());
    EXPECT_TRUE (parseBytes ("{\"x\": " + std::string (33, '[') + std::string (33, ']') + "}").isVoid()) << "one level more than the limit";
    // The object closes before the arrays open, yet the outer array stays open: 1 + 32 = 33 open
    // levels, one more than the 32 the well-formed test accepts.
    EXPECT_TRUE (parseBytes ("[{\"a\": 1}, " + std::string (32, '[') + std::string (32, ']') + "]").isVoid())
        << "the limit counts every open level";

    // Brackets in a string are text, not nesting.
    const auto brackets = std::string (100000, '[');
    // 100,000 bracket characters must come back as text of that length, so brackets inside a
    // string do not count toward the depth.
    EXPECT_EQ (parseBytes ("{\"a\": \"" + brackets + "\"}")["a"].toString().length(), 100000);
}

TEST (UntrustedJson, RefusesWhatJsonDoesNotAllow)
{
    // Each pair holds a name for the failure message and the exact bytes; std::string keeps
    // embedded zeros that a bare const char* would cut off.
    const std::pair<const char*, std::string> refused[] = {
        { "empty", "" },
        { "white space alone", " \n " },
        { "a bare value", "\"text\"" },
        { "a bare number", "42" },
        { "an error page", "<html>Bad gateway</html>" },
        { "single-quoted string", "{\"latest_version\": '9.0'}" },
        { "single-quoted name", "{'a': 1}" },
        { "unquoted name", "{a: 1}" },
        { "text after the value", "{\"latest_version\": \"9.0\"} trailing" },
        { "second value", "{} {}" },
        { "trailing comma", "[1, 2,]" },
        { "missing comma", "[1 2]" },
        { "unclosed", "{\"a\": [1, 2}" },
        { "cut short", "{\"latest_version\": \"9." },
        { "NaN", "[NaN]" },
        { "Infinity", "[Infinity]" },
        { "negative Infinity", "[-Infinity]" },
        { "a number too large for a double", "[1e400]" },
        { "leading zero", "[007]" },
        { "plus sign", "[+1]" },
        { "space after minus", "[- 5]" },
        { "hexadecimal", "[0x10]" },
        { "comment", "[1 /* two */]" },
        { "escape JSON does not have", "[\"\\a\"]" },
        { "control character in a string", "[\"a\tb\"]" },
        { "zero character escaped", "[\"a\\u0000b\"]" },
        { "zero byte", std::string ("[\"a\0b\"]", 7) },
        { "zero byte after the value", std::string ("{}\0", 3) },
        { "half of a surrogate pair", "[\"\\ud83c\"]" },
        { "empty name", "{\"\": 1}" },
        { "invalid UTF-8", "[\"\xff\"]" },
        { "overlong UTF-8", "[\"\xc0\xbc\"]" },
        { "overlong brackets", "\xc0\xdb\xc0\xdd" },
        { "encoded surrogate", "[\"\xed\xa0\x80\"]" },
        { "UTF-8 cut short", "[\"\xe4\xb8\"]" },
        { "deeply nested", std::string (100000, '[') },
    };

    for (auto& [name, bytes] : refused)
        EXPECT_TRUE (parseBytes (bytes).isVoid()) << name;

    // The text form refuses the same. A juce::String holds no zero character and decodes bytes
    // that are not UTF-8 its own way, so only the plain ASCII cases are its to read.
    for (auto& [name, bytes] : refused)
        if (std::all_of (bytes.begin(), bytes.end(), [] (char c) { return c > 0; }))
            EXPECT_TRUE (UntrustedInput::parseJson (juce::String::fromUTF8 (bytes.data(), (int) bytes.size())).isVoid()) << name;
}

TEST (UntrustedJson, ReadsNoMoreThanAMegabyte)
{
    const auto answer = [] (size_t bytes)
    {
        const std::string frame = "{\"a\": \"\"}";
        // The frame is 9 bytes, so answer (n) builds a document of exactly n bytes: answer (1 <<
        // 20) is 1,048,576 bytes with 1,048,567 'x' characters.
        return "{\"a\": \"" + std::string (bytes - frame.size(), 'x') + "\"}";
    };

    EXPECT_TRUE (parseBytes (answer (1 << 20)).isObject());
    // One byte past 1 MiB must be refused even though the JSON is valid, so size alone triggers
    // the refusal.
    EXPECT_TRUE (parseBytes (answer ((1 << 20) + 1)).isVoid());
}
