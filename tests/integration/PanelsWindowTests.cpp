#include "EditorSession.h"
#include "ProductLayout.h"
#include "StandInServer.h"
#include "panels/AssistantComponent.h"
#include "panels/SettingsComponent.h"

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
        return EditorSession::waitUntil (condition, timeoutMs);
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

    void clickAt (EditorSession& session, juce::Point<int> p)
    {
        session.click (p.x, p.y);
    }

    /** A point given at scale 1, for a spot the product's layout has no name for. */
    static juce::Point<int> at (EditorSession& session, int x, int y)
    {
        const auto scale = (float) session.windowArea().getWidth() / 810.0f;
        return { juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale) };
    }

    void clickAt (EditorSession& session, int x, int y)    { clickAt (session, at (session, x, y)); }

    /** The average brightness of an area of the window, as the window shows it now. */
    float brightnessOf (EditorSession& session, juce::Rectangle<int> area)
    {
        const auto picture = session.screenshot();
        return picture.isValid() ? EditorSession::averageBrightness (picture.getClippedImage (area)) : -1.0f;
    }

    /** Clicks a point of the window once and waits for what the click should bring about. A busy
        machine can take seconds to handle a click (software OpenGL at a large scale), so the wait
        is the session's long one. */
    template <typename Condition>
    bool clickAndWaitFor (EditorSession& session, juce::Point<int> p, Condition&& condition)
    {
        clickAt (session, p);
        return EditorSession::waitUntil (condition);
    }

    static juce::Point<int> centreOf (const juce::Component& c)  { return c.getBounds().getCentre(); }

    /** The main panel's brightness as the window shows it once drawn. */
    static float paintedBrightness (EditorSession& session)
    {
        return EditorSession::averageBrightness (session.drawnScreenshot());
    }

    // The panels are dark sheets over the whole main panel.
    static bool panelShown (EditorSession& session, float mainPanelBrightness)
    {
        return EditorSession::averageBrightness (session.screenshot()) < mainPanelBrightness * 0.5f;
    }

    static bool panelHidden (EditorSession& session, float mainPanelBrightness)
    {
        return EditorSession::averageBrightness (session.screenshot()) > mainPanelBrightness * 0.75f;
    }

    static juce::String shotName (const char* what) { return juce::String (what) + "-" + GetParam(); }

    ProductLayout layout;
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
    const auto mainPanel = layout.mainPanel (session.windowArea());
    const auto panel = layout.assistantPanel (session.windowArea());
    ASSERT_TRUE (clickAndWaitFor (session, mainPanel.hotSpots[MainPanelLayout::suggestAStart].getCentre(),
                             [&] { return panelShown (session, mainPanelBrightness); }))
        << "the dark sheet never covered the panel";
    keepScreenshot (session, shotName ("assistant-panel"));
    clickAt (session, centreOf (panel->naturalButton));
    clickAt (session, centreOf (panel->controlledButton));
    clickAt (session, centreOf (panel->connectButton));

    // The update check and the usage upload reach the same service; only the run's request counts.
    const auto suggestRequests = [&server]
    {
        juce::Array<StandInServer::Request> found;
        for (auto& request : server.requests())
            if (request.path == suggestPath)
                found.add (request);
        return found;
    };

    EditorSession::waitUntil ([&] { return ! suggestRequests().isEmpty(); });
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
    const auto hidden = EditorSession::waitUntil ([&] { return panelHidden (session, mainPanelBrightness); });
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
    const auto mainPanel = layout.mainPanel (session.windowArea());
    const auto panel = layout.settingsPanel (session.windowArea());
    const auto driveLevelArea = mainPanel.hotSpots[MainPanelLayout::driveMeter];
    const auto driveLevelShown = brightnessOf (session, driveLevelArea);

    // The gear in the top row opens the panel.
    ASSERT_TRUE (clickAndWaitFor (session, mainPanel.settingsButton.getCentre(), [&] { return panelShown (session, mainPanelBrightness); }))
        << "the settings panel never opened";
    keepScreenshot (session, shotName ("settings-panel"));

    // Each row is clicked once, and the file changes.
    const auto switchRow = [&] (const juce::Component& row, const char* key, auto&& isStored)
    {
        return clickAndWaitFor (session, centreOf (row), [&] { return isStored (session.readSetting (key)); });
    };
    const auto is = [] (const char* text) { return [text] (const juce::String& value) { return value == text; }; };

    EXPECT_TRUE (switchRow (panel->slowDownLightsToggle, "slowDownLightsOn", is ("true")));
    EXPECT_TRUE (switchRow (panel->hideDriveLevelToggle, "hideDriveLevelOn", is ("true")));

    // The animation row is stored scrambled: it changes, but never to the plain text.
    EXPECT_TRUE (switchRow (panel->stopAnimationToggle, "backgroundVideoOn",
                            [previous = session.readSetting ("backgroundVideoOn")] (const juce::String& value)
    {
        return value != previous && value.isNotEmpty() && value != "true" && value != "false";
    }));
    keepScreenshot (session, shotName ("settings-panel-switched"));

    EXPECT_TRUE (switchRow (panel->slowDownLightsToggle, "slowDownLightsOn", is ("false")));

    // The close button hides the panel, and the main panel no longer shows the drive level.
    EXPECT_TRUE (clickAndWaitFor (session, centreOf (panel->closeButton), [&] { return panelHidden (session, mainPanelBrightness); }))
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
    const auto mainPanel = layout.mainPanel (session.windowArea());
    const auto settings = layout.settingsPanel (session.windowArea());
    const auto assistant = layout.assistantPanel (session.windowArea());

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
        const auto brightness = EditorSession::averageBrightness (session.screenshot());
        return brightness > mainPanelBrightness * 0.5f && brightness < mainPanelBrightness * 0.8f;
    };

    // Each click below waits for what it brings about, or for the bypass to end (the veil took it).
    const auto clickOnSheet = [&] (const juce::Component& control, const std::function<bool()>& done)
    {
        clickAndWaitFor (session, centreOf (control), [&] { return done() || bypassReads (false); });
        return bypassReads (true);
    };

    // The sheet closed with the bypass on: the veil lies over the panel and takes the next click.
    const auto veilTakesTheNextClick = [&] (const char* shot)
    {
        EXPECT_TRUE (EditorSession::waitUntil (veiled)) << "no veil over the panel once the sheet closed";
        keepScreenshot (session, shotName (shot));
        EXPECT_TRUE (clickAndWaitFor (session, mainPanel.hotSpots[MainPanelLayout::limiter].getCentre(), [&] { return bypassReads (false); }))
            << "the veil did not take the click";
    };

    // The settings panel is open when the host switches its bypass on (a DAW's own bypass button).
    ASSERT_TRUE (clickAndWaitFor (session, mainPanel.settingsButton.getCentre(), sheetShown)) << "the settings panel never opened";
    ASSERT_TRUE (session.set ("Global Bypass", "1"));

    // "Slow Down Lights" takes the click and is stored; the bypass stays on.
    ASSERT_TRUE (clickOnSheet (settings->slowDownLightsToggle, [&] { return session.readSetting ("slowDownLightsOn") == "true"; }))
        << "the click on the settings row reached the bypass veil\n" << session.transcript();
    keepScreenshot (session, shotName ("settings-over-bypass"));
    EXPECT_EQ (session.readSetting ("slowDownLightsOn"), "true");

    ASSERT_TRUE (clickOnSheet (settings->closeButton, [&] { return ! sheetShown(); }))
        << "the click on the close button reached the bypass veil\n" << session.transcript();
    veilTakesTheNextClick ("veil-after-settings");

    // The same with the "Suggest A Start" panel: its exit button closes it and the bypass stays on.
    ASSERT_TRUE (clickAndWaitFor (session, mainPanel.hotSpots[MainPanelLayout::suggestAStart].getCentre(), sheetShown))
        << "the Suggest A Start panel never opened";
    ASSERT_TRUE (session.set ("Global Bypass", "1"));
    keepScreenshot (session, shotName ("assistant-over-bypass"));

    ASSERT_TRUE (clickOnSheet (assistant->exitButton, [&] { return ! sheetShown(); }))
        << "the click on the exit button reached the bypass veil\n" << session.transcript();
    veilTakesTheNextClick ("veil-after-assistant");

    EXPECT_TRUE (session.close()) << session.transcript();
}

INSTANTIATE_TEST_SUITE_P (Scales, PanelsWindowTest, ::testing::Values ("1.0", "2.0"),
                          [] (const auto& info) { return info.index == 0 ? "AtOne" : "AtTwo"; });
