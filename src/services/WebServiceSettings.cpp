/*
 * Reads the web service's address and API key from a properties store and returns each only if it
 * passes validation, else an empty text. address() trims the stored value and strips trailing
 * slashes, then passes it to isAcceptableAddress. That check rejects any text with query,
 * fragment, '@', backslash or whitespace characters, or any non-ASCII text. It then takes the host
 * with hostOf and accepts https with any non-empty host, or http only when isLoopbackHost accepts
 * the host. apiKey() keeps only letters and digits.
 */
#include "WebServiceSettings.h"

namespace WebServiceSettings
{
    namespace
    {
        bool isLoopbackHost (const juce::String& host)
        {
            if (host == "localhost" || host == "[::1]")
                return true;

            const auto parts = juce::StringArray::fromTokens (host, ".", {});

            if (parts.size() != 4 || parts[0] != "127")
                return false;

            for (auto& part : parts)
                if (part.isEmpty() || ! part.containsOnly ("0123456789") || part.length() > 3 || part.getIntValue() > 255)
                    return false;

            return true;
        }

        /** The host part of "scheme://host[:port][/path]", lower-cased. */
        juce::String hostOf (const juce::String& address)
        {
            // Without "://" the authority is empty, so the caller rejects the address as having no
            // host.
            auto authority = address.fromFirstOccurrenceOf ("://", false, false)
                                    .upToFirstOccurrenceOf ("/", false, false);

            if (authority.startsWithChar ('['))
                return authority.upToFirstOccurrenceOf ("]", true, false).toLowerCase();

            return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
        }
    }

    bool isAcceptableAddress (const juce::String& address)
    {
        // An '@' would put user text where hostOf reads the host, so it is refused along with
        // characters that could end the request line.
        if (address.containsAnyOf ("?#@\\ \t\r\n") || ! juce::CharPointer_ASCII::isValidString (address.toRawUTF8(), address.getNumBytesAsUTF8()))
            return false;

        const auto host = hostOf (address);

        if (host.isEmpty())
            return false;

        if (address.startsWith ("https://"))
            return true;

        return address.startsWith ("http://") && isLoopbackHost (host);
    }

    juce::String address (juce::PropertiesFile* settings)
    {
        auto configured = settings != nullptr ? settings->getValue (addressKey, defaultAddress).trim()
                                              : juce::String (defaultAddress);

        while (configured.endsWithChar ('/'))
            configured = configured.dropLastCharacters (1);

        // A rejected setting yields empty text rather than the default address.
        return isAcceptableAddress (configured) ? configured : juce::String();
    }

    juce::String apiKey (juce::PropertiesFile* settings)
    {
        const auto key = settings != nullptr ? settings->getValue (apiKeyKey).trim() : juce::String();

        // The key goes into a header line: anything but letters and digits could end that line.
        return key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ? key : juce::String();
    }
}
