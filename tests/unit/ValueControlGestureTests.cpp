/*
 * Binds the knob, the gain strips and the footer control each to a real host parameter through a
 * SliderParameterAttachment, and records the gestures the parameter sees. Each action a person
 * takes (typing, dragging, the wheel, a ctrl-click, a double-click) starts from a value 37 percent
 * into the range. It must leave the recorder balanced with at least one gesture begun. Typed text
 * must also reach both the parameter and the slider as a finite value clamped to the range. The
 * last test sends keys the way a window routes them and checks that they still reach the open
 * value editor when the focus has gone back to the control or its label.
 */
#include "ControlTestSupport.h"
#include "TestEnvironment.h"
#include "controls/FooterParameterLumora.h"
#include "controls/KnobLumora.h"
#include "controls/MovingParameterLumora.h"

#include <cmath>

using namespace control_testing;

// Every value a person sets through these controls reaches the bound host parameter inside one
// balanced change gesture, and typed text that reads as NaN or infinity never reaches it.

namespace
{
    /** A control bound to a real parameter, as the main panel binds it. */
    struct BoundControl
    {
        // The host must exist before the recorder and the attachment take its parameter; the order
        // in which the members are declared, not the initialiser list, ensures this.
        BoundControl (float minimum, float maximum, float step, juce::Slider& slider)
            : host (minimum, maximum, step, minimum), recorder (*host.parameter),
              attachment (*host.parameter, slider), boundSlider (slider) {}

        /** Puts the value somewhere inside the range and forgets what that wrote. */
        void startFromMidRange()
        {
            const auto& range = host.parameter->getNormalisableRange();
            // 0.37 of the way in gives 3.7 on 0 to 10, 6.66 on 0 to 18, -11.34 on -18 to 0 and 37
            // on 0 to 100, and none of these equals any expected typed value, so every typed case
            // has to write.
            boundSlider.setValue (range.start + 0.37 * (range.end - range.start), juce::sendNotificationSync);
            // Resetting after the jump keeps the setup writes out of the counts that each check
            // reads.
            recorder.reset();
        }

        ParameterHost host;
        GestureRecorder recorder;
        juce::SliderParameterAttachment attachment;
        juce::Slider& boundSlider;
    };

    /** Types each text into the control's editor and checks what reached the parameter. */
    void expectTypedValuesAreSafe (BoundControl& bound, juce::Label& label, const std::function<void()>& openEditor)
    {
        // Each case holds the typed text and the number it should read as before clamping. Text
        // with no leading number, NaN, the infinities and overflow all read as 0. Reading stops at
        // the first character that cannot continue a number, so "2,5" gives 2 and "4.5%" gives
        // 4.5.
        const struct { const char* text; double typed; } cases[] =
        {
            { "7", 7.0 }, { "-4", -4.0 }, { "no number", 0.0 }, { "nan", 0.0 }, { "NaN", 0.0 }, { "inf", 0.0 },
            { "-inf", 0.0 }, { "1e999", 0.0 }, { "-1e999", 0.0 }, { "1000", 1000.0 }, { "-1000", -1000.0 },
            { "", 0.0 }, { "-3 dB", -3.0 }, { " +3 ", 3.0 }, { "2,5", 2.0 }, { "4.5%", 4.5 },
        };

        const auto& range = bound.host.parameter->getNormalisableRange();

        for (const auto& c : cases)
        {
            bound.startFromMidRange();
            openEditor();
            ASSERT_TRUE (label.isBeingEdited()) << c.text;
            typeAndReturn (label, c.text);

            // Clamped to the range: "1000" on the knob's 0 to 10 gives 10, and "-4" on the Input
            // strip's 0 to 18 gives 0.
            const auto expected = juce::jlimit ((double) range.start, (double) range.end, c.typed);
            const auto written = (double) bound.host.parameter->get();
            EXPECT_TRUE (std::isfinite (written)) << c.text;
            // 0.011 allows for rounding to a 0.01 step.
            EXPECT_NEAR (written, expected, 0.011) << c.text;
            EXPECT_NEAR (bound.boundSlider.getValue(), expected, 0.011) << c.text;
            EXPECT_TRUE (bound.recorder.isBalanced()) << c.text;
            // Exactly one gesture begins, so confirming the entry must neither skip the gesture
            // nor open a second one.
            EXPECT_EQ (bound.recorder.begins, 1) << c.text;
        }
    }

    /** Presses keys as a window delivers them while its focus sits on `focused`: to that component
        or, while a modal one blocks it, to the modal one, and on up through the parents until one
        uses the key. */
    void pressKeys (juce::Component& focused, const juce::String& text)
    {
        juce::Array<juce::KeyPress> keys;
        // Each character becomes a key press carrying that text character, and return follows to
        // confirm the entry.
        for (const auto character : text)
            keys.add (juce::KeyPress ((int) character, {}, character));
        keys.add (juce::KeyPress (juce::KeyPress::returnKey));

        for (const auto& key : keys)
        {
            auto* target = &focused;
            // While a modal component blocks the focused one, keys go to the modal component
            // instead, as a window would send them.
            if (target->isCurrentlyBlockedByAnotherModalComponent())
                target = juce::Component::getCurrentlyModalComponent();

            // Stops at the first component whose keyPressed returns true, or after the top-level
            // parent.
            for (; target != nullptr && ! target->keyPressed (key); target = target->getParentComponent()) {}
        }
    }

    /** Runs one person's action and checks it wrote the parameter inside balanced gestures. */
    void expectOneBalancedAction (BoundControl& bound, const char* action, const std::function<void()>& act,
                                  bool changesValue = true)
    {
        bound.startFromMidRange();
        act();
        EXPECT_TRUE (bound.recorder.isBalanced()) << action;
        EXPECT_GE (bound.recorder.begins, 1) << action;

        // An action that changes the value must write at least once; one that should not must
        // write nothing, though it has still begun a gesture.
        if (changesValue)
            EXPECT_GT (bound.recorder.writes, 0) << action;
        else
            EXPECT_EQ (bound.recorder.writes, 0) << action;
    }
}

class ValueControlGestureTest : public MessageLoopTest {};

TEST_F (ValueControlGestureTest, Knob)
{
    KnobLumora knob { codedStrip (KnobLumora::frameCount, 4, 2, 0), {} };
    // Matches the bound parameter's 0 to 10 range.
    knob.setRange (0.0, 10.0);
    BoundControl bound (0.0f, 10.0f, 0.01f, knob.slider);
    // All pointer events land at the centre of the knob area.
    const auto at = knob.getKnobArea().getCentre().toFloat();
    const auto openEditor = [&] { knob.mouseDoubleClick (mouseEvent (knob, at, {}, 2)); };

    expectTypedValuesAreSafe (bound, knob.getValueLabel(), openEditor);

    expectOneBalancedAction (bound, "drag", [&] { dragVertically (knob, at, at.translated (0, -40)); });
    expectOneBalancedAction (bound, "wheel", [&] { wheel (knob, at, 0.2f); });

    int ctrlClicks = 0;
    knob.onCtrlClick = [&] { ++ctrlClicks; };
    expectOneBalancedAction (bound, "ctrl-click", [&]
    {
        const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
        knob.mouseDown (mouseEvent (knob, at, ctrl, 1, false, at));
        knob.mouseUp (mouseEvent (knob, at, ctrl.withoutMouseButtons(), 1, false, at));
        // Calls timerCallback directly so that what the knob does after a click runs now, without
        // waiting for its timer; the click must reach onCtrlClick once and write nothing.
        knob.timerCallback();
    }, false);
    EXPECT_EQ (ctrlClicks, 1);

    expectOneBalancedAction (bound, "double-click and return", [&]
    {
        knob.mouseDown (mouseEvent (knob, at));
        knob.mouseUp (mouseEvent (knob, at, {}));
        // The second press carries a click count of 2, as a double-click's second press does,
        // before the editor opens and the typed 5 is confirmed.
        knob.mouseDown (mouseEvent (knob, at, juce::ModifierKeys::leftButtonModifier, 2));
        openEditor();
        knob.mouseUp (mouseEvent (knob, at, {}, 2));
        typeAndReturn (knob.getValueLabel(), "5");
    });
}

TEST_F (ValueControlGestureTest, GainStrips)
{
    // Input runs 0 to 18 with step 0 and its minimum at the top; Output runs -18 to 0 in 0.01
    // steps, the other way up.
    const struct { const char* name; float minimum, maximum, step; bool minimumAtTop; } strips[] =
    {
        { "Input", 0.0f, 18.0f, 0.0f, true }, { "Output", -18.0f, 0.0f, 0.01f, false },
    };

    for (const auto& s : strips)
    {
        SCOPED_TRACE (s.name);
        MovingParameterLumora strip (s.name, s.minimum, s.maximum, s.minimum, s.maximum, s.minimumAtTop);
        // The pointer positions come from valueBox's bounds, so the strip is given a size first.
        strip.setBounds (0, 0, 98, 423);
        BoundControl bound (s.minimum, s.maximum, s.step, strip.valueBox.slider);
        const auto boxCentre = [&] { return strip.valueBox.getBounds().getCentre().toFloat(); };
        const auto openEditor = [&] { strip.mouseDoubleClick (mouseEvent (strip, boxCentre(), {}, 2)); };

        expectTypedValuesAreSafe (bound, strip.valueBox.valueLabel, openEditor);

        expectOneBalancedAction (bound, "drag", [&]
        {
            const auto from = boxCentre();
            strip.mouseDown (mouseEvent (strip, from, juce::ModifierKeys::leftButtonModifier, 1, false, from));
            // Six moves, 10 pixels apart, carry the pointer 60 pixels below the press.
            for (int dy = 10; dy <= 60; dy += 10)
                strip.mouseDrag (mouseEvent (strip, from.translated (0, (float) dy), juce::ModifierKeys::leftButtonModifier, 1, true, from));
            strip.mouseUp (mouseEvent (strip, from.translated (0, 60), {}, 1, true, from));
        });
        expectOneBalancedAction (bound, "wheel", [&] { wheel (strip, boxCentre(), 0.2f); });

        // A double-click's second press starts a drag that the double-click ends.
        expectOneBalancedAction (bound, "double-click and return", [&]
        {
            const auto at = boxCentre();
            strip.mouseDown (mouseEvent (strip, at));
            strip.mouseUp (mouseEvent (strip, at, {}));
            strip.mouseDown (mouseEvent (strip, at, juce::ModifierKeys::leftButtonModifier, 2));
            openEditor();
            strip.mouseUp (mouseEvent (strip, at, {}, 2));
            typeAndReturn (strip.valueBox.valueLabel, "1");
        });
        // After the entry is confirmed, the double-click must leave no drag running.
        EXPECT_FALSE (strip.isDragging());
    }
}

TEST_F (ValueControlGestureTest, FooterControl)
{
    FooterParameterLumora stereoLink;
    stereoLink.prefix = "STEREO LINK ";
    stereoLink.suffix = "%";
    stereoLink.setBounds (0, 0, 160, 20);
    BoundControl bound (0.0f, 100.0f, 0.01f, stereoLink.slider);
    // Lies inside the 160 by 20 bounds set above, towards the right end.
    const juce::Point<float> at { 120.0f, 10.0f };
    const auto openEditor = [&] { stereoLink.mouseDoubleClick (mouseEvent (stereoLink, at, {}, 2)); };

    expectTypedValuesAreSafe (bound, stereoLink.valueLabel, openEditor);

    expectOneBalancedAction (bound, "drag", [&] { dragVertically (stereoLink, at, at.translated (0, 8)); });
    expectOneBalancedAction (bound, "wheel", [&] { wheel (stereoLink, at, 0.2f); });
}

// A plug-in window activated a moment after the double-click hands the keyboard focus back to the
// component that had it before (the strip, or the label itself), away from the opened editor.
TEST_F (ValueControlGestureTest, TypedKeysReachTheOpenEditorWhereverTheFocusWentBack)
{
    KnobLumora knob { codedStrip (KnobLumora::frameCount, 4, 2, 0), {} };
    knob.setRange (0.0, 10.0);
    MovingParameterLumora strip ("Input", 0.0, 18.0, 0.0, 18.0, true);
    strip.setBounds (0, 0, 98, 423);
    FooterParameterLumora footer;
    footer.setBounds (0, 0, 160, 20);

    const auto doubleClick = [] (juce::Component& control, juce::Point<int> at)
    {
        control.mouseDoubleClick (mouseEvent (control, at.toFloat(), {}, 2));
    };

    // Each entry holds a control, its slider, its value label and the way to open the label's
    // editor, so one loop covers all three.
    const struct { const char* name; juce::Component& control; juce::Slider& slider; juce::Label& label;
                   std::function<void()> openEditor; } controls[] =
    {
        { "knob", knob, knob.slider, knob.getValueLabel(), [&] { doubleClick (knob, knob.getKnobArea().getCentre()); } },
        { "gain strip", strip, strip.valueBox.slider, strip.valueBox.valueLabel,
          [&] { doubleClick (strip, strip.valueBox.getBounds().getCentre()); } },
        { "footer", footer, footer.slider, footer.valueLabel, [&] { doubleClick (footer, { 120, 10 }); } },
    };

    for (const auto& c : controls)
    {
        // Key routing starts first from the control and then from the label, the two components
        // the comment above says the focus can go back to.
        for (auto* focused : { &c.control, static_cast<juce::Component*> (&c.label) })
        {
            SCOPED_TRACE (juce::String (c.name) + (focused == &c.control ? ", focus on the control" : ", focus on the label"));
            // Starting from 1 means that reaching 7 can only come from the typed key.
            c.slider.setValue (1.0, juce::sendNotificationSync);
            c.openEditor();
            ASSERT_TRUE (c.label.isBeingEdited());

            // The keys start at the focused component, not at the editor, so they reach the editor
            // only through the modal and parent routing in pressKeys.
            pressKeys (*focused, "7");

            // Return must close the editor, after which the slider holds the typed 7.
            EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! c.label.isBeingEdited(); }));
            EXPECT_DOUBLE_EQ (c.slider.getValue(), 7.0);
        }
    }
}
