#include "StandInServer.h"
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"

#include <cstdlib>

using testing_support::StandInServer;

namespace
{
    const char* const updatePath = "/updates/vantrel-cut-update-win.json";

    // Serialises the four fields the checker reads; the defaults give an https link and no
    // message, with use_message_as_status off.
    juce::String answer (const juce::String& version, const juce::String& url = "https://example.invalid/get",
                         const juce::String& message = {}, bool useMessage = false)
    {
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty ("latest_version", version);
        object->setProperty ("download_url", url);
        object->setProperty ("message", message);
        object->setProperty ("use_message_as_status", useMessage);
        return juce::JSON::toString (object.get());
    }
}

class UpdateCheckTest : public MessageLoopTest
{
protected:
    UpdateCheckTest()
    {
        processor->analytics.shippedSettings.setValue (WebService::baseAddressKey, server.baseAddress());
    }

    CheckUpdate& checker()      { return processor->updateChecker; }

    juce::String status()
    {
        // The checker's text fields are read under its own mutex, because startCheck runs the
        // check on another thread that writes them.
        const std::lock_guard<std::mutex> lock (checker().statusMutex);
        return checker().statusText;
    }

    juce::String link()
    {
        const std::lock_guard<std::mutex> lock (checker().statusMutex);
        return checker().downloadUrl;
    }

    void check (const juce::String& body, int statusCode = 200)
    {
        server.script (updatePath, { StandInServer::json (body, statusCode) });
        // The tests read results as soon as this returns, so they rely on checkForUpdates
        // finishing its request before it returns.
        checker().checkForUpdates();
    }

    StandInServer server;
    // Declared after the server, so it is destroyed first, while the server can still answer any
    // request it has open.
    std::unique_ptr<CorvaneAudioProcessor> processor = std::make_unique<CorvaneAudioProcessor>();
};

TEST (UpdateVersions, ComparedPartByPart)
{
    // Each case holds the server's version, the running version and whether the first counts as
    // newer. 1.0.10 beats 1.0.1 because 10 > 1 in the third part, not by text order. A trailing .0
    // is not newer, and a leading v makes a version not newer, while a -beta suffix or a leading
    // space still compares by number. The last case expects two overlong parts that differ only in
    // their final digit to count as not newer.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "1.0.10", "1.0.1", true },  { "1.1", "1.0.1", true },     { "1.0.1.0", "1.0.1", false },
        { "1.0.1", "1.0.1", false },  { "1.0.0", "1.0.1", false },  { "0.9.9", "1.0.1", false },
        { "v2.0", "1.0.1", false },   { "2.0-beta", "1.0.1", true }, { "", "", false },
        { " 1.0.2", "1.0.1", true },  { "-1", "1.0.1", false },     { "1.0.1.1", "1.0.1", true },
        { "99999999999999999999999.0", "1.0.1", true },
        { "1.99999999999999999999999", "1.99999999999999999999998", false },
    };

    for (auto& [server, current, newer] : cases)
        EXPECT_EQ (CheckUpdate::isNewerVersion (server, current), newer) << server << " vs " << current;
}

TEST_F (UpdateCheckTest, AnswersAndTheirOutcomes)
{
    check (answer ("1.0.2"));
    // A newer version without a message to use shows the version and exposes the link.
    EXPECT_EQ (status(), "Update Available: 1.0.2");
    EXPECT_TRUE (checker().updateAvailable);
    EXPECT_TRUE (checker().showDownloadLink);
    EXPECT_EQ (link(), "https://example.invalid/get");

    check (answer ("1.1", "https://example.invalid/get", "Big news", true));
    EXPECT_EQ (status(), "Big news");
    EXPECT_TRUE (checker().updateAvailable);
    EXPECT_FALSE (checker().showDownloadLink) << "a message replaces the link";

    check (answer ("1.2", "https://example.invalid/get", "", true));
    EXPECT_EQ (status(), "Update Available: 1.2") << "an empty message is not used";
    EXPECT_TRUE (checker().showDownloadLink);

    // A version that is not newer clears both the flag and the link.
    check (answer ("1.0.1"));
    EXPECT_EQ (status(), "No Updates Available");
    EXPECT_FALSE (checker().updateAvailable);
    EXPECT_FALSE (checker().showDownloadLink);

    // With use_message_as_status set, a non-empty message replaces the status even when no update
    // exists.
    check (answer ("0.9", {}, "Thanks for testing", true));
    EXPECT_EQ (status(), "Thanks for testing");
    EXPECT_FALSE (checker().updateAvailable);

    // The last request comes from the final check; it must be a plain GET with a JSON content type
    // and no API key header.
    const auto request = server.requests().getLast();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, updatePath);
    EXPECT_EQ (request.headers["Content-Type"], "application/json");
    EXPECT_FALSE (request.headers.containsKey ("X-API-Key"));

    // Every check leaves its time, encrypted.
    const auto lastCheck = juce::Time::fromISO8601 (processor->analytics.readEncryptedString ("lastUpdateCheck"));
    // The stored time must lie within a minute of now, which allows for a slow run.
    EXPECT_LT (std::abs ((lastCheck - juce::Time::getCurrentTime()).inSeconds()), 60.0);
}

TEST_F (UpdateCheckTest, FailedChecksShowNoUpdateAndNoLink)
{
    // An update is announced first, so each failure below can show that it leaves updateAvailable
    // as it was while still resetting the status and hiding the link.
    check (answer ("2.0"));
    ASSERT_TRUE (checker().updateAvailable);

    // The last case puts 8000 bracket pairs between single-quoted double quotes, so a scan that
    // only tracks double quotes would take them for text; the reply must still fail.
    const std::pair<const char*, juce::String> failures[] = {
        { "empty", "" },
        { "not json", "<html>Bad gateway</html>" },
        { "array", "[\"2.0\"]" },
        { "no version", "{\"download_url\": \"https://example.invalid/x\"}" },
        { "version is an object", "{\"latest_version\": {\"major\": 3}}" },
        { "deeply nested", juce::String::repeatedString ("[", 100000) },
        { "deeply nested behind a quoted quote", "{\"latest_version\": \"9.0\", \"x\": ['\"', "
                                                 + juce::String::repeatedString ("[", 8000) + juce::String::repeatedString ("]", 8000)
                                                 + ", '\"']}" },
    };

    for (auto& [name, body] : failures)
    {
        check (body);
        EXPECT_EQ (status(), "No Updates Available") << name;
        EXPECT_FALSE (checker().showDownloadLink) << name;
        EXPECT_TRUE (checker().updateAvailable) << name << ": an earlier announcement stands";
    }

    // A reply with status 500 and a usable body still announces the version, but with no
    // download_url there is no link.
    check ("{\"latest_version\": \"3.0\"}", 500);
    EXPECT_EQ (status(), "Update Available: 3.0") << "the status code is not examined";
    EXPECT_FALSE (checker().showDownloadLink) << "no link in the answer";

    // At the refused address the connection itself fails, and this ends with the same status as a
    // bad reply.
    processor->analytics.shippedSettings.setValue (WebService::baseAddressKey, StandInServer::refusedAddress());
    checker().checkForUpdates();
    EXPECT_EQ (status(), "No Updates Available");
}

TEST_F (UpdateCheckTest, HostileAnswersAreContained)
{
    // Each of these is expected to be dropped: they hold shell characters, quotes, spaces or a
    // newline, are not https, carry user info or have no host.
    const char* const unsafeLinks[] = {
        "https://example.invalid/$(touch /tmp/owned)", "https://example.invalid/`id`", "https://example.invalid/\"x",
        "https://example.invalid/a b", "/etc/passwd", "file:///etc/passwd", "javascript:alert(1)",
        "http://example.invalid/plain", "https://user@example.invalid/", "https://", "HTTPS://example.invalid/'q'",
        "https://example.invalid/\nLocation: x",
    };

    for (auto* url : unsafeLinks)
    {
        check (answer ("5.0", url));
        // The version still counts, so a rejected link costs only the link.
        EXPECT_TRUE (checker().updateAvailable) << url;
        EXPECT_FALSE (checker().showDownloadLink) << url;
        EXPECT_EQ (link(), "") << url;
    }

    // An over-long link is refused, not cut down to a link that was never meant.
    check (answer ("5.0", "https://example.invalid/" + juce::String::repeatedString ("a", 3000)));
    EXPECT_TRUE (checker().updateAvailable);
    EXPECT_FALSE (checker().showDownloadLink);
    EXPECT_EQ (link(), "");

    // Loopback http is allowed (the stand-in lives there); so are query and fragment characters.
    for (auto* url : { "http://127.0.0.1:8000/get", "https://example.invalid/dl?a=1&b=2;c#top" })
    {
        check (answer ("5.0", url));
        EXPECT_TRUE (checker().showDownloadLink) << url;
        // The link must come back character for character, with nothing re-encoded.
        EXPECT_EQ (link(), url);
    }

    // Server texts are capped.
    check (answer (juce::String ("7.") + juce::String::repeatedString ("1", 500), {}, juce::String::repeatedString ("m", 5000), true));
    // The 5000-character message is cut to maxMessageLength, and below, the 502-character version
    // is cut to maxVersionLength; unlike a link, these texts are shortened and not refused.
    EXPECT_EQ (status().length(), CheckUpdate::maxMessageLength);
    {
        // latestVersion has no accessor in the fixture, so the test takes the checker's mutex
        // itself.
        const std::lock_guard<std::mutex> lock (checker().statusMutex);
        EXPECT_EQ (checker().latestVersion.length(), CheckUpdate::maxVersionLength);
    }
}

TEST_F (UpdateCheckTest, CertificatesAreChecked)
{
    StandInServer tls (StandInServer::Protocol::https);
    ASSERT_TRUE (tls.isRunning());
    processor->analytics.shippedSettings.setValue (WebService::baseAddressKey, tls.baseAddress());

    checker().checkForUpdates();
    EXPECT_EQ (status(), "No Updates Available");
    EXPECT_FALSE (checker().updateAvailable);
}

TEST_F (UpdateCheckTest, RunsOncePerInstanceThenUploadsAnalytics)
{
    // Replies are scripted for both the update path and the analytics path; opting in and logging
    // one event gives the upload something to send.
    server.script (updatePath, { StandInServer::json (answer ("1.5")) });
    server.script ("/analytics/vantrel-cut", { StandInServer::json ("{}") });
    processor->analytics.optUserIn (true);
    processor->analytics.logEvent ("gui_window_opened", false, {});

    checker().startCheck();
    // Waits up to 10 seconds for both requests and for the check thread to finish.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return server.requests().size() >= 2 && ! checker().isThreadRunning(); }, 10000));
    EXPECT_TRUE (checker().checkDone);

    const auto requests = server.requests();
    // The order is fixed: the update request comes first, then the upload whose body carries the
    // logged event.
    EXPECT_EQ (requests[0].path, updatePath);
    EXPECT_EQ (requests[1].path, "/analytics/vantrel-cut");
    EXPECT_EQ (juce::JSON::parse (requests[1].body)["events"][0]["event"].toString(), "gui_window_opened");

    // Later editors show the stored status and start nothing.
    checker().startCheck();
    pumpMessages (200);
    // Still two requests: after checkDone, a second startCheck contacts nothing, yet the stored
    // status is still there.
    EXPECT_EQ (server.requests().size(), 2);
    EXPECT_EQ (status(), "Update Available: 1.5");
}

TEST_F (UpdateCheckTest, DestructionDuringAStalledRequestEndsPromptly)
{
    // The stalled reply holds the request open for 30 seconds, far longer than the 5-second bound
    // on destruction below.
    server.script (updatePath, { StandInServer::stall (30.0) });
    processor->analytics.optUserIn (true);
    processor->analytics.logEvent ("gui_window_opened", false, {});

    checker().startCheck();
    // Waits until the request has reached the server, so the reset happens mid-request.
    ASSERT_TRUE (server.waitForRequests (1));

    const auto started = juce::Time::getMillisecondCounter();
    processor.reset();
    // Under 5 seconds means destruction cut the stalled request short instead of waiting out the
    // 30.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);

    // No upload at shut-down, and the events stay for a later instance.
    EXPECT_EQ (server.requests().size(), 1);
    // The logged event is still in the analytics file under the test home folder.
    EXPECT_TRUE (home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/analytics.txt").loadFileAsString().contains ("gui_window_opened"));
}

TEST_F (UpdateCheckTest, DownloadLinkOpensWithoutAShell)
{
    // A stand-in for xdg-open that writes each argument it receives on a line of its own.
    const auto bin = home.folder().getChildFile ("bin");
    const auto received = home.folder().getChildFile ("received.txt");
    const auto launcher = bin.getChildFile ("xdg-open");
    bin.createDirectory();
    // The script writes each argument on its own line, so a link that was split into several
    // arguments or changed by a shell would not read back as the single line expected below.
    launcher.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + received.getFullPathName() + "'; done\n",
                               false, false, "\n");
    launcher.setExecutePermission (true);

    const juce::String previousPath (std::getenv ("PATH"));
    // Putting the script's folder first on PATH means it is found before any installed xdg-open.
    setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);

    // Before any check there is no link, so openDownloadLink reports false.
    EXPECT_FALSE (checker().openDownloadLink()) << "nothing announced yet";

    // The ampersands, the semicolon, the percent escape and the fragment would each split or
    // change the link if a shell read it.
    const juce::String url ("https://example.invalid/dl?a=1&b=2;touch%20x#top");
    check (answer ("9.0", url));
    EXPECT_TRUE (checker().openDownloadLink());
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return received.existsAsFile(); }, 5000));
    // Extra pumping gives the script time to finish writing after the file first appears.
    pumpMessages (100);

    // PATH is put back before the comparison, so the rest of the run sees it unchanged.
    setenv ("PATH", previousPath.toRawUTF8(), 1);
    EXPECT_EQ (received.loadFileAsString(), url + "\n");
}
