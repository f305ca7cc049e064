#include "EditorLayout.h"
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

    template <typename Condition>
    bool waitUntil (Condition&& condition, int timeoutMs)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;;)
        {
            if (condition())
                return true;

            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (200);
        }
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

    static float scaleOf (EditorSession& session) { return (float) session.windowArea().getWidth() / 810.0f; }

    /** A point of the panel at scale 1, where it lies in the window at its present scale. */
    juce::Point<int> at (EditorSession& session, int x, int y) const
    {
        const auto scale = scaleOf (session);
        return { juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale) };
    }

    void clickAt (EditorSession& session, int x, int y)
    {
        const auto p = at (session, x, y);
        session.click (p.x, p.y);
    }

    /** The average brightness of an area of the panel at scale 1, as the window shows it now. */
    float brightnessOf (EditorSession& session, juce::Rectangle<int> area)
    {
        const auto picture = session.screenshot();
        const auto scaled = (area.toFloat() * scaleOf (session)).toNearestInt();
        return picture.isValid() ? averageBrightness (picture.getClippedImage (scaled)) : -1.0f;
    }

    /** Clicks a point (at scale 1) and waits for what the click should bring about; clicks once
        more, as a person would, when nothing happened. A busy machine can lose a click, or take
        seconds to handle it (software OpenGL at a large scale), so the wait is long: a second
        click must not undo a first one that was only late. */
    template <typename Condition>
    bool clickUntil (EditorSession& session, int x, int y, Condition&& condition)
    {
        const auto p = at (session, x, y);
        return clickUntil (session, juce::Rectangle<int> (p.x, p.y, 1, 1), condition);
    }

    /** The same for the middle of an area of the window (e.g. from the product's layout). While it
        waits, the pointer stirs by a pixel as a hand does: seen here, a click followed by a pointer
        held perfectly still could wait in the editor's X queue until the next event arrived. */
    template <typename Condition>
    bool clickUntil (EditorSession& session, juce::Rectangle<int> area, Condition&& condition)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            session.click (area.getCentreX(), area.getCentreY());
            int stir = 0;

            if (waitUntil ([&]
                {
                    session.moveTo (area.getCentreX() + (++stir & 1), area.getCentreY());
                    return condition();
                }, attempt == 0 ? 20000 : 10000))
                return true;
        }

        return false;
    }

    /** The main panel's brightness once the window shows it: a new window is blank (white) at first. */
    static float paintedBrightness (EditorSession& session)
    {
        float brightness = -1.0f;
        waitUntil ([&] { return (brightness = averageBrightness (session.screenshot())) < 0.5f; }, 10000);
        return brightness;
    }

    // The panels are dark sheets over the whole main panel.
    static bool panelShown (EditorSession& session, float mainPanelBrightness)
    {
        return averageBrightness (session.screenshot()) < mainPanelBrightness * 0.5f;
    }

    static bool panelHidden (EditorSession& session, float mainPanelBrightness)
    {
        return averageBrightness (session.screenshot()) > mainPanelBrightness * 0.75f;
    }

    static juce::String shotName (const char* what) { return juce::String (what) + "-" + GetParam(); }
};

TEST_P (PanelsWindowTest, SuggestAStartRunSendsTheClickedChoicesWhileAudioPlays)
{
    StandInServer server;
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (server.script (suggestPath, { StandInServer::json (R"({"widthAmount": 3.5, "balanceAmount": 4, "weightAmount": 2.5, "softSatAmount": 4, "softSatModeValue": 1})") }));

    EditorSession session;
    const auto plugin = pluginServedBy (server.baseAddress(), session.home());
    ASSERT_TRUE (plugin.isDirectory());
    session.usePluginBundle (plugin);
    session.writeSetting ("pluginSizeScaler", GetParam());
    ASSERT_TRUE (session.start()) << session.transcript();
    const auto mainPanelBrightness = paintedBrightness (session);

    const auto before = session.params();
    ASSERT_EQ (before.size(), 20u) << session.transcript();

    // "Suggest A Start" in the top row opens the panel; answer Natural and Controlled, keep Bold.
    ASSERT_TRUE (clickUntil (session, 570, 13, [&] { return panelShown (session, mainPanelBrightness); }))
        << "the dark sheet never covered the panel";
    keepScreenshot (session, shotName ("assistant-panel"));
    clickAt (session, 292, 338);
    clickAt (session, 372, 444);
    clickAt (session, 405, 546);

    // The update check and the usage upload reach the same service; only the run's request counts.
    const auto suggestRequests = [&server]
    {
        juce::Array<StandInServer::Request> found;
        for (auto& request : server.requests())
            if (request.path == suggestPath)
                found.add (request);
        return found;
    };

    waitUntil ([&] { return ! suggestRequests().isEmpty(); }, 30000);
    keepScreenshot (session, shotName ("assistant-panel-mid-run"));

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

    // The engine commits and reports "valid"; the panel then hides itself and the host reads the result.
    const auto hidden = waitUntil ([&] { return panelHidden (session, mainPanelBrightness); }, 30000);
    keepScreenshot (session, shotName ("after-run"));
    ASSERT_TRUE (hidden) << "the panel never hid after the run\n" << session.transcript();

    const auto after = session.params();
    ASSERT_EQ (after.size(), 20u) << session.transcript();

    // The service's amounts (balance within the Controlled cap), a mode of the Controlled/Natural row
    // and a release and input gain suggested from the measured audio.
    const std::map<juce::String, juce::String> served { { "Width", "3.50" }, { "Balance", "4.00" }, { "Weight", "2.5" },
                                                        { "Soft Saturation", "4.00" }, { "Soft Sat Type", "Type B" } };
    for (auto& [name, text] : served)
        EXPECT_EQ (after.at (name).text, text) << name;

    EXPECT_TRUE (after.at ("Mode").text == "Clean" || after.at ("Mode").text == "Open") << after.at ("Mode").text;
    EXPECT_GE (after.at ("Release").text.getFloatValue(), 0.3f);
    EXPECT_GE (after.at ("Input Gain (dB)").text.getFloatValue(), 0.0f);
    EXPECT_LE (after.at ("Input Gain (dB)").text.getFloatValue(), 18.0f);

    // The run leaves everything it does not suggest as the host had it.
    for (auto& [name, parameter] : before)
        if (served.count (name) == 0 && name != "Mode" && name != "Release" && name != "Input Gain (dB)")
            EXPECT_EQ (after.at (name).value, parameter.value) << name;

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_P (PanelsWindowTest, SettingsRowsClickedInTheWindowAreStoredInTheSettingsFile)
{
    // Silence keeps the meters still, so the window is not redrawn all the time and clicks are
    // handled at once even with software OpenGL at a large scale.
    EditorSession session;
    session.writeSetting ("pluginSizeScaler", GetParam());
    ASSERT_TRUE (session.start ({ "--signal", "silence" })) << session.transcript();
    const auto mainPanelBrightness = paintedBrightness (session);
    const juce::Rectangle<int> driveLevelArea { 700, 65, 100, 30 };
    const auto driveLevelShown = brightnessOf (session, driveLevelArea);

    // The gear in the top row opens the panel; rows from the top: Share Usage Data, Use Maximum
    // Oversampling Offline, Slow Down Lights, Stop Vantrel Animation, Hide Drive Level.
    ASSERT_TRUE (clickUntil (session, 772, 13, [&] { return panelShown (session, mainPanelBrightness); }))
        << "the settings panel never opened";
    keepScreenshot (session, shotName ("settings-panel"));

    // Each row is clicked until the file changes (once more if a busy machine lost the click).
    const auto switchRow = [&] (int y, const char* key, auto&& isStored)
    {
        return clickUntil (session, 400, y, [&] { return isStored (session.readSetting (key)); });
    };
    const auto is = [] (const char* text) { return [text] (const juce::String& value) { return value == text; }; };

    EXPECT_TRUE (switchRow (243, "slowDownLightsOn", is ("true")));
    EXPECT_TRUE (switchRow (339, "hideDriveLevelOn", is ("true")));

    // The animation row is stored scrambled: it changes, but never to the plain text.
    EXPECT_TRUE (switchRow (291, "backgroundVideoOn", [previous = session.readSetting ("backgroundVideoOn")] (const juce::String& value)
    {
        return value != previous && value.isNotEmpty() && value != "true" && value != "false";
    }));
    keepScreenshot (session, shotName ("settings-panel-switched"));

    EXPECT_TRUE (switchRow (243, "slowDownLightsOn", is ("false")));

    // The close button hides the panel, and the main panel no longer shows the drive level.
    EXPECT_TRUE (clickUntil (session, 772, 37, [&] { return panelHidden (session, mainPanelBrightness); }))
        << "the settings panel never closed";
    EXPECT_LT (brightnessOf (session, driveLevelArea), driveLevelShown * 0.8f);

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_P (PanelsWindowTest, AnOpenSheetKeepsItsClicksWhenTheHostSwitchesBypassOn)
{
    EditorSession session;
    session.writeSetting ("pluginSizeScaler", GetParam());
    ASSERT_TRUE (session.start ({ "--signal", "silence" })) << session.transcript();
    const auto mainPanelBrightness = paintedBrightness (session);
    const auto layout = EditorLayout::mainPanel (session.windowArea());
    const auto width = session.windowArea().getWidth(), height = session.windowArea().getHeight();

    // What the host reads (neither while it does not answer).
    const auto bypassReads = [&session] (bool on)
    {
        const auto params = session.params();
        const auto bypass = params.find ("Global Bypass");
        return bypass != params.end() && (bypass->second.value > 0.5f) == on;
    };
    const auto sheetShown = [&] { return panelShown (session, mainPanelBrightness); };

    // The veil dims the panel (black at alpha 0.35) but is no dark sheet.
    const auto veiled = [&]
    {
        const auto brightness = averageBrightness (session.screenshot());
        return brightness > mainPanelBrightness * 0.5f && brightness < mainPanelBrightness * 0.8f;
    };

    // Each click below waits for what it brings about, or for the bypass to end (the veil took it).
    const auto clickOnSheet = [&] (juce::Rectangle<int> control, const std::function<bool()>& done)
    {
        clickUntil (session, control, [&] { return done() || bypassReads (false); });
        return bypassReads (true);
    };

    /** The sheet closed with the bypass on: the veil lies over the panel and takes the next click. */
    const auto veilTakesTheNextClick = [&] (const char* shot)
    {
        EXPECT_TRUE (waitUntil (veiled, 20000)) << "no veil over the panel once the sheet closed";
        keepScreenshot (session, shotName (shot));
        EXPECT_TRUE (clickUntil (session, layout.hotSpots[MainPanelLayout::limiter], [&] { return bypassReads (false); }))
            << "the veil did not take the click";
    };

    // The settings panel is open when the host switches its bypass on (a DAW's own bypass button).
    ASSERT_TRUE (clickUntil (session, layout.hotSpots[MainPanelLayout::settingsMenu], sheetShown)) << "the settings panel never opened";
    ASSERT_TRUE (session.set ("Global Bypass", "1"));

    // "Slow Down Lights" takes the click and is stored; the bypass stays on.
    ASSERT_TRUE (clickOnSheet (SheetLayout::settingsRow (2, width, height), [&] { return session.readSetting ("slowDownLightsOn") == "true"; }))
        << "the click on the settings row reached the bypass veil\n" << session.transcript();
    keepScreenshot (session, shotName ("settings-over-bypass"));
    EXPECT_EQ (session.readSetting ("slowDownLightsOn"), "true");

    ASSERT_TRUE (clickOnSheet (SheetLayout::settingsCloseButton (width, height), [&] { return ! sheetShown(); }))
        << "the click on the close button reached the bypass veil\n" << session.transcript();
    veilTakesTheNextClick ("veil-after-settings");

    // The same with the "Suggest A Start" panel: its exit button closes it and the bypass stays on.
    ASSERT_TRUE (clickUntil (session, layout.hotSpots[MainPanelLayout::suggestAStart], sheetShown)) << "the Suggest A Start panel never opened";
    ASSERT_TRUE (session.set ("Global Bypass", "1"));
    keepScreenshot (session, shotName ("assistant-over-bypass"));

    ASSERT_TRUE (clickOnSheet (SheetLayout::assistantExitButton (EditorLayout::scaleOf (session.windowArea()), width),
                               [&] { return ! sheetShown(); }))
        << "the click on the exit button reached the bypass veil\n" << session.transcript();
    veilTakesTheNextClick ("veil-after-assistant");

    EXPECT_TRUE (session.close()) << session.transcript();
}

INSTANTIATE_TEST_SUITE_P (Scales, PanelsWindowTest, ::testing::Values ("1.0", "2.0"),
                          [] (const auto& info) { return info.index == 0 ? "AtOne" : "AtTwo"; });
