/*
 * Guards every read of outside text before JUCE's parsers see it: files pass a regular-file and
 * size check, then XML passes a scan for DOCTYPE and entity declarations and a nesting-depth
 * count, and only text that clears both reaches juce::XmlDocument. A refused input gives an empty
 * pointer, false or empty text rather than a partial result.
 */
#include "UntrustedInput.h"

#include <filesystem>

namespace UntrustedInput
{
    namespace
    {
        /** JUCE's XML parser recurses once per level: refuse deep documents before it sees them. */
        bool isShallowXml (const juce::String& text)
        {
            constexpr int maxXmlNesting = 64;
            auto t = text.getCharPointer();
            // Counts unclosed opening tags; for example "<a><b/></a>" rises to 1 at <a>, stays at
            // 1 for the self-closing <b/>, and falls back to 0 at </a>.
            int depth = 0;

            auto skipPast = [&t] (const char* terminator)
            {
                const auto found = t.indexOf (juce::CharPointer_ASCII (terminator));
                // A missing terminator moves t to the end of the text, which ends the outer loop.
                t += found < 0 ? (int) t.length() : found + (int) std::strlen (terminator);
            };

            while (! t.isEmpty())
            {
                // Comments and CDATA are tested before the generic "<!" case, because their
                // terminators differ from a plain ">".
                if (*t != '<')                                                          { ++t; continue; }
                if (t.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)           { skipPast ("-->"); continue; }
                if (t.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)      { skipPast ("]]>"); continue; }
                if (t[1] == '?' || t[1] == '!')                                         { skipPast (">"); continue; }
                if (t[1] == '/')                                                        { --depth; skipPast (">"); continue; }

                // An opening tag: find its end outside quoted attribute values.
                juce::juce_wchar quote = 0, previous = 0;

                // Quotes are tracked so that a ">" inside an attribute value does not end the tag
                // early.
                for (++t; ! t.isEmpty(); ++t)
                {
                    const auto c = *t;

                    if (quote != 0)                     { if (c == quote) quote = 0; }
                    else if (c == '"' || c == '\'')     quote = c;
                    else if (c == '>')                  break;

                    previous = c;
                }

                // A tag whose last character before ">" is "/" closes itself, so it does not add
                // to the depth.
                if (previous != '/' && ++depth > maxXmlNesting)
                    return false;
            }

            return true;
        }
    }

    bool isSafeXml (const juce::String& text)
    {
        return ! text.containsIgnoreCase ("<!DOCTYPE") && ! text.containsIgnoreCase ("<!ENTITY") && isShallowXml (text);
    }

    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
    {
        if (! isSafeXml (text))
            return {};

        juce::XmlDocument document (text);
        return document.getDocumentElement();
    }

    std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes)
    {
        return parseXml (juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes));
    }

    bool readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text)
    {
        std::error_code error;
        const std::filesystem::path path (file.getFullPathName().toStdString());

        // is_regular_file follows symbolic links and uses the error_code form, so folders,
        // devices, pipes and missing paths give false without throwing.
        if (! std::filesystem::is_regular_file (path, error))
            return false;

        const auto size = std::filesystem::file_size (path, error);

        if (error || (juce::int64) size > maxBytes)
            return false;

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return false;

        // The file may have grown since it was measured: never read past the cap.
        juce::MemoryBlock data;
        // Asking for one byte beyond the cap lets a file that grew after it was measured show up
        // as too large in the check below.
        stream.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);

        if ((juce::int64) data.getSize() > maxBytes)
            return false;

        // createStringFromData takes a byte-order mark into account when it decodes the bytes.
        text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
        return true;
    }

    std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes)
    {
        juce::String text;
        return readTextFile (file, maxBytes, text) ? parseXml (text) : nullptr;
    }

    juce::String textOf (const juce::var& value, int maxLength)
    {
        // Arrays, objects, void and other var kinds fall through to an empty string.
        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString().substring (0, maxLength);

        return {};
    }
}
