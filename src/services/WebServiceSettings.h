#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the maker's web service lives and how requests identify themselves. Both are settings:
    the address so a deployment (or a test) can point the plug-in elsewhere, the API key so it
    never has to be compiled in. */
namespace WebServiceSettings
{
    inline constexpr const char* addressKey = "webServiceAddress";
    inline constexpr const char* apiKeyKey = "webServiceApiKey";
    inline constexpr const char* defaultAddress = "https://api.orviklumora.com";

    /** True for an https address, or a plain http one on a loopback host; never anything that
        could carry a query, a fragment or blanks into the request line. */
    bool isAcceptableAddress (const juce::String& address);

    /** The configured address without a trailing slash (the default without a store or setting),
        or an empty text when the configured one is not acceptable. */
    juce::String address (juce::PropertiesFile* settings);

    /** The configured API key (letters and digits); empty without a store or setting, or when
        the stored text holds anything else. */
    juce::String apiKey (juce::PropertiesFile* settings);
}
