/*
 * Tests the address filter in WebServiceSettings and how values stored in a juce::PropertiesFile
 * replace the built-in defaults. The first test runs a table of addresses through
 * isAcceptableAddress. The second reads the address and key with no settings, then with settings
 * kept in a temporary home, both empty and after good and bad values are stored.
 */
#include "TestEnvironment.h"
#include "services/WebServiceSettings.h"

TEST (WebServiceSettings, PlainHttpOnlyReachesLoopbackHosts)
{
    // Plain http passes only for 127.x.x.x, localhost and [::1]. Hosts that merely begin with a
    // loopback address, or put one before an @, are refused, as are other schemes, an empty host,
    // a query and a space.
    const std::pair<const char*, bool> cases[] = {
        { "https://api.orviklumora.com", true },
        { "https://api.example.net:8443/v2", true },
        { "http://127.0.0.1:8080", true },
        { "http://127.4.5.6", true },
        { "http://localhost:9000/base", true },
        { "http://[::1]:9000", true },
        { "http://example.com", false },
        { "http://10.0.0.1:8080", false },
        { "http://127.0.0.1.example.com", false },
        { "http://127.0.0.1@example.com", false },
        { "http://1270.0.0.1", false },
        { "ftp://127.0.0.1", false },
        { "file:///etc/passwd", false },
        { "https://", false },
        { "https://host/path?x=1", false },
        { "https://host/a b", false },
        { "", false },
    };

    for (auto [address, acceptable] : cases)
        EXPECT_EQ (WebServiceSettings::isAcceptableAddress (address), acceptable) << address;
}

TEST (WebServiceSettings, SettingsOverrideTheDefaultsOnlyWithSafeValues)
{
    EXPECT_EQ (WebServiceSettings::address (nullptr), WebServiceSettings::defaultAddress);
    EXPECT_TRUE (WebServiceSettings::apiKey (nullptr).isEmpty());

    testing_support::ScopedTemporaryHome home;
    juce::PropertiesFile::Options options;
    options.applicationName = "WebServiceSettingsTest";
    options.filenameSuffix = "settings";
    juce::PropertiesFile settings (home.folder().getChildFile ("test.settings"), options);

    EXPECT_EQ (WebServiceSettings::address (&settings), WebServiceSettings::defaultAddress);

    settings.setValue (WebServiceSettings::addressKey, " http://127.0.0.1:4321/ ");
    // Surrounding spaces and the trailing slash are stripped from the stored value before it is
    // returned.
    EXPECT_EQ (WebServiceSettings::address (&settings), "http://127.0.0.1:4321");

    settings.setValue (WebServiceSettings::addressKey, "http://example.com");
    // A stored address that fails the filter gives an empty result rather than falling back to the
    // default.
    EXPECT_TRUE (WebServiceSettings::address (&settings).isEmpty());

    settings.setValue (WebServiceSettings::apiKeyKey, "Ab9Dk9An2Zu2Yh6Qi0Lq9Re9Mm0Tg5Gd8Mo2Vi3T");
    EXPECT_EQ (WebServiceSettings::apiKey (&settings), "Ab9Dk9An2Zu2Yh6Qi0Lq9Re9Mm0Tg5Gd8Mo2Vi3T");

    settings.setValue (WebServiceSettings::apiKeyKey, "key\r\nX-Other: injected");
    // A key holding a line break comes back empty as a whole, not cut short at the break.
    EXPECT_TRUE (WebServiceSettings::apiKey (&settings).isEmpty());
}
