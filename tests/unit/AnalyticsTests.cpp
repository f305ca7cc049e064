/*
 * Tests the processor's analytics: the exact form of event lines, parameter snapshots and preset
 * fields, removal of control characters, consent and shut-down, the file's size cap, and uploads
 * to a StandInServer, including refused connections, events logged during an upload and redirects.
 * The fixture opts the user in at construction and holds the processor by unique_ptr, so a test
 * can destroy it and see its last event. Uploads are pointed at a server by writing its base
 * address into the shipped settings. Each test has its own temporary home, so the events file
 * starts absent.
 */
#include "StandInServer.h"
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"

#include <cstdlib>
#include <ctime>
#include <thread>

using testing_support::StandInServer;

namespace
{
    /** Fixes the local time zone for the test's lifetime. */
    struct ScopedTimeZone
    {
        // TZ is saved only when set; tzset makes the C library read the new zone before any time
        // is formatted.
        explicit ScopedTimeZone (const char* zone)
        {
            if (auto* current = std::getenv ("TZ"))
                previous = current;
            setenv ("TZ", zone, 1);
            tzset();
        }

        ~ScopedTimeZone()
        {
            // An empty previous value counts as unset, so a TZ that was set to "" ends up unset.
            if (previous.isNotEmpty())
                setenv ("TZ", previous.toRawUTF8(), 1);
            else
                unsetenv ("TZ");
            tzset();
        }

        juce::String previous;
    };

    const char* const analyticsPath = "/analytics/vantrel-cut";
}

class AnalyticsTest : public MessageLoopTest
{
protected:
    AnalyticsTest()
    {
        // Every test starts with consent given; tests that need it off withdraw it themselves.
        analytics().optUserIn (true);
    }

    AnalyticsLumora& analytics()            { return processor->analytics; }
    // Inside the temporary home, so the first test also checks that the analytics write exactly
    // here.
    juce::File eventsFile()                 { return home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/analytics.txt"); }

    juce::StringArray eventLines()
    {
        juce::StringArray lines;
        lines.addLines (eventsFile().loadFileAsString());
        // Drops blank entries, such as one after the final CRLF, so the count equals the number of
        // events.
        lines.removeEmptyStrings();
        return lines;
    }

    juce::var lastEvent()                   { return juce::JSON::parse (eventLines().strings.getLast()); }

    void useService (const juce::String& baseAddress)
    {
        // Uploads then go to this address instead of the shipped service.
        analytics().shippedSettings.setValue (WebService::baseAddressKey, baseAddress);
    }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Held by pointer so a test can reset it and run the destructor while the fixture lives.
    std::unique_ptr<CorvaneAudioProcessor> processor = std::make_unique<CorvaneAudioProcessor>();
};

TEST_F (AnalyticsTest, EventLinesAreWrittenExactly)
{
    EXPECT_EQ (analytics().getEventsFile(), eventsFile());

    // "UTC0" must give a "Z" suffix; the POSIX zone "IST-5:30" lies 5:30 east of UTC, so it must
    // give "+05:30".
    for (auto [zone, offset] : { std::pair<const char*, const char*> { "UTC0", "Z" }, { "IST-5:30", "+05:30" } })
    {
        const ScopedTimeZone timeZone (zone);
        eventsFile().deleteFile();
        // A non-snapshot event: the expected line below carries no extra fields, so the extra text
        // is ignored.
        analytics().logEvent ("gui_window_opened", false, "ignored");

        const auto text = eventsFile().loadFileAsString();
        EXPECT_TRUE (text.endsWith ("\r\n"));
        // The only newline is the final one, so the whole event is a single line.
        EXPECT_EQ (text.indexOf ("\n"), text.length() - 1) << "one line";

        const auto timeStamp = text.fromFirstOccurrenceOf ("\"timestamp\": \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        EXPECT_EQ (text, "{\"event\": \"gui_window_opened\", \"ordinal_number\": -1, \"timestamp\": \"" + timeStamp + "\"}\r\n");
        EXPECT_TRUE (timeStamp.endsWith (offset)) << timeStamp;
        // 23 characters before the offset, as in "2000-01-01T00:00:00.000"; with "Z" that makes
        // 24, with "+05:30" 29.
        EXPECT_EQ (timeStamp.length(), 23 + (int) strlen (offset)) << timeStamp;
        // The stamp must parse back to within a minute of now.
        EXPECT_LT (std::abs ((juce::Time::fromISO8601 (timeStamp) - juce::Time::getCurrentTime()).inSeconds()), 60.0);
    }
}

TEST_F (AnalyticsTest, SnapshotsAndExtraFields)
{
    set ("threshold", 6.5f);
    set ("modeChoice", 4.0f);

    // The extra text is split at ';' into preset name and author.
    analytics().logEvent ("preset_was_loaded", true, "Deep.xml;Ann");
    auto event = lastEvent();
    EXPECT_EQ (event["preset_name"].toString(), "Deep.xml");
    EXPECT_EQ (event["author"].toString(), "Ann");

    auto* parameters = event["parameters"].getDynamicObject();
    ASSERT_NE (parameters, nullptr);
    juce::StringArray ids;
    for (auto& property : parameters->getProperties())
        ids.add (property.name.toString());
    // The snapshot keeps the parameters in this order.
    EXPECT_EQ (ids.joinIntoString (","), "modeChoice,threshold,release,balance,balanceBypassed,softSat,softSatBypassed,"
                                         "softSatMode,weight,weightBypassed,width,widthBypassed,stereoLink,"
                                         "matchGainButton,output,oversampling,truePeakAware,ditherMode");
    EXPECT_DOUBLE_EQ ((double) parameters->getProperty ("threshold"), 6.5);
    EXPECT_DOUBLE_EQ ((double) parameters->getProperty ("modeChoice"), 4.0);

    // Each row gives an extra text, the expected preset name and the expected author; even an
    // empty text yields the name ".xml".
    const std::tuple<const char*, const char*, const char*> presetNames[] = {
        { "Loud;Mix;Me", "Loud.xml", "Mix" },
        { "A,B;C", "A,B;C.xml", "" },
        { "", ".xml", "" },
    };

    for (auto& [extra, name, author] : presetNames)
    {
        analytics().logEvent ("preset_was_created", true, extra);
        EXPECT_EQ (lastEvent()["preset_name"].toString(), name) << extra;
        EXPECT_EQ (lastEvent()["author"].toString(), author) << extra;
    }

    analytics().logEvent ("parameter_snapshot_minute_after_ai_use", true, {});
    // With no audio processed, the integrated loudness is reported as the string "-300".
    EXPECT_EQ (lastEvent()["loudness_integrated"], juce::var ("-300"));

    analytics().logEvent ("gui_window_closed", false, "x;y");
    // An event without a snapshot carries neither parameters nor preset fields, even when extra
    // text is given.
    EXPECT_FALSE (lastEvent().getDynamicObject()->hasProperty ("parameters"));
    EXPECT_FALSE (lastEvent().getDynamicObject()->hasProperty ("preset_name"));
}

TEST_F (AnalyticsTest, AnEventWhoseTextsHoldCharactersXmlForbidsIsKeptWithoutThem)
{
    // JUCE's JSON writer writes BEL as "\a", which no reader accepts: the event would be dropped.
    const auto bell = juce::String::charToString (0x07), verticalTab = juce::String::charToString (0x0b);
    // The bell and the vertical tab must be removed from the name and the author, not the event
    // dropped.
    analytics().logEvent ("preset_was_loaded", true, "Ring" + bell + ".xml;Ann" + verticalTab + "Lee");

    // Read back through the analytics' own reader, which must give one object with an "events"
    // array.
    const auto read = AnalyticsLumora::readEventsFile (eventsFile());
    ASSERT_NE (read, nullptr);
    const auto events = read->getProperty ("events");
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["event"].toString(), "preset_was_loaded");
    EXPECT_EQ (events[0]["preset_name"].toString(), "Ring.xml");
    EXPECT_EQ (events[0]["author"].toString(), "AnnLee");
}

TEST_F (AnalyticsTest, NothingIsWrittenWithoutConsentOrAtShutDown)
{
    analytics().optUserIn (false);
    analytics().logEvent ("gui_window_opened", false, {});
    EXPECT_FALSE (eventsFile().exists());

    analytics().optUserIn (true);
    // While shutting down, logEvent writes nothing.
    processor->isShuttingDown = true;
    analytics().logEvent ("gui_window_opened", false, {});
    EXPECT_FALSE (eventsFile().exists());

    // The destructor's own event is written all the same, with the number of assistant runs.
    analytics().numAiUses = 3;
    // Destroying the processor writes its final event; the file then holds exactly one line, so
    // neither earlier event was written.
    processor.reset();
    ASSERT_EQ (eventLines().size(), 1);
    auto event = juce::JSON::parse (eventLines()[0]);
    EXPECT_EQ (event["event"].toString(), "num_of_ai_use_until_plugin_destructed");
    EXPECT_EQ ((int) event["num_of_ai_use"], 3);
    EXPECT_EQ ((int) event["ordinal_number"], -1);
}

TEST_F (AnalyticsTest, TheEventsFileIsCapped)
{
    const auto line = juce::String::repeatedString ("x", 1000);
    eventsFile().getParentDirectory().createDirectory();
    // Lines of 1000 characters plus CRLF, 1002 bytes each, as many as fit under the cap; an event
    // with a 2000-character name would pass it, so it is not written and the size stays the same.
    eventsFile().replaceWithText (juce::String::repeatedString (line + "\r\n", (int) (AnalyticsLumora::maxEventsFileBytes / 1002)));

    const auto sizeBefore = eventsFile().getSize();
    analytics().logEvent ("preset_was_loaded", true, juce::String::repeatedString ("n", 2000));
    EXPECT_EQ (eventsFile().getSize(), sizeBefore);
    EXPECT_LE (eventsFile().getSize(), AnalyticsLumora::maxEventsFileBytes);
}

TEST_F (AnalyticsTest, UploadSendsOneBatchAndEmptiesTheFileOnAnyAnswer)
{
    StandInServer server;
    ASSERT_TRUE (server.isRunning());
    useService (server.baseAddress());

    for (int status : { 200, 500 })
    {
        // A success and a server error must both empty the file.
        server.script (analyticsPath, { StandInServer::json ("{}", status) });
        analytics().logEvent ("gui_window_opened", false, {});
        analytics().logEvent ("preset_was_loaded", true, "A.xml;B");
        // The damaged line and the event without a time stamp are not sent, as the batch below
        // holds 2 events, yet the file is removed all the same.
        eventsFile().appendText ("damaged line\r\n{\"event\": \"no time\"}\r\n");

        analytics().sendPendingEvents();

        EXPECT_FALSE (eventsFile().exists()) << status;
        // The folder holds nothing but files matching "*.settings*", so no copy of the events file
        // is left behind.
        EXPECT_EQ (eventsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.settings*").size(),
                   eventsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles)) << "only the settings and their lock";
    }

    const auto requests = server.requests();
    // One request per upload, one for each status.
    ASSERT_EQ (requests.size(), 2);
    const auto& request = requests[0];
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, analyticsPath);
    EXPECT_EQ (request.headers["Content-Type"], "application/json");
    EXPECT_EQ (request.headers["X-API-Key"], "TestApiKey0123456789");

    const auto batch = juce::JSON::parse (request.body);
    juce::StringArray members;
    for (auto& property : batch.getDynamicObject()->getProperties())
        members.add (property.name.toString());
    // The batch's members in this order.
    EXPECT_EQ (members.joinIntoString (","), "events,api_version,product,timestamp,system_info");
    EXPECT_EQ ((int) batch["api_version"], 1);
    EXPECT_EQ (batch["product"].toString(), "Zephel");
    ASSERT_EQ (batch["events"].size(), 2);
    EXPECT_EQ (batch["events"][0]["event"].toString(), "gui_window_opened");
    EXPECT_EQ (batch["events"][1]["preset_name"].toString(), "A.xml");
    // The body is sent in multi-line form.
    EXPECT_TRUE (request.body.contains ("\n")) << "multi-line form";

    const auto info = batch["system_info"];
    juce::StringArray infoMembers;
    for (auto& property : info.getDynamicObject()->getProperties())
        infoMembers.add (property.name.toString());
    EXPECT_EQ (infoMembers.joinIntoString (","), "os,hardware_code,cpu,num_cpus,cpu_speed,ram_size,plugin_version,"
                                                 "juce_version,screen_info_unavailable");
    // The hardware code is 64 characters long.
    EXPECT_EQ (info["hardware_code"].toString().length(), 64);
    EXPECT_EQ (info["plugin_version"].toString(), "1.0.1");
    // The test run reports its screen information as unavailable.
    EXPECT_TRUE ((bool) info["screen_info_unavailable"]);
}

TEST_F (AnalyticsTest, NoConnectionKeepsTheEventsForLater)
{
    // Connections here are refused, so the upload must fail, leave every line in place and end
    // with no upload marked in progress.
    useService (StandInServer::refusedAddress());
    analytics().logEvent ("gui_window_opened", false, {});
    analytics().logEvent ("gui_window_closed", false, {});
    const auto before = eventLines();

    analytics().sendPendingEvents();
    EXPECT_EQ (eventLines(), before);
    EXPECT_FALSE (analytics().uploadInProgress);

    // A file of damaged lines only is left alone and nothing is sent.
    StandInServer server;
    useService (server.baseAddress());
    server.script (analyticsPath, { StandInServer::json ("{}") });
    // A blank line, text that is not JSON, an array and an object without "event": none makes an
    // event to send.
    eventsFile().replaceWithText ("\r\nnot json\r\n[1, 2]\r\n{\"timestamp\": \"t\"}\r\n");
    analytics().sendPendingEvents();
    EXPECT_EQ (eventsFile().loadFileAsString(), "\r\nnot json\r\n[1, 2]\r\n{\"timestamp\": \"t\"}\r\n");
    EXPECT_TRUE (server.requests().isEmpty());

    // Without consent nothing is sent either, also when another instance took it back.
    analytics().logEvent ("gui_window_opened", false, {});
    // A second instance withdrawing consent turns off this instance's consent too, before its next
    // upload.
    CorvaneAudioProcessor other;
    other.analytics.optUserIn (false);
    analytics().sendPendingEvents();
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_FALSE (analytics().optedIn);
}

TEST_F (AnalyticsTest, EventsDuringAnUploadAreDroppedHereButKeptFromOtherInstances)
{
    StandInServer server;
    useService (server.baseAddress());
    // The first answer stalls for a second, keeping the upload in flight; the answer after it
    // repeats from then on.
    server.script (analyticsPath, { StandInServer::stall (1.0), StandInServer::json ("{}") });

    CorvaneAudioProcessor other;
    analytics().logEvent ("gui_window_opened", false, {});

    std::thread upload ([this] { analytics().sendPendingEvents(); });
    // Once the request has arrived, the upload is under way, so the two events below are logged
    // during it.
    ASSERT_TRUE (server.waitForRequests (1));

    // This instance's event is dropped while its own upload runs; the other instance's event
    // survives the emptying of the file.
    analytics().logEvent ("dropped_while_uploading", false, {});
    other.analytics.logEvent ("from_the_other_instance", false, {});

    upload.join();

    const auto lines = eventLines();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_EQ (juce::JSON::parse (lines[0])["event"].toString(), "from_the_other_instance");
    // The batch held only the event logged before the upload began.
    EXPECT_EQ (juce::JSON::parse (server.requests()[0].body)["events"].size(), 1);
}

TEST_F (AnalyticsTest, RedirectsAreNotFollowedWithTheKey)
{
    StandInServer server;
    useService (server.baseAddress());

    StandInServer::Answer redirect;
    // A 307 pointing at a second scripted path; exactly one request recorded means the client
    // never followed it.
    redirect.status = 307;
    redirect.headers.set ("Location", server.baseAddress() + "/elsewhere");
    server.script (analyticsPath, { redirect });
    server.script ("/elsewhere", { StandInServer::json ("{}") });

    analytics().logEvent ("gui_window_opened", false, {});
    analytics().sendPendingEvents();

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].path, analyticsPath);
}
