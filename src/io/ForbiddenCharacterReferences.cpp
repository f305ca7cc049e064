#include "ForbiddenCharacterReferences.h"
#include "StoredText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ForbiddenCharacterReferences
{
    namespace
    {
        /** A character XML 1.0 forbids that JUCE wrote as a reference: controls and U+FFFE/U+FFFF,
            and the lone surrogates and values past U+10FFFF it decodes from bytes that are no
            UTF-8 (ED A0 80, F4 90 80 80). &#0; it never wrote: that stays for the reader to refuse. */
        bool isForbiddenReference (juce::uint32 value) noexcept
        {
            return value != 0 && ! StoredText::isAllowed ((juce::juce_wchar) value);
        }

        int digitValue (char c, bool hex) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';

            if (hex && c >= 'a' && c <= 'f')
                return c - 'a' + 10;

            if (hex && c >= 'A' && c <= 'F')
                return c - 'A' + 10;

            return -1;
        }

        bool endsEntityName (char c) noexcept
        {
            return std::strchr (" \t\r\n<>&\"';", c) != nullptr;
        }

        struct Reference
        {
            size_t length = 0;      // 0: the '&' begins no reference
            bool forbidden = false;
        };

        /** The reference that begins with the '&' at the index: "&#" decimal digits ";", "&#x" hex
            digits ";" or "&" a name ";". */
        Reference referenceAt (std::string_view text, size_t at) noexcept
        {
            auto i = at + 1;

            if (i < text.size() && text[i] == '#')
            {
                const auto hex = ++i < text.size() && text[i] == 'x';
                i += hex ? 1 : 0;

                // However many digits: past U+10FFFF is all one, and the sum never overflows.
                constexpr juce::uint32 pastLast = 0x110000;
                juce::uint32 value = 0;
                const auto firstDigit = i;

                for (int digit; i < text.size() && (digit = digitValue (text[i], hex)) >= 0; ++i)
                    value = std::min (value * (hex ? 16u : 10u) + (juce::uint32) digit, pastLast);

                if (i == firstDigit || i >= text.size() || text[i] != ';')
                    return {};

                return { i + 1 - at, isForbiddenReference (value) };
            }

            while (i < text.size() && ! endsEntityName (text[i]))
                ++i;

            if (i == at + 1 || i >= text.size() || text[i] != ';')
                return {};

            return { i + 1 - at, false };
        }

        /** The index just past the first occurrence of the end at or after the index, or the size. */
        size_t pastEnd (std::string_view text, size_t from, std::string_view end) noexcept
        {
            const auto found = text.find (end, std::min (from, text.size()));
            return found == std::string_view::npos ? text.size() : found + end.size();
        }

        bool startsWith (std::string_view text, size_t at, std::string_view start) noexcept
        {
            return text.substr (at, start.size()) == start;
        }
    }

    std::vector<Span> find (const char* data, size_t numBytes)
    {
        std::vector<Span> found;

        if (data == nullptr)
            return found;

        const std::string_view text (data, numBytes);
        size_t depth = 0;

        // The reference at the index, noted when forbidden; false when the '&' begins none.
        const auto takeReference = [&] (size_t& i)
        {
            const auto reference = referenceAt (text, i);

            if (reference.forbidden)
                found.push_back ({ i, reference.length });

            i += reference.length;
            return reference.length > 0;
        };

        for (size_t i = 0; i < text.size();)
        {
            if (text[i] == '&' && depth > 0)
            {
                if (! takeReference (i))
                    return {};

                continue;
            }

            if (text[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (text, i, "<!--"))
                i = pastEnd (text, i + 4, "-->");
            else if (startsWith (text, i, "<![CDATA["))
                i = pastEnd (text, i + 9, "]]>");
            else if (startsWith (text, i, "<?"))
                i = pastEnd (text, i + 2, "?>");
            else if (startsWith (text, i, "<!"))
                return {};
            else if (startsWith (text, i, "</"))
            {
                i = pastEnd (text, i + 2, ">");
                depth -= depth > 0 ? 1 : 0;
            }
            else
            {
                // A start tag: references count inside its quoted attribute values.
                char quote = 0, lastOutsideQuotes = 0;

                for (++i; i < text.size() && (quote != 0 || text[i] != '>');)
                {
                    const auto c = text[i];

                    if (quote != 0 && c == '&')
                    {
                        if (! takeReference (i))
                            return {};

                        continue;
                    }

                    if (quote == 0 && (c == '"' || c == '\''))
                        quote = c;
                    else if (c == quote)
                        quote = 0;

                    if (quote == 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n')
                        lastOutsideQuotes = c;

                    ++i;
                }

                if (i < text.size() && lastOutsideQuotes != '/')
                    ++depth;

                ++i;
            }
        }

        return found;
    }
}
