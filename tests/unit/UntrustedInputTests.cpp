/*
 * Exercises UntrustedInput, the guarded reader for XML and UTF-8 bytes. One test feeds hostile
 * documents that must come back null, then samples just inside each limit that must parse. Another
 * checks the UTF-8 validator case by case, and another compares parsed trees with JUCE's own
 * parseXML on ordinary documents. The last pins down which numeric character references are
 * silently dropped and which make the whole document refused. Helpers build byte blocks without
 * terminators, an element with a chosen number of attributes, and elements nested to a chosen
 * depth.
 */
#include "io/UntrustedInput.h"

#include <gtest/gtest.h>

namespace
{
    // Appends each part's bytes without its terminating zero, so the block holds exactly the
    // document text; an empty list gives an empty block.
    juce::MemoryBlock bytesOf (std::initializer_list<const char*> parts)
    {
        juce::MemoryBlock block;
        for (auto* part : parts)
            block.append (part, std::strlen (part));
        return block;
    }

    // For a count of 2 this yields <r a0="" a1=""/>: one element with exactly that many
    // attributes.
    std::string manyAttributes (int count)
    {
        std::string text ("<r");
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"\"";
        return text + "/>";
    }

    juce::String deepElements (int levels)
    {
        // Produces that many nested <a> elements with no wrapper, so 2 gives <a><a></a></a>.
        return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
    }
}

TEST (UntrustedXml, HostileDocumentsAreRefusedWithinTheirOwnBytes)
{
    // The temp file holds an entity definition; if the parser ever opened a path named in a
    // DOCTYPE, that text could reach the tree instead of the parse failing.
    const auto secret = juce::File::createTempFile ("secret");
    ASSERT_TRUE (secret.replaceWithText ("<!ENTITY e \"TEXT-FROM-ANOTHER-FILE\">"));
    const auto deep = deepElements (100000);

    // Each case targets one rule. These cover nesting depth (including nesting placed after a
    // comment or processing instruction inside the root start tag), DTDs and entities, overlong
    // UTF-8 forms of < and >, an invalid byte, and a declared non-UTF-8 encoding. The rest cover
    // processing instructions, attribute and element counts, truncation, two roots and no input at
    // all.
    const std::pair<const char*, juce::MemoryBlock> hostile[] = {
        { "100,000 nested elements", bytesOf ({ "<r>", deep.toRawUTF8(), "</r>" }) },
        { "nesting behind a comment in the root tag", bytesOf ({ "<lumoraAPVTS <!--\"-->>", deep.toRawUTF8(), "</lumoraAPVTS>" }) },
        { "nesting behind a processing instruction in the root tag", bytesOf ({ "<lumoraAPVTS <?x \"?>>", deep.toRawUTF8(), "</lumoraAPVTS>" }) },
        { "65 levels", bytesOf ({ deepElements (65).toRawUTF8() }) },
        { "doctype of a device", bytesOf ({ "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>" }) },
        { "entity from another file", bytesOf ({ "<!DOCTYPE PROPERTIES [<!ENTITY % x SYSTEM \"", secret.getFullPathName().toRawUTF8(),
                                                 "\"> %x;]><PROPERTIES><VALUE name=\"a\" val=\"&e;\"/></PROPERTIES>" }) },
        { "external entity", bytesOf ({ "<!DOCTYPE r [<!ENTITY e SYSTEM \"", secret.getFullPathName().toRawUTF8(), "\">]><r>&e;</r>" }) },
        { "internal entity", bytesOf ({ "<!DOCTYPE r [<!ENTITY e \"x\">]><r a=\"&e;\"/>" }) },
        { "undeclared entity", bytesOf ({ "<r>&e;</r>" }) },
        { "overlong < and >", bytesOf ({ "\xc0\xbcPROPERTIES\xc0\xbe\xc0\xbc/PROPERTIES\xc0\xbe" }) },
        { "overlong < before a doctype", bytesOf ({ "\xc0\xbc!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>" }) },
        { "one invalid byte", bytesOf ({ "<PROPERTIES><VALUE name=\"a\" val=\"\xff\"/></PROPERTIES>" }) },
        { "latin-1 declared", bytesOf ({ "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe9\"/>" }) },
        { "processing instruction", bytesOf ({ "<r><?php x?></r>" }) },
        { "too many attributes", bytesOf ({ manyAttributes (UntrustedInput::maxXmlAttributes + 1).c_str() }) },
        { "too many elements", bytesOf ({ "<r>", juce::String::repeatedString ("<a/>", UntrustedInput::maxXmlElements).toRawUTF8(), "</r>" }) },
        { "cut short", bytesOf ({ "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VAL" }) },
        { "two roots", bytesOf ({ "<r/><r/>" }) },
        { "empty", {} },
    };

    for (auto& [name, block] : hostile)
    {
        // Every hostile sample is smaller than maxXmlBytes, so its refusal comes from its content
        // and not from the size cap.
        EXPECT_LT (block.getSize(), UntrustedInput::maxXmlBytes) << name;
        EXPECT_EQ (UntrustedInput::parseXml (block.getData(), block.getSize()), nullptr) << name;
    }

    // What lies just inside each limit is read.
    EXPECT_NE (UntrustedInput::parseXml (deepElements (UntrustedInput::maxXmlDepth)), nullptr);
    // The depth and attribute limits are inclusive: maxXmlDepth levels and maxXmlAttributes
    // attributes parse, while one more of either was refused above.
    const auto widest = manyAttributes (UntrustedInput::maxXmlAttributes);
    EXPECT_NE (UntrustedInput::parseXml (widest.data(), widest.size()), nullptr);
    // The root counts as an element: the root plus maxXmlElements − 1 children is exactly
    // maxXmlElements and parses, while the root plus maxXmlElements children above is one too
    // many.
    EXPECT_NE (UntrustedInput::parseXml ("<r>" + juce::String::repeatedString ("<a/>", UntrustedInput::maxXmlElements - 1) + "</r>"), nullptr);

    juce::MemoryBlock oversized;
    oversized.append ("<r>", 3);
    // Growing the block zero-fills the new space; the spaces then written from offset 3 give
    // maxXmlBytes + 1 bytes of plain text, refused for size alone.
    oversized.setSize (UntrustedInput::maxXmlBytes + 1, true);
    std::memset (static_cast<char*> (oversized.getData()) + 3, ' ', oversized.getSize() - 3);
    EXPECT_EQ (UntrustedInput::parseXml (oversized.getData(), oversized.getSize()), nullptr);

    secret.deleteFile();
}

TEST (UntrustedText, OnlyWellFormedUtf8IsTakenForUtf8)
{
    // Accepted inputs reach up to U+10FFFF and include U+FFFF. The refused ones are overlong
    // encodings, a UTF-16 surrogate, code points past U+10FFFF, a stray continuation byte,
    // sequences cut short, and a lead byte followed by 0x28, which is not a continuation byte.
    const std::pair<std::string, bool> cases[] {
        { "", true }, { "plain", true }, { "\xC3\xA9", true }, { "\xE2\x82\xAC", true }, { "\xF0\x9F\x8E\xB5", true },
        { "\xEF\xBF\xBF", true }, { "\xF4\x8F\xBF\xBF", true },
        { "\xC0\x80", false }, { "\xC1\x81", false }, { "\xE0\x80\x80", false }, { "\xF0\x80\x80\x80", false },   // overlong
        { "\xED\xA0\x80", false },                                                                                 // surrogate
        { "\xF4\x90\x80\x80", false }, { "\xF5\x80\x80\x80", false }, { "\xFF", false },                           // past U+10FFFF
        { "\x80", false }, { "\xC3", false }, { "\xE2\x82", false }, { "\xE2\x28\xA1", false }, { "a\xF0\x9F\x8E", false },
    };

    // Failures print the input in hex because many of these bytes are not printable.
    for (const auto& [bytes, wellFormed] : cases)
        EXPECT_EQ (UntrustedInput::isWellFormedUtf8 (bytes.data(), bytes.size()), wellFormed) << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST (UntrustedXml, TreesAreThoseJuceBuildsForTheSameText)
{
    // Every form a writer of ours or an editor by hand may leave in a file; JUCE's own parser
    // reads this trusted text as the reference.
    const char* documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"a\" val=\"1\"/>\n</PROPERTIES>\n",
        "<r z=\"1\" a=\"2\" m=\"3\"><c/><b x='single'/></r>",
        "<r a=\"&amp;&lt;&gt;&quot;&apos;&#10;&#13;&#9;&#x1F600;\">&amp; &lt;b&gt; text</r>",
        "<r>  leading and trailing  <c/>   <c/>\n\t<c>inner</c> tail </r>",
        "<r>before<!-- a comment -->after<c/></r>",
        "<r>  <![CDATA[ <not> &a; markup ]]>  <![CDATA[]]></r>",
        "<r>line\r\nbreaks\rhere</r>",
        "<r n=\"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\x9b\xef\xb8\x8f caf\xc3\xa9\">\xe6\x97\xa5\xe6\x9c\xac</r>",
        "<!-- head --><r/><!-- tail -->\n",
    };

    for (auto* text : documents)
    {
        // The reference is decoded from UTF-8 into a String first, since juce::parseXML reads
        // Strings while UntrustedInput::parseXml reads the raw bytes.
        const auto reference = juce::parseXML (juce::String::fromUTF8 (text));
        const auto read = UntrustedInput::parseXml (text, std::strlen (text));
        ASSERT_NE (reference, nullptr) << text;
        ASSERT_NE (read, nullptr) << text;
        // Passing false keeps attribute order significant, so the tree must list attributes in
        // document order, as the z, a, m case checks.
        EXPECT_TRUE (read->isEquivalentTo (reference.get(), false)) << text << "\n" << read->toString();
    }
}

TEST (UntrustedXml, ForbiddenCharacterReferencesAreDroppedOnlyWhereTheyAreReferences)
{
    // A null result becomes the word "refused" so refused and parsed cases share one table; parsed
    // trees are written on one line without the XML header.
    const auto textOf = [] (const juce::String& xml) -> juce::String
    {
        const auto tree = UntrustedInput::parseXml (xml);
        return tree == nullptr ? "refused" : tree->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };

    // A reference to a character XML forbids, such as &#11;, is removed where it stands in an
    // attribute value or element text. Surrogate and out-of-range values are removed the same way,
    // whatever the number of digits, and values past 2^32 are not wrapped back. The document is
    // refused instead when the reference is malformed (&#;, &#x;, uppercase &#X) or names the zero
    // character. It is also refused when the reference sits outside the root or in an attribute
    // name, when a DOCTYPE is present, or when removing it would join the text around it into a
    // new reference.
    const std::pair<const char*, const char*> cases[] = {
        { "<r a=\"Ann&#11;Lee\"/>",                          "<r a=\"AnnLee\"/>" },
        { "<r a='Ann&#x1B;&#xfffe;&#XFFFF;Lee'/>",           "refused" },                       // "&#X" is no reference
        { "<r a='Ann&#x1B;&#xfffe;&#xFFFF;&#0011;Lee'/>",    "<r a=\"AnnLee\"/>" },
        { "<r>a&#1;b<x y=\"&#8;\">&#31;</x>&#12;</r>",       "<r>ab<x y=\"\"/></r>" },
        { "<r>a&#1;b</r>",                                   "<r>ab</r>" },
        { "<r><!-- &#11; --><![CDATA[&#11;]]></r>",          "<r>&amp;#11;</r>" },               // literal text in CDATA
        { "<r a=\"&#11;\"><!-- &#11; -- --></r>",            "refused" },
        { "<r>&#0;&#11;</r>",                                "refused" },
        { "<r a=\"Max&#55296;Out\">&#xD800;&#xdfff;</r>",    "<r a=\"MaxOut\"/>" },              // lone surrogates
        { "<r a=\"&#xDBFF;&#xDC00;\">&#56320;b</r>",         "<r a=\"\">b</r>" },                 // a pair of references is no pair
        { "<r a=\"Max&#1114112;Out\">&#x110000;b</r>",       "<r a=\"MaxOut\">b</r>" },           // past U+10FFFF
        { "<r a=\"&#4194303;&#x0000110000;\"/>",             "<r a=\"\"/>" },
        { "<r>&#99999999999999999999;b</r>",                 "<r>b</r>" },                       // however many digits
        { "<r>&#4294967361;&#x100000041;b</r>",              "<r>b</r>" },                       // 2^32 + 'A' is no 'A'
        { "<r>&#xD800;&#0;</r>",                             "refused" },
        { "<r>&#;&#11;</r>",                                 "refused" },
        { "<r>&#x;&#11;</r>",                                "refused" },
        { "<r>&&#11;#65;</r>",                               "refused" },                       // no reference made by dropping one
        { "<r>&amp&#11;;</r>",                               "refused" },
        { "<r a=\"&&#11;#65;\"/>",                           "refused" },
        { "<r b&#11;=\"1\"/>",                               "refused" },                       // not in a value
        { "&#11;<r/>",                                       "refused" },                       // outside the root
        { "<r/>&#11;",                                       "refused" },
        { "<r></r>&#11;",                                    "refused" },
        { "<!DOCTYPE r><r a=\"&#11;\"/>",                    "refused" },
        { "<?xml version=\"1.0\"?><r a=\"&#11;\"/>",         "<r a=\"\"/>" },
        { "<r a=\"x/\"><b/>&#11;</r>",                        "<r a=\"x/\"><b/></r>" },
        { "<r a=\"&#11;>\"></r>",                            "<r a=\"&gt;\"/>" },
    };

    // Only real references count: one inside a comment disappears with the comment, and one in
    // CDATA is literal text written back as &amp;#11;. A comment holding "--" is refused outright,
    // and a > or / inside a quoted value does not end the tag.
    for (auto& [xml, expected] : cases)
        EXPECT_EQ (textOf (juce::String::fromUTF8 (xml)), juce::String::fromUTF8 (expected)) << xml;

    // A reference between the bytes of one character: dropping it must not make UTF-8 of them.
    for (const auto* split : { "<r a=\"Br\xc3&#x1B;\xbc" "cke\"/>", "<r a=\"Br\xc3&#55296;\xbc" "cke\"/>" })
        EXPECT_EQ (UntrustedInput::parseXml (split, std::strlen (split)), nullptr) << split;

    // References to allowed characters stay, beside a dropped one.
    const auto kept = UntrustedInput::parseXml ("<r>&#9;&#10;&#13;&#11;&#65;&#xD7FF;&#xD800;&#xE000;&#x10FFFF;&#x110000;</r>");
    // Of the ten references, &#11;, &#xD800; and &#x110000; are dropped; tab, line feed, carriage
    // return, 'A' and U+D7FF, U+E000 and U+10FFFF, at the edges of the allowed ranges, are kept in
    // order.
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getAllSubText(), "\t\n\rA" + juce::String::charToString (0xd7ff) + juce::String::charToString (0xe000)
                                          + juce::String::charToString (0x10ffff));
}
