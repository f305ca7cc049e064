/*
 * Drives the main panel's controls with simulated mouse and keyboard events. It checks the
 * resulting host parameter values and that every gesture begin is matched by an end. The suite
 * shares one processor, while SetUp gives each test a fresh editor at scale 1.0. Tests put the
 * parameters they change back at the end, because the next test sees the same processor. Controls
 * are found among the panel's direct children by type and a predicate.
 */
#include "ControlTestSupport.h"
#include "ProcessorTestHelpers.h"
#include "TestEnvironment.h"
#include "controls/FooterParameterLumora.h"
#include "controls/KnobLumora.h"
#include "controls/MovingParameterLumora.h"
#include "controls/SoftSatModeButton.h"
#include "controls/TooltipManager.h"
#include "editor/CorvaneAudioProcessorEditor.h"

using namespace control_testing;
using testing_support::hostValue;
using testing_support::setHostValue;

// The controls as the main panel places and binds them, driven as a person would.
class MainPanelValueControlsTest : public MessageLoopTest
{
protected:
    static void SetUpTestSuite() { processor = new CorvaneAudioProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    void SetUp() override
    {
        processor->uiScale = 1.0f;
        editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor, processor->apvts);
    }

    // Returns the first direct child of the panel with the requested type that the predicate
    // accepts. The default predicate accepts any. With no match it throws, so the test fails
    // instead of dereferencing null.
    template <typename Child>
    Child& child (const std::function<bool (Child&)>& matches = [] (Child&) { return true; })
    {
        for (auto* c : editor->getPanel().getChildren())
            if (auto* typed = dynamic_cast<Child*> (c); typed != nullptr && matches (*typed))
                return *typed;

        throw std::runtime_error ("no such child");
    }

    // Knobs are told apart by their tooltipId.
    KnobLumora& knob (const char* id)
    {
        return child<KnobLumora> ([id] (KnobLumora& k) { return k.tooltipId == id; });
    }

    // getParameter's result is dereferenced unchecked, so the id must name an existing parameter.
    juce::AudioProcessorParameter& parameter (const char* id) { return *processor->apvts.getParameter (id); }

    static inline CorvaneAudioProcessor* processor = nullptr;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

TEST_F (MainPanelValueControlsTest, KnobsTurnTheirParametersAndCtrlClickTogglesTheBypass)
{
    for (const auto* id : { "balance", "softSat", "weight", "width" })
    {
        auto& k = knob (id);
        setHostValue (*processor, id, 0.0f);
        GestureRecorder recorder (parameter (id));
        const auto at = k.getKnobArea().getCentre().toFloat();
        // Starting from 0, this drag should leave the value within 0.05 of 5.0.
        dragVertically (k, at, at.translated (0, -125)); // half the slider's drag extent
        EXPECT_NEAR (hostValue (*processor, id), 5.0f, 0.05f) << id;
        EXPECT_TRUE (recorder.isBalanced()) << id;
    }

    auto& softSat = knob ("softSat");
    setHostValue (*processor, "softSatBypassed", 0.0f);
    GestureRecorder knobGestures (parameter ("softSat")), bypassGestures (parameter ("softSatBypassed"));
    const auto at = softSat.getKnobArea().getCentre().toFloat();
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    softSat.mouseDown (mouseEvent (softSat, at, ctrl, 1, false, at));
    softSat.mouseUp (mouseEvent (softSat, at, ctrl.withoutMouseButtons(), 1, false, at));
    // The timer callback is run directly rather than waiting for the timer, so the click's effect
    // is in place before the checks.
    softSat.timerCallback();

    EXPECT_EQ (hostValue (*processor, "softSatBypassed"), 1.0f);
    EXPECT_TRUE (knobGestures.isBalanced());
    EXPECT_TRUE (bypassGestures.isBalanced());
    // The ctrl-click opens exactly one bypass gesture, and it is closed again.
    EXPECT_EQ (bypassGestures.begins, 1);

    // The ring goes dark (the bypass ring's one frame) and the type buttons look unlit.
    EXPECT_EQ (softSat.getRingFrameIndex(), 0);
    EXPECT_TRUE (child<SoftSatModeButton> ([] (SoftSatModeButton& b) { return b.getButtonText() == "B"; }).forcedOff);

    setHostValue (*processor, "softSatBypassed", 0.0f);
}

TEST_F (MainPanelValueControlsTest, TypedInputGainReachesTheParameterAndTheBoxMoves)
{
    setHostValue (*processor, "threshold", 0.0f);
    auto& input = child<MovingParameterLumora> ([] (MovingParameterLumora& m) { return m.tooltipId == "threshold"; });
    GestureRecorder recorder (parameter ("threshold"));

    input.mouseDoubleClick (mouseEvent (input, input.valueBox.getBounds().getCentre().toFloat(), {}, 2));
    typeAndReturn (input.valueBox.valueLabel, "9");

    EXPECT_FLOAT_EQ (hostValue (*processor, "threshold"), 9.0f);
    EXPECT_TRUE (recorder.isBalanced());
    // At 9 the box sits 9/18 of the way down its travel, the control height minus the box height.
    EXPECT_EQ (input.valueBox.getY(), juce::roundToInt (9.0f * (float) (input.getHeight() - input.valueBox.getHeight()) / 18.0f));
    setHostValue (*processor, "threshold", 0.0f);
}

TEST_F (MainPanelValueControlsTest, StepButtonsMoveReleaseAndSoftSaturationType)
{
    // Starting at 9.95, one step of the up arrow should land exactly on 10.0.
    setHostValue (*processor, "release", 9.95f);
    GestureRecorder recorder (parameter ("release"));
    auto& up = child<SoftSatModeButton> ([this] (SoftSatModeButton& b)
    {
        // The arrow is an untitled SoftSatModeButton that overlaps the release layout's right
        // arrow area.
        return b.getButtonText().isEmpty() && b.getBounds().intersects (editor->getPanel().getReleaseLayout().rightArrow);
    });

    up.triggerClick();
    EXPECT_TRUE (testing_support::pumpUntil ([] { return hostValue (*processor, "release") == 10.0f; }));
    EXPECT_TRUE (recorder.isBalanced());

    auto& c = child<SoftSatModeButton> ([] (SoftSatModeButton& b) { return b.getButtonText() == "C"; });
    c.triggerClick();
    // The C button sets softSatMode to 2 and then shows as toggled on.
    EXPECT_TRUE (testing_support::pumpUntil ([] { return hostValue (*processor, "softSatMode") == 2.0f; }));
    EXPECT_TRUE (c.getToggleState());
    setHostValue (*processor, "softSatMode", 0.0f);
    setHostValue (*processor, "release", 2.0f);
}

TEST_F (MainPanelValueControlsTest, HoveringAControlShowsItsTooltip)
{
    auto& tooltips = child<TooltipManager>();
    auto& stereoLink = child<FooterParameterLumora> ([] (FooterParameterLumora& f) { return f.tooltipId == "stereoLink"; });

    stereoLink.mouseEnter (mouseEvent (stereoLink, { 2.0f, 2.0f }, {}));
    EXPECT_EQ (tooltips.getCurrentTooltipId(), "stereoLink");
    EXPECT_TRUE (tooltips.isShowing());

    stereoLink.mouseExit (mouseEvent (stereoLink, { 2.0f, 2.0f }, {}));
    EXPECT_TRUE (tooltips.isFading());
    // These bounds equal the layout's tooltipPanel at scale 1.0.
    EXPECT_EQ (tooltips.getBounds(), juce::Rectangle<int> (541, 563, 258, 60)); // 541.25, 563.25, 257.5 (to even), 60.5 (to even)
}
