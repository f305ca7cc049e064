#include "EditorSession.h"
#include "StandInServer.h"

#include <gtest/gtest.h>

using testing_support::StandInServer;

namespace
{
    constexpr const char* suggestPath = "/suggest-a-start/vantrel-cut";

    /** A copy of the built plug-in whose shipped settings send the web service to this address. */
    juce::File pluginServedBy (const juce::String& serviceAddress, const juce::File& folder)
    {
        const auto copy = folder.getChildFile ("Vantrel Cut.vst3");

        if (! juce::File (VANTREL_VST3_BUNDLE).copyDirectoryTo (copy))
            return {};

        auto settings = juce::parseXML (juce::File (VANTREL_STAND_IN_SERVER).getSiblingFile ("service.settings"));

        if (settings == nullptr)
            return {};

        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "webServiceAddress")
                value->setAttribute ("val", serviceAddress);

        return settings->writeTo (copy.getChildFile ("Contents/Resources/service.settings")) ? copy : juce::File();
    }

    /** Saves a picture for a person to look at when VANTREL_SCREENSHOT_DIR names a folder. */
    void keepScreenshot (EditorSession& session, const juce::String& name)
    {
        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SCREENSHOT_DIR", {}); folder.isNotEmpty())
            session.screenshot (juce::File (folder).getChildFile (name + ".png"));
    }

    float averageBrightness (const juce::Image& image)
    {
        if (! image.isValid())
            return -1.0f;

        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4, ++count)
                sum += image.getPixelAt (x, y).getPerceivedBrightness();

        return (float) (sum / juce::jmax (1, count));
    }

}

/** Run at each UI scale (fitted to the display when it is too small). */
class PanelsWindowTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }

    /** A point of the panel at scale 1, where it lies in the window at its present scale. */
    juce::Point<int> at (EditorSession& session, int x, int y) const
    {
        const auto scale = (float) session.windowArea().getWidth() / 810.0f;
        return { juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale) };
    }

    void clickAt (EditorSession& session, int x, int y)
    {
        const auto p = at (session, x, y);
        session.click (p.x, p.y);
    }
};

TEST_P (PanelsWindowTest, SuggestAStartRunSendsTheClickedChoicesWhileAudioPlays)
{
    StandInServer server;
    ASSERT_TRUE (server.isRunning());
    server.script (suggestPath, { StandInServer::json (R"({"widthAmount": 3.5, "balanceAmount": 4, "weightAmount": 2.5, "softSatAmount": 4, "softSatModeValue": 1})") });

    EditorSession session;
    const auto plugin = pluginServedBy (server.baseAddress(), session.home());
    ASSERT_TRUE (plugin.isDirectory());
    session.usePluginBundle (plugin);
    session.writeSetting ("pluginSizeScaler", GetParam());
    ASSERT_TRUE (session.start()) << session.transcript();
    const auto shotName = [] (const char* what) { return juce::String (what) + "-" + GetParam(); };
    const auto mainPanelBrightness = averageBrightness (session.screenshot());

    const auto before = session.params();
    ASSERT_EQ (before.size(), 20u) << session.transcript();

    // "Suggest A Start" in the top row opens the panel; answer Natural and Controlled, keep Bold.
    clickAt (session, 570, 13);
    juce::Thread::sleep (300);
    keepScreenshot (session, shotName ("assistant-panel"));
    EXPECT_LT (averageBrightness (session.screenshot()), mainPanelBrightness * 0.5f) << "the dark sheet covers the panel";
    clickAt (session, 292, 338);
    clickAt (session, 372, 444);
    clickAt (session, 405, 546);

    juce::Thread::sleep (2500);
    keepScreenshot (session, shotName ("assistant-panel-mid-run"));

    // The update check and the usage upload reach the same service; only the run's request counts.
    const auto suggestRequests = [&server]
    {
        juce::Array<StandInServer::Request> found;
        for (auto& request : server.requests())
            if (request.path == suggestPath)
                found.add (request);
        return found;
    };

    const auto requestDeadline = juce::Time::getMillisecondCounter() + 45000;
    while (suggestRequests().isEmpty() && juce::Time::getMillisecondCounter() < requestDeadline)
        juce::Thread::sleep (100);

    juce::StringArray paths;
    for (auto& request : server.requests())
        paths.add (request.method + " " + request.path);

    ASSERT_EQ (suggestRequests().size(), 1) << paths.joinIntoString (", ");
    const auto body = juce::JSON::parse (suggestRequests()[0].body);
    EXPECT_EQ ((int) body["tonal"], 0);
    EXPECT_EQ ((int) body["loudness"], 0);
    EXPECT_EQ ((int) body["aggressivity"], 2);

    // Nothing reaches the host's parameters while the run measures and asks.
    const auto during = session.params();
    ASSERT_EQ (during.size(), 20u) << session.transcript();
    for (auto& [name, parameter] : before)
        EXPECT_EQ (during.at (name).value, parameter.value) << name;

    juce::Thread::sleep (6000);
    keepScreenshot (session, shotName ("after-run"));
    EXPECT_TRUE (session.close()) << session.transcript();
}

INSTANTIATE_TEST_SUITE_P (Scales, PanelsWindowTest, ::testing::Values ("1.0", "2.0"),
                          [] (const auto& info) { return info.index == 0 ? "AtOne" : "AtTwo"; });
