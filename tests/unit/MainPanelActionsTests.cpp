#include "ControlTestSupport.h"
#include "DisplayTurn.h"
#include "PresetFileWork.h"
#include "ProcessorTestHelpers.h"
#include "SavedPreset.h"
#include "TestEnvironment.h"
#include "controls/MovingParameterLumora.h"
#include "controls/Overlays.h"
#include "controls/SoftSatModeButton.h"
#include "controls/TextAndIconButtons.h"
#include "controls/TooltipManager.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"
#include "services/PresetManagerLumora.h"

namespace
{
    /** Counts a parameter's host notifications and change gestures. */
    struct ParameterWatch : private juce::AudioProcessorParameter::Listener
    {
        explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~ParameterWatch() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override      { ++writes; }
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

        juce::AudioProcessorParameter& parameter;
        int writes = 0, gestures = 0;
    };
}

/** One processor for the whole suite (creating the first decodes the shared art); each test gets a
    fresh editor, its own preset library and the parameters at their defaults. */
class MainPanelActionsTest : public MessageLoopTest
{
protected:
    static void SetUpTestSuite()   { processor = new CorvaneAudioProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    MainPanelActionsTest()
    {
        PresetManagerLumora::setRootFolders (home.folder().getChildFile ("common"), home.folder().getChildFile ("docs"));

        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        for (auto property : { "presetName", "presetFullPath", "Author" })
            processor->apvts.state.removeProperty (property, nullptr);

        processor->abSlots[0] = {};
        processor->abSlots[1] = {};
        processor->abCurrentSlot = 1;
        processor->uiScale = 1.0f;
        editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor, processor->apvts);
    }

    ~MainPanelActionsTest() override
    {
        editor.reset();
        PresetManagerLumora::setRootFolders ({}, {});
    }

    MainComponentLumora& panel() { return editor->getPanel(); }

    template <typename Child>
    Child& child (const std::function<bool (Child&)>& matches = [] (Child&) { return true; })
    {
        for (auto* c : panel().getChildren())
            if (auto* typed = dynamic_cast<Child*> (c); typed != nullptr && matches (*typed))
                return *typed;

        throw std::runtime_error ("no such child");
    }

    MovingParameterLumora& gainControl (const char* id)
    {
        return child<MovingParameterLumora> ([id] (MovingParameterLumora& m) { return m.tooltipId == id; });
    }

    static float get (const char* id)   { return processor->apvts.getParameter (id)->getValue(); }
    static void set (const char* id, float normalised) { processor->apvts.getParameter (id)->setValueNotifyingHost (normalised); }
    static juce::String property (const char* name) { return processor->apvts.state.getProperty (name).toString(); }

    /** Writes the current parameters as a preset file in a factory category (or the user folder). */
    static juce::File writePreset (const juce::String& category, const juce::String& name, const juce::String& author)
    {
        auto folder = category.isEmpty() ? PresetManagerLumora::getUserPresetsFolder()
                                         : PresetManagerLumora::getFactoryPresetsFolder().getChildFile (category);
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".xml");
        EXPECT_TRUE (testing_support::savePresetAsXML (processor->apvts, file, author, name));
        return file;
    }

    /** Lets the presets bar's file work finish, and the work its answers start. */
    static void settle()
    {
        EXPECT_TRUE (testing_support::finishPresetFileWork());
        EXPECT_TRUE (testing_support::finishPresetFileWork());
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            panel().checkPresetModified();
    }

    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
    static inline CorvaneAudioProcessor* processor = nullptr;
};

//==============================================================================
TEST_F (MainPanelActionsTest, ModifiedMarkFollowsWatchedParametersOnly)
{
    set ("balance", 0.3f);
    writePreset ("Mastering", "Warm Master", "Ann");
    set ("balance", 0.5f);

    // Loading through the preset arrow: the name is clean and stays clean over several ticks.
    panel().selectNextPreset();
    settle();
    EXPECT_FLOAT_EQ (get ("balance"), 0.3f);
    ticks (5);
    EXPECT_EQ (panel().getPresetNameText(), "Warm Master");
    EXPECT_EQ (panel().getPresetAuthorText(), "By Ann");

    // The global bypass and the 1:1 link are no changes of the preset.
    set ("globalBypassed", 1.0f);
    set ("oneToOneButton", 1.0f);
    ticks (3);
    EXPECT_FALSE (panel().isPresetModified());

    // A knob change marks it within one tick; turning the knob back keeps the mark.
    set ("balance", 0.7f);
    ticks (1);
    EXPECT_EQ (panel().getPresetNameText(), "Warm Master*");
    set ("balance", 0.3f);
    ticks (3);
    EXPECT_EQ (panel().getPresetNameText(), "Warm Master*");

    // Naming a preset (a save or rename) clears it and makes the current values the reference.
    processor->apvts.state.setProperty ("presetName", "Warmer Master", nullptr);
    ticks (3);
    EXPECT_EQ (panel().getPresetNameText(), "Warmer Master");
}

TEST_F (MainPanelActionsTest, AuthorLineComesFromTheNamedFileOrTheLibrary)
{
    const auto warm = writePreset ("Mastering", "Warm Master", "Ann");
    writePreset ("Mastering", "Loud Master", "Bob");
    writePreset ("Curated", "Fresh Start", "Cid");
    writePreset ({}, "Loud Master", "Someone Later");   // the first of a name wins
    const auto elsewhere = home.folder().getChildFile ("elsewhere/Warm Master.xml");
    elsewhere.getParentDirectory().createDirectory();
    ASSERT_TRUE (testing_support::savePresetAsXML (processor->apvts, elsewhere, "Dee", "Warm Master"));

    struct Case
    {
        juce::String name, path;
        bool modified;
        juce::String nameText, authorText;
    };

    const Case cases[] {
        { "Warm Master", warm.getFullPathName(), false, "Warm Master", "By Ann" },
        { "Warm Master", elsewhere.getFullPathName(), true, "Warm Master*", "By Dee" },     // the path wins
        { "Loud Master", warm.getFullPathName(), false, "Loud Master", "By Bob" },           // names differ
        { "Warm Master", "Warm Master.xml", false, "Warm Master", "By Ann" },                // not absolute
        { "Warm Master", elsewhere.getSiblingFile ("gone.xml").getFullPathName(), false, "Warm Master", "By Ann" },
        { "Fresh Start", {}, true, "Fresh Start*", "" },
        { "", {}, true, "", "" },
        { "Unknown", {}, false, "Unknown", "" },
    };

    for (const auto& c : cases)
    {
        auto& tree = processor->apvts.state;
        tree.setProperty ("presetFullPath", c.path, nullptr);
        tree.setProperty ("presetName", c.name, nullptr);

        if (c.modified)
        {
            set ("width", get ("width") > 0.5f ? 0.2f : 0.8f);
            panel().checkPresetModified();
        }

        panel().refreshPresetLabels();
        settle();
        EXPECT_EQ (panel().getPresetNameText(), c.nameText) << c.name << " / " << c.path;
        EXPECT_EQ (panel().getPresetAuthorText(), c.authorText) << c.name << " / " << c.path;
    }

    // Without the property the name is "Fresh Start".
    processor->apvts.state.removeProperty ("presetName", nullptr);
    panel().refreshPresetLabels();
    settle();
    EXPECT_EQ (panel().getPresetNameText().upToFirstOccurrenceOf ("*", false, false), "Fresh Start");
}

TEST_F (MainPanelActionsTest, PresetArrowsWrapAroundTheWholeLibrary)
{
    const float balances[] { 0.1f, 0.2f, 0.3f };
    const char* names[] { "Alpha", "Beta", "Gamma" };

    for (int i = 0; i < 3; ++i)
    {
        set ("balance", balances[i]);
        writePreset (i < 2 ? "Category" : "", names[i], "Ann");
    }

    auto expectLoaded = [&] (int index)
    {
        EXPECT_EQ (property ("presetName"), names[index]);
        EXPECT_FLOAT_EQ (get ("balance"), balances[index]);
        EXPECT_FALSE (panel().isPresetModified());
    };

    // A current preset outside the list: forward gives the first file, back the last.
    processor->apvts.state.setProperty ("presetName", "Not In The Library", nullptr);
    panel().selectNextPreset();
    settle();
    expectLoaded (0);
    panel().selectPreviousPreset();
    settle();
    expectLoaded (2);
    panel().selectNextPreset();
    settle();
    expectLoaded (0);
    panel().selectNextPreset();
    settle();
    expectLoaded (1);

    processor->apvts.state.setProperty ("presetName", "Elsewhere", nullptr);
    processor->apvts.state.removeProperty ("presetFullPath", nullptr);
    panel().selectPreviousPreset();
    settle();
    expectLoaded (2);

    // Clicks that come before the answer add up, counted from the preset in effect.
    panel().selectNextPreset();
    panel().selectNextPreset();
    settle();
    expectLoaded (1);
    panel().selectPreviousPreset();
    panel().selectNextPreset();
    panel().selectPreviousPreset();
    settle();
    expectLoaded (0);
    set ("balance", 0.9f);
    panel().selectNextPreset();
    panel().selectPreviousPreset();
    settle();
    EXPECT_FLOAT_EQ (get ("balance"), 0.9f);   // no step at all: nothing is loaded again

    // An empty library: the arrows do nothing.
    PresetManagerLumora::setRootFolders (home.folder().getChildFile ("none"), home.folder().getChildFile ("none"));
    panel().selectNextPreset();
    settle();
    EXPECT_EQ (property ("presetName"), names[0]);
}

TEST_F (MainPanelActionsTest, PresetArrowsSkipUnreadablePresets)
{
    set ("balance", 0.1f);
    writePreset ("Category", "A Good", "Ann");
    set ("balance", 0.3f);
    const auto good = writePreset ("Category", "C Good", "Ann");
    const auto bad = good.getSiblingFile ("B bad.xml");
    ASSERT_TRUE (bad.replaceWithText ("not a preset"));

    auto expectLoaded = [&] (const juce::String& name, float balance)
    {
        EXPECT_EQ (property ("presetName"), name);
        EXPECT_EQ (panel().getPresetNameText(), name);
        EXPECT_FLOAT_EQ (get ("balance"), balance);
    };

    panel().selectNextPreset();
    settle();
    expectLoaded ("A Good", 0.1f);
    panel().selectNextPreset();
    settle();
    expectLoaded ("C Good", 0.3f);
    panel().selectNextPreset();
    settle();
    expectLoaded ("A Good", 0.1f);
    panel().selectPreviousPreset();
    settle();
    expectLoaded ("C Good", 0.3f);
    panel().selectPreviousPreset();
    settle();
    expectLoaded ("A Good", 0.1f);

    // With nothing readable left the arrows change nothing: the name stays the preset in effect.
    ASSERT_TRUE (good.replaceWithText ("<broken"));
    ASSERT_TRUE (good.getSiblingFile ("A Good.xml").replaceWithText (""));
    set ("balance", 0.7f);
    panel().selectNextPreset();
    settle();
    panel().selectPreviousPreset();
    settle();
    EXPECT_EQ (property ("presetName"), "A Good");
    EXPECT_FLOAT_EQ (get ("balance"), 0.7f);
}

//==============================================================================
TEST_F (MainPanelActionsTest, ABSwitchAndCtrlCopy)
{
    EXPECT_TRUE (panel().isAbLabelBold (true));
    EXPECT_FALSE (panel().isAbLabelBold (false));

    // A plain switch to an empty slot keeps the values; switching back recalls A's.
    set ("weight", 0.25f);
    panel().abSwitchClicked ({});
    EXPECT_EQ (processor->abCurrentSlot.load(), 0);
    EXPECT_TRUE (panel().isAbLabelBold (false));
    EXPECT_FALSE (panel().isAbLabelBold (true));
    set ("weight", 0.75f);
    panel().abSwitchClicked ({});
    EXPECT_FLOAT_EQ (get ("weight"), 0.25f);

    // With Ctrl the current settings go into the other slot first: the sound does not change.
    set ("weight", 0.6f);
    panel().abSwitchClicked (juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (processor->abCurrentSlot.load(), 0);
    EXPECT_FLOAT_EQ (get ("weight"), 0.6f);
    panel().abSwitchClicked ({});
    EXPECT_FLOAT_EQ (get ("weight"), 0.6f);
}

TEST_F (MainPanelActionsTest, ActionTable)
{
    // Soft-saturation type: the arrows cycle A, B, C (asynchronously, through the bound chooser).
    auto typeAfter = [this] (auto action, int expected)
    {
        const auto type = [this] { return juce::roundToInt (processor->apvts.getParameter ("softSatMode")->convertFrom0to1 (get ("softSatMode"))); };
        action();
        testing_support::pumpUntil ([&] { return type() == expected; });
        return type();
    };

    EXPECT_EQ (typeAfter ([this] { panel().selectSoftSatType (2); }, 2), 2);
    EXPECT_EQ (typeAfter ([this] { panel().stepSoftSatType (1); }, 0), 0);
    EXPECT_EQ (typeAfter ([this] { panel().stepSoftSatType (-1); }, 2), 2);
    EXPECT_EQ (typeAfter ([this] { panel().stepSoftSatType (-1); }, 1), 1);

    // Module bypass (Ctrl-click on a knob): one gesture each way.
    {
        ParameterWatch watch (*processor->apvts.getParameter ("widthBypassed"));
        EXPECT_TRUE (panel().toggleModuleBypass ("widthBypassed"));
        EXPECT_EQ (get ("widthBypassed"), 1.0f);
        EXPECT_FALSE (panel().toggleModuleBypass ("widthBypassed"));
        EXPECT_EQ (get ("widthBypassed"), 0.0f);
        EXPECT_EQ (watch.gestures, 2);
        EXPECT_FALSE (panel().toggleModuleBypass ("noSuchParameter"));
    }

    // Loudness reset: readouts blank for 10 ticks; the true-peak toggle clears the held peak.
    processor->meters.truePeakDb = -3.0f;
    panel().resetLoudnessReadouts();
    EXPECT_EQ (panel().getLoudnessBlankTicks(), 10);
    EXPECT_EQ (panel().getShownTruePeak(), -100.0f);
    EXPECT_EQ (processor->meters.truePeakDb.load(), -100.0f);
    processor->meters.truePeakDb = -2.0f;
    panel().resetHeldTruePeak();
    EXPECT_EQ (processor->meters.truePeakDb.load(), -100.0f);
    EXPECT_EQ (processor->meters.truePeakLinear.load(), 0.0f);

    // UI scale entries: entry 7 is 2.0; entries outside 0..7 are ignored.
    panel().onUiScaleChosen (7);
    EXPECT_FLOAT_EQ (editor->uiScale, 2.0f);
    panel().onUiScaleChosen (8);
    panel().onUiScaleChosen (-1);
    EXPECT_FLOAT_EQ (editor->uiScale, 2.0f);
    panel().onUiScaleChosen (2);
    EXPECT_FLOAT_EQ (editor->uiScale, 1.0f);

    // Hiding the drive level in the settings panel hides its hot spot too; showing it brings it back.
    auto& driveHotSpot = child<TooltipOverlayComponent> ([] (TooltipOverlayComponent& h) { return h.tooltipId == "driveMeter"; });
    auto& hideDriveLevel = panel().getSettingsPanel()->onHideDriveLevelChanged;
    hideDriveLevel (true);
    EXPECT_TRUE (panel().isDriveLevelHidden());
    EXPECT_FALSE (driveHotSpot.isVisible());
    hideDriveLevel (false);
    EXPECT_FALSE (panel().isDriveLevelHidden());
    EXPECT_TRUE (driveHotSpot.isVisible());
}

TEST_F (MainPanelActionsTest, UnitColourSwitchTravelsWithTheProjectAndTheUserDefault)
{
    const bool start = panel().isUnitBaseAltActive();
    panel().setUnitBaseAltActive (! start);
    EXPECT_EQ (panel().isUnitBaseAltActive(), ! start);
    EXPECT_EQ ((bool) processor->apvts.state.getProperty ("unitBaseAltActive"), ! start);
    EXPECT_EQ (processor->analytics.getSettings()->getValue ("defaultUnitBaseAltOn"), ! start ? "true" : "false");

    // The colour's art was decoded once: switching back and forth decodes nothing new.
    const auto* altPixels = processor->unitBaseAlt.getPixelData();
    panel().setUnitBaseAltActive (start);
    panel().setUnitBaseAltActive (! start);
    EXPECT_EQ (processor->unitBaseAlt.getPixelData(), altPixels);
    panel().setUnitBaseAltActive (start);
}

TEST_F (MainPanelActionsTest, PresetWindowToggleAndItsLoadCallback)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    // The preset window stays on top: it would take another process's window test's clicks.
    testing_support::ScopedDisplayTurn turn;

    // Made and shown on the first click, hidden by the next, shown again by the third.
    panel().togglePresetWindow();
    auto* window = panel().getPresetWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    panel().togglePresetWindow();
    EXPECT_FALSE (window->isVisible());
    panel().togglePresetWindow();
    EXPECT_EQ (panel().getPresetWindow(), window);
    EXPECT_TRUE (window->isVisible());

    // What the browser loads, saves or renames leaves the name clean.
    set ("width", 0.9f);
    panel().checkPresetModified();
    ASSERT_TRUE (panel().isPresetModified());
    ASSERT_NE (window->getBrowser(), nullptr);
    ASSERT_TRUE (window->getBrowser()->onPresetChanged != nullptr);
    window->getBrowser()->onPresetChanged();
    EXPECT_FALSE (panel().isPresetModified());
}

//==============================================================================
TEST_F (MainPanelActionsTest, OneToOneLinkPairsTheGainsOnceWithoutEcho)
{
    using testing_support::hostValue;
    using testing_support::setHostValue;
    auto& input = gainControl ("threshold");
    auto& output = gainControl ("output");
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        bool linked;
        std::function<void()> edit;
        std::optional<float> input;
        float output;
        int inputWrites, outputWrites;
    };

    const Case cases[] {
        { "a person's input moves the output", true, [&] { ValueEditing::setValueAsGesture (input.valueBox.slider, 6.0); }, 6.0f, -6.0f, 1, 1 },
        { "a person's output moves the input", true, [&] { ValueEditing::setValueAsGesture (output.valueBox.slider, -7.5); }, 7.5f, -7.5f, 1, 1 },
        { "host automation of the input moves the output", true, [] { setHostValue (*processor, "threshold", 12.0f); }, 12.0f, -12.0f, 1, 1 },
        { "switched off, nothing follows", false, [&] { ValueEditing::setValueAsGesture (input.valueBox.slider, 6.0); }, 6.0f, -3.0f, 1, 0 },
        // The output snaps to its 0.01 dB steps; the snapped value does not come back to the input.
        { "a snapped output leaves the input alone", true, [&] { ValueEditing::setValueAsGesture (input.valueBox.slider, 6.005); }, 6.005f, -6.005f, 1, 1 },
        // A host echoing the input a hair off: the output already pairs with it, so nothing is written.
        { "an echo a hair off writes nothing back", true, [] { set ("threshold", 3.0f / 18.0f + 4.0e-7f); }, 3.0f, -3.0f, 1, 0 },
        { "NaN from the host gives the input its default, which the output pairs with", true, [&] { set ("threshold", nan); }, 0.0f, 0.0f, 1, 1 },
        { "infinity from the host ends at the range", true, [] { set ("threshold", std::numeric_limits<float>::infinity()); }, 18.0f, -18.0f, 1, 1 },
        { "minus infinity from the output's host", true, [] { set ("output", -std::numeric_limits<float>::infinity()); }, 18.0f, -18.0f, 1, 1 },
    };

    for (const auto& c : cases)
    {
        set ("oneToOneButton", 0.0f);
        setHostValue (*processor, "threshold", 3.0f);
        setHostValue (*processor, "output", -3.0f);
        set ("oneToOneButton", c.linked ? 1.0f : 0.0f);

        control_testing::GestureRecorder inputWatch (*processor->apvts.getParameter ("threshold")),
                                         outputWatch (*processor->apvts.getParameter ("output"));
        c.edit();

        if (c.input)
        {
            EXPECT_NEAR (hostValue (*processor, "threshold"), *c.input, 1.0e-5f) << c.what;
        }

        EXPECT_NEAR (hostValue (*processor, "output"), c.output, 0.006f) << c.what;
        EXPECT_TRUE (std::isfinite (hostValue (*processor, "output"))) << c.what;
        EXPECT_EQ (inputWatch.writes, c.inputWrites) << c.what;
        EXPECT_EQ (outputWatch.writes, c.outputWrites) << c.what;

        // What the link writes is a complete gesture of its own.
        EXPECT_FALSE (inputWatch.open || outputWatch.open) << c.what;
        EXPECT_EQ (inputWatch.begins, inputWatch.ends) << c.what;
        EXPECT_EQ (outputWatch.begins, outputWatch.ends) << c.what;
    }
}

TEST_F (MainPanelActionsTest, OneToOneSwitchLinksAtOnceAndSparesTheGainBeingDragged)
{
    using testing_support::hostValue;
    using testing_support::setHostValue;
    auto& toggle = child<OneToOneToggleButton>();
    auto& output = gainControl ("output");

    // Switching the link on moves the output to minus the input at once; switching it off moves nothing.
    setHostValue (*processor, "threshold", 4.0f);
    toggle.triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([] { return get ("oneToOneButton") == 1.0f; }));
    EXPECT_FLOAT_EQ (hostValue (*processor, "output"), -4.0f);
    toggle.triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([] { return get ("oneToOneButton") == 0.0f; }));
    EXPECT_FLOAT_EQ (hostValue (*processor, "output"), -4.0f);
    toggle.triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([] { return get ("oneToOneButton") == 1.0f; }));

    // While the user drags the output, automation of the input does not move it; their drag still
    // moves the input.
    const auto box = output.valueBox.getBounds().getCentre().toFloat();
    output.mouseDown (control_testing::mouseEvent (output, box, juce::ModifierKeys::leftButtonModifier, 1, false, box));
    output.mouseDrag (control_testing::mouseEvent (output, box.translated (0, 40), juce::ModifierKeys::leftButtonModifier, 1, true, box));
    const auto dragged = hostValue (*processor, "output");
    EXPECT_LT (dragged, -4.5f);
    EXPECT_FLOAT_EQ (hostValue (*processor, "threshold"), -dragged);

    setHostValue (*processor, "threshold", 9.0f);
    EXPECT_FLOAT_EQ (hostValue (*processor, "output"), dragged);

    output.mouseUp (control_testing::mouseEvent (output, box.translated (0, 40), {}, 1, true, box));
    setHostValue (*processor, "threshold", 10.0f);
    EXPECT_FLOAT_EQ (hostValue (*processor, "output"), -10.0f);
}

TEST_F (MainPanelActionsTest, TurningTooltipsOffDismissesTheShownTooltip)
{
    auto& tooltips = child<TooltipManager>();
    auto& toggle = child<TooltipsToggleButton>();
    auto& input = gainControl ("threshold");
    ASSERT_TRUE (toggle.getToggleState());

    input.mouseEnter (control_testing::mouseEvent (input, { 2.0f, 2.0f }, {}));
    ASSERT_TRUE (tooltips.isShowing());

    // Switched off while the pointer rests on the control: the text fades out and stays away.
    toggle.triggerClick();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! tooltips.isShowing(); }));
    EXPECT_EQ (processor->analytics.getSettings()->getValue ("tooltipsEnabled"), "false");
    input.mouseEnter (control_testing::mouseEvent (input, { 2.0f, 2.0f }, {}));
    EXPECT_FALSE (tooltips.isShowing());

    toggle.triggerClick();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return toggle.getToggleState(); }));
    EXPECT_EQ (processor->analytics.getSettings()->getValue ("tooltipsEnabled"), "true");
    input.mouseEnter (control_testing::mouseEvent (input, { 2.0f, 2.0f }, {}));
    EXPECT_TRUE (tooltips.isShowing());
}

TEST_F (MainPanelActionsTest, ReleaseStepAndModeChoiceMarkThePresetAtOnce)
{
    writePreset ("Mastering", "Warm Master", "Ann");
    panel().selectNextPreset();
    settle();
    ticks (3);
    ASSERT_EQ (panel().getPresetNameText(), "Warm Master");

    // The step marks the name at once, before any refresh tick could see the changed parameter.
    auto& releaseDown = child<SoftSatModeButton> ([this] (SoftSatModeButton& b)
    {
        return b.getButtonText().isEmpty() && b.getBounds().intersects (panel().getReleaseLayout().leftArrow);
    });
    const auto release = testing_support::hostValue (*processor, "release");
    panel().buttonClicked (&releaseDown);
    EXPECT_NEAR (testing_support::hostValue (*processor, "release"), release - 0.1f, 1.0e-4f);
    EXPECT_EQ (panel().getPresetNameText(), "Warm Master*");
    EXPECT_EQ (panel().getPresetAuthorText(), "By Ann");

    // Loading the preset again clears it; a mode clicked on the selector marks it at once too
    // (the mode parameter itself follows a message later).
    panel().selectNextPreset();
    settle();
    ASSERT_EQ (panel().getPresetNameText(), "Warm Master");
    auto& modes = child<ModeSelectionComponent>();
    juce::Component& nextMode = modes.modeButtons[(size_t) (modes.getSelectedMode() + 1) % ModeSelectionComponent::numModes];
    const auto centre = nextMode.getLocalBounds().getCentre().toFloat();
    nextMode.mouseDown (control_testing::mouseEvent (nextMode, centre, juce::ModifierKeys::leftButtonModifier, 1, false, centre));
    nextMode.mouseUp (control_testing::mouseEvent (nextMode, centre, {}, 1, false, centre));
    EXPECT_EQ (panel().getPresetNameText(), "Warm Master*");
}

TEST_F (MainPanelActionsTest, SoftSatTypeHotSpotPassesClicksToTheButtonUnderThePointer)
{
    auto& hotSpot = child<TooltipOverlayComponent> ([] (TooltipOverlayComponent& h) { return h.tooltipId == "softSatType"; });
    auto& typeC = child<SoftSatModeButton> ([] (SoftSatModeButton& b) { return b.getButtonText() == "C"; });
    auto type = [] { return testing_support::hostValue (*processor, "softSatMode"); };

    // The hot spot lies over the buttons; a click on C's art reaches C.
    ASSERT_TRUE (hotSpot.getBounds().contains (typeC.getBounds()));
    const auto onC = (typeC.getBounds().getCentre() - hotSpot.getPosition()).toFloat();
    hotSpot.mouseDown (control_testing::mouseEvent (hotSpot, onC, juce::ModifierKeys::leftButtonModifier, 1, false, onC));
    hotSpot.mouseUp (control_testing::mouseEvent (hotSpot, onC, {}, 1, false, onC));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return type() == 2.0f; }));
    EXPECT_TRUE (typeC.getToggleState());
}

TEST_F (MainPanelActionsTest, AHostReloadWithTheEditorOpenLeavesTheRestoredPresetUnmodified)
{
    // The project as the host saved it: the preset Reloaded Mix with its own balance.
    set ("balance", 0.3f);
    processor->apvts.state.setProperty ("presetName", "Reloaded Mix", nullptr);
    juce::MemoryBlock project;
    processor->getStateInformation (project);

    // Then the person moves on: another name, and a change that marks it.
    processor->apvts.state.setProperty ("presetName", "Later Mix", nullptr);
    set ("balance", 0.7f);
    ticks (1);
    ASSERT_EQ (panel().getPresetNameText(), "Later Mix*");

    // The host reloads the project (or undoes back to it) with the editor open: the restored preset
    // reads as a reload before opening does, by its own name and without the mark.
    processor->setStateInformation (project.getData(), (int) project.getSize());
    ticks (3);
    EXPECT_FLOAT_EQ (get ("balance"), 0.3f);
    EXPECT_FALSE (panel().isPresetModified());
    EXPECT_EQ (panel().getPresetNameText(), "Reloaded Mix");

    // The restored values are the new reference: the next change marks it again.
    set ("balance", 0.5f);
    ticks (1);
    EXPECT_EQ (panel().getPresetNameText(), "Reloaded Mix*");
}

TEST_F (MainPanelActionsTest, EveryHotSpotButThePresetArrowsShowsItsTooltip)
{
    auto& tooltips = child<TooltipManager>();
    juce::StringArray shown;
    int withoutTooltip = 0;

    for (auto* c : panel().getChildren())
    {
        auto* hotSpot = dynamic_cast<TooltipOverlayComponent*> (c);

        if (hotSpot == nullptr)
            continue;

        // A second dismiss ends the fade at once.
        tooltips.dismiss();
        tooltips.dismiss();
        hotSpot->mouseEnter (control_testing::mouseEvent (*hotSpot, { 1.0f, 1.0f }, {}));

        if (tooltips.isShowing())
            shown.add (tooltips.getCurrentTooltipId());
        else
            ++withoutTooltip;

        hotSpot->mouseExit (control_testing::mouseEvent (*hotSpot, { 1.0f, 1.0f }, {}));
    }

    juce::StringArray expected { "inputMeters", "outputMeters", "shortTerm", "integrated", "truePeak", "loudnessTextBox",
                                 "driveMeter", "limiter", "presetSelector", "versionArea", "suggestAStart", "softSatType",
                                 "vantrel", "bypass", "settingsMenu", "tooltips", "presetMenuIcon", "oversampling",
                                 "dither", "logo", "abSwitch" };
    expected.sort (false);
    shown.sort (false);
    EXPECT_EQ (shown, expected);
    EXPECT_EQ (withoutTooltip, 2);

    // Nothing else lies over the middle of the hot spots on the meters, the drive level and the
    // limiter caption, so the pointer reaches them.
    for (const auto* id : { "inputMeters", "outputMeters", "driveMeter", "limiter" })
    {
        auto& hotSpot = child<TooltipOverlayComponent> ([id] (TooltipOverlayComponent& h) { return h.tooltipId == id; });
        EXPECT_EQ (panel().getComponentAt (hotSpot.getBounds().getCentre()), &hotSpot) << id;
    }
}
