/*
 * Unit tests for the two full-panel sheets, settings and assistant, opened over the main panel of
 * a fully built editor. Each test builds its own processor and editor, sometimes once per UI
 * scale. The tests check the sheets' bounds, stacking, visibility, painted brightness and click
 * routing. They also check how the settings sheet reads and writes the processor's stored
 * settings. Stored values are seeded by a short-lived processor whose settings are saved before
 * the processor under test is built, so that processor reads them at construction.
 */
#include "ComponentTestSupport.h"
#include "controls/Overlays.h"
#include "controls/UiScale.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

using testing_support::click;

class MainPanelSheetsTest : public MessageLoopTest
{
protected:
    // Created once before the first test and deleted after the last, so one processor exists
    // throughout the suite alongside those each test builds.
    static void SetUpTestSuite()    { artKeeper = new CorvaneAudioProcessor(); }
    static void TearDownTestSuite() { delete artKeeper; artKeeper = nullptr; }

    static inline CorvaneAudioProcessor* artKeeper = nullptr;
};

TEST_F (MainPanelSheetsTest, SheetsCoverThePanelAndOpenOnRequest)
{
    CorvaneAudioProcessor processor;

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        processor.uiScale = scale;
        // A fresh editor is built for each scale after uiScale is set, and both sheets must report
        // that same scale.
        CorvaneAudioProcessorEditor editor (processor, processor.apvts);
        auto& panel = editor.getPanel();
        auto& assistantPanel = panel.getAssistantPanel();
        auto* settingsPanel = panel.getSettingsPanel();
        ASSERT_NE (settingsPanel, nullptr);

        EXPECT_FALSE (assistantPanel.isVisible());
        EXPECT_FALSE (settingsPanel->isVisible());
        EXPECT_EQ (assistantPanel.getBounds(), panel.getLocalBounds());
        EXPECT_EQ (settingsPanel->getBounds(), panel.getLocalBounds());
        EXPECT_FLOAT_EQ (assistantPanel.getScale(), scale);
        EXPECT_FLOAT_EQ (settingsPanel->getScale(), scale);

        // Opening returns the engine to idle, but only while the panel is hidden.
        processor.assistant.startMeasure (1, 2, 2);
        // The first open happens while the sheet is hidden, so the measurement started just before
        // is stopped.
        panel.openAssistantPanel();
        EXPECT_TRUE (assistantPanel.isVisible());
        EXPECT_EQ (panel.getIndexOfChildComponent (&assistantPanel), panel.getNumChildComponents() - 1);
        EXPECT_FALSE (processor.assistant.measuring);

        processor.assistant.startMeasure (1, 2, 2);
        // Opening again while the sheet is already shown leaves the restarted measurement running.
        // Only the exit button then stops it.
        panel.openAssistantPanel();
        EXPECT_TRUE (processor.assistant.measuring);
        ASSERT_TRUE (click (assistantPanel.exitButton));
        EXPECT_FALSE (assistantPanel.isVisible());
        EXPECT_FALSE (processor.assistant.measuring);

        // The settings icon shows and hides the settings panel; its close button hides it.
        panel.toggleSettingsPanel();
        EXPECT_TRUE (settingsPanel->isVisible());
        EXPECT_EQ (panel.getIndexOfChildComponent (settingsPanel), panel.getNumChildComponents() - 1);
        panel.toggleSettingsPanel();
        EXPECT_FALSE (settingsPanel->isVisible());
        panel.toggleSettingsPanel();
        ASSERT_TRUE (click (settingsPanel->closeButton));
        EXPECT_FALSE (settingsPanel->isVisible());
    }
}

TEST_F (MainPanelSheetsTest, SettingsReachTheProcessorAtOpeningAndOnEachClick)
{
    {
        // Scoped so the saved flag is on disk before the processor under test reads it at
        // construction.
        CorvaneAudioProcessor writer;
        auto* settings = writer.analytics.getSettings();
        ASSERT_NE (settings, nullptr);
        settings->setValue ("slowDownLightsOn", "true");
        ASSERT_TRUE (settings->save());
    }

    CorvaneAudioProcessor processor;
    CorvaneAudioProcessorEditor editor (processor, processor.apvts);
    auto* settingsPanel = editor.getPanel().getSettingsPanel();
    ASSERT_NE (settingsPanel, nullptr);

    EXPECT_TRUE (processor.slowDownLightsOn);
    // The offline switch starts off, so the click below must turn it on.
    EXPECT_FALSE (settingsPanel->maxOversamplingOfflineToggle.getToggleState());

    editor.getPanel().toggleSettingsPanel();
    // Each click writes straight to the processor. The lights setting goes from true to false, and
    // the other two go from false to true.
    ASSERT_TRUE (click (settingsPanel->slowDownLightsToggle));
    ASSERT_TRUE (click (settingsPanel->maxOversamplingOfflineToggle));
    ASSERT_TRUE (click (settingsPanel->shareUsageToggle));

    EXPECT_FALSE (processor.slowDownLightsOn);
    EXPECT_TRUE (processor.maxOversamplingOfflineOn);
    EXPECT_TRUE (processor.analytics.optedIn);

    // A new processor reads the offline switch the panel stored.
    CorvaneAudioProcessor next;
    // Read at construction, so this passes only if the click above also stored the setting.
    EXPECT_TRUE (next.maxOversamplingOfflineOn);
}

TEST_F (MainPanelSheetsTest, EachSheetPaintsOverTheWholePanel)
{
    CorvaneAudioProcessor processor;
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SCREENSHOT_DIR", {});

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        processor.uiScale = scale;
        CorvaneAudioProcessorEditor editor (processor, processor.apvts);
        auto& panel = editor.getPanel();

        // Snapshots the whole panel and, when a folder is given, writes it as a PNG named like
        // settings-panel-2.0.png. It returns the mean and the maximum perceived brightness,
        // sampling every second pixel in both directions. For example, an 800 × 600 snapshot gives
        // 400 × 300 = 120000 samples.
        const auto brightness = [&panel] (const juce::String& name, const juce::String& folderName, float scaleShown)
        {
            const auto picture = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);

            if (folderName.isNotEmpty())
            {
                juce::PNGImageFormat png;
                juce::FileOutputStream out (juce::File (folderName).getChildFile (name + "-" + juce::String (scaleShown, 1) + ".png"));
                // Rewinding and truncating overwrites any existing file of that name instead of
                // appending to it.
                out.setPosition (0);
                out.truncate();
                png.writeImageToStream (picture, out);
            }

            double sum = 0.0;
            float brightest = 0.0f;
            int count = 0;

            for (int y = 0; y < picture.getHeight(); y += 2)
                for (int x = 0; x < picture.getWidth(); x += 2, ++count)
                {
                    const auto b = picture.getPixelAt (x, y).getPerceivedBrightness();
                    sum += b;
                    brightest = juce::jmax (brightest, b);
                }

            return std::pair { (float) (sum / count), brightest };
        };

        // The main panel is measured with no folder, so only the sheets are ever written to disk.
        const auto [mainAverage, mainBrightest] = brightness ("main-panel", {}, scale);

        panel.toggleSettingsPanel();
        const auto [settingsAverage, settingsBrightest] = brightness ("settings-panel", folder, scale);
        // Closed again so the assistant snapshot shows that sheet alone.
        panel.toggleSettingsPanel();

        panel.openAssistantPanel();
        const auto [assistantAverage, assistantBrightest] = brightness ("assistant-panel-component", folder, scale);

        // Nearly black over everything, with the texts in white on top.
        EXPECT_LT (settingsAverage, mainAverage * 0.5f);
        EXPECT_LT (assistantAverage, mainAverage * 0.5f);
        // Perceived brightness runs from 0 to 1, so a maximum above 0.9 means some near-white text
        // was drawn.
        EXPECT_GT (settingsBrightest, 0.9f);
        EXPECT_GT (assistantBrightest, 0.9f);
    }
}

TEST_F (MainPanelSheetsTest, AnOpenSheetKeepsItsClicksWhenTheHostSwitchesBypassOn)
{
    CorvaneAudioProcessor processor;
    CorvaneAudioProcessorEditor editor (processor, processor.apvts);
    auto& panel = editor.getPanel();
    auto& bypass = *processor.apvts.getParameter ("globalBypassed");
    auto& settingsPanel = *panel.getSettingsPanel();
    auto& assistantPanel = panel.getAssistantPanel();

    // Found by type among the panel's direct children; if several matched, the last would win.
    juce::Component* veil = nullptr;
    for (auto* child : panel.getChildren())
        if (dynamic_cast<BypassOverlayComponent*> (child) != nullptr)
            veil = child;
    ASSERT_NE (veil, nullptr);

    // What a press at the middle of a control would reach, seen from the panel.
    const auto pressedAt = [&panel] (juce::Component& control)
    {
        // Maps the control's centre into panel coordinates and asks the panel which component lies
        // there, as a real press would find it.
        return panel.getComponentAt (panel.getLocalPoint (&control, control.getLocalBounds().getCentre()));
    };

    // The assistant sheet's exitButton is both the control pressed and the way to close it, so it
    // fills both roles.
    const struct { const char* name; std::function<void()> open; juce::Button& control; juce::Button& close; } sheets[] {
        { "settings", [&] { panel.toggleSettingsPanel(); }, settingsPanel.slowDownLightsToggle, settingsPanel.closeButton },
        { "Suggest A Start", [&] { panel.openAssistantPanel(); }, assistantPanel.exitButton, assistantPanel.exitButton } };

    for (const auto& sheet : sheets)
    {
        SCOPED_TRACE (sheet.name);
        sheet.open();

        // The host's bypass (a DAW's own bypass button) arrives while the sheet is open.
        bypass.setValueNotifyingHost (1.0f);
        // The veil shows asynchronously, so messages are pumped until it does. The open sheet must
        // still receive a press made on it.
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return veil->isVisible(); }));
        EXPECT_EQ (pressedAt (sheet.control), &sheet.control);

        // A new layout keeps the sheet on top too.
        panel.resized();
        EXPECT_EQ (pressedAt (sheet.control), &sheet.control);

        // The sheet closes with the bypass still on: the veil takes the panel's clicks again.
        ASSERT_TRUE (click (sheet.close));
        // Closing the sheet must leave the bypass on, still above 0.5.
        EXPECT_GT (bypass.getValue(), 0.5f);
        EXPECT_TRUE (veil->isVisible());
        EXPECT_EQ (pressedAt (sheet.control), veil);

        // Bypass is switched off and the veil awaited hidden, so the next sheet starts from an
        // unbypassed panel.
        bypass.setValueNotifyingHost (0.0f);
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! veil->isVisible(); }));
    }
}

TEST_F (MainPanelSheetsTest, AScaleChosenJustBeforeTheSettingsSheetOpensIsKept)
{
    {
        CorvaneAudioProcessor writer;
        // Stores 1.0 first, so the sheet's reload has an old value that differs from the 1.2
        // chosen below.
        writer.analytics.getSettings()->setValue ("pluginSizeScaler", "1.0");
        ASSERT_TRUE (writer.analytics.getSettings()->save());
    }

    CorvaneAudioProcessor processor;
    auto* settings = processor.analytics.getSettings();
    ASSERT_NE (settings, nullptr);

    {
        CorvaneAudioProcessorEditor editor (processor, processor.apvts);
        auto& panel = editor.getPanel();

        // 120 %, then the settings sheet, well before the store's delayed save is due.
        panel.onUiScaleChosen (UiScale::nearestStepIndex (1.2f));
        // The choice marks the store dirty without saving yet; opening the sheet falls inside this
        // window.
        ASSERT_TRUE (settings->needsToBeSaved());
        panel.toggleSettingsPanel();
        ASSERT_TRUE (panel.getSettingsPanel()->isVisible());

        // Both the editor and the store must still hold the choice after the sheet opened.
        EXPECT_FLOAT_EQ (editor.uiScale, 1.2f);
        EXPECT_EQ (settings->getValue ("pluginSizeScaler"), "1.2") << "the sheet's reload laid the old value over the choice";
    }

    // With the editor gone, the pending save is forced and the file itself is checked for 1.2.
    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (testing_support::settingOnDisk (settings->getFile(), "pluginSizeScaler"), "1.2");
}
