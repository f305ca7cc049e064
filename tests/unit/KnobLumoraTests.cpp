/*
 * Tests a filmstrip knob that paints a body frame and a ring frame chosen from its value. A value
 * change shows an intermediate frame at once, and the target frame arrives on the next timer tick.
 * The fixture's strips encode each frame so that a snapshot pixel reveals what was painted:
 * paintedFrames reads the frame number from red and checks green to tell body from ring. Timer
 * ticks are driven by calling timerCallback directly. Further tests cover Ctrl-click timing,
 * double-click editing, tooltips and scaled layout.
 */
#include "ControlTestSupport.h"
#include "TestEnvironment.h"
#include "controls/KnobLumora.h"

using namespace control_testing;

namespace
{
    // Distinct green values separate body pixels from ring pixels in snapshots.
    constexpr juce::uint8 bodyGreen = 100, ringGreen = 200;

    juce::Colour pixelAt (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }
}

class KnobTest : public MessageLoopTest
{
protected:
    // The 0–10 range is the one every frame-mapping case below assumes.
    KnobTest() { knob.setRange (0.0, 10.0); }

    juce::Point<int> knobCentre() const { return knob.getKnobArea().getCentre(); }
    static juce::Point<int> ringPoint() { return { 4, 4 }; } // ring only: outside the knob body

    /** The knob's frame and ring frame as painted, read back from the colour codes. */
    std::pair<int, int> paintedFrames()
    {
        // The body is sampled at the knob's centre and the ring at a corner point outside the
        // body.
        const auto image = snapshot (knob);
        const auto body = pixelAt (image, knobCentre());
        const auto ring = pixelAt (image, ringPoint());
        EXPECT_EQ (body.getGreen(), bodyGreen);
        EXPECT_EQ (ring.getGreen(), ringGreen);
        return { body.getRed(), ring.getRed() };
    }

    // Both strips are built with the frame counts the knob itself declares.
    KnobLumora knob { codedStrip (KnobLumora::frameCount, 8, 4, bodyGreen),
                      codedStrip (KnobLumora::ringFrameCount, 8, 4, ringGreen) };
};

TEST_F (KnobTest, ValuesMapToEvenFramesRoundingHalvesToEven)
{
    // The frame is twice round-half-even(121 x the value's fraction of the range). For example,
    // 0.05 gives 0.605, then 1, then frame 2; 0.04 gives 0.484, then 0, then frame 0; 9.99 gives
    // 120.879, then 121, then frame 242.
    const struct { double value; int frame; } cases[] =
    {
        { 0.0, 0 }, { 10.0, 242 }, { 5.0, 120 },   // 121 x 0.5 = 60.5 rounds to 60
        { 5.05, 122 },                             // 61.105 rounds to 61
        { 0.04, 0 }, { 0.05, 2 }, { 9.99, 242 },
        { -3.0, 0 }, { 12.0, 242 },                // out of range clamps to the ends
    };

    for (const auto& c : cases)
        EXPECT_EQ (knob.frameForValue (c.value), c.frame) << c.value;
}

TEST_F (KnobTest, AValueChangeShowsTheMidwayFrameAtOnceAndTheTargetOneTickLater)
{
    // A jump from 0 to 10 shows frame 120, halfway to the target 242, and starts a 33 ms timer.
    knob.slider.setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.getShownFrame(), 120);
    EXPECT_EQ (knob.getTargetFrame(), 242);
    EXPECT_EQ (knob.getTimerIntervalMs(), 33);

    // After one tick the target is shown, the intermediate frame is cleared to -1 and the timer
    // stops.
    knob.timerCallback();
    EXPECT_EQ (knob.getShownFrame(), 242);
    EXPECT_EQ (knob.getIntermediateFrame(), -1);
    EXPECT_EQ (knob.getTimerIntervalMs(), 0);

    // 242 -> 240: the midway frame equals the target, so nothing moves until the tick.
    knob.slider.setValue (9.9, juce::sendNotificationSync);
    // 9.9 gives 119.79, which rounds to 120, so the target is frame 240.
    EXPECT_EQ (knob.getShownFrame(), 242);
    knob.timerCallback();
    EXPECT_EQ (knob.getShownFrame(), 240);

    // While the button is held the animation runs at 16 ms.
    knob.mouseDown (mouseEvent (knob, knobCentre().toFloat()));
    // From 240 down to 0, the midway frame shown at once is 120.
    knob.slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.getShownFrame(), 120);
    EXPECT_EQ (knob.getTimerIntervalMs(), 16);
}

TEST_F (KnobTest, PaintsTheFrameOfItsValueOnBodyAndRing)
{
    // At this size the knob area sits well inside the component, so the ring point at (4, 4)
    // misses the body.
    knob.setSize (113, 108);

    // At value 10 the ring paints frame 241 while the body paints 242.
    const struct { double value; int body, ring; } cases[] = { { 0.0, 0, 0 }, { 5.0, 120, 120 }, { 10.0, 242, 241 } };

    for (const auto& c : cases)
    {
        knob.slider.setValue (c.value, juce::sendNotificationSync);
        // The tick completes the animation before the snapshot is taken.
        knob.timerCallback();
        EXPECT_EQ (paintedFrames(), std::make_pair (c.body, c.ring)) << c.value;
    }

    // The OpenGL path draws pre-rescaled frames of the same art.
    knob.setOpenGLActive (true);
    EXPECT_EQ (paintedFrames(), std::make_pair (242, 241));
    // After invalidating the caches, the next paint rebuilds the same number of cached frames and
    // draws the same art.
    EXPECT_EQ (knob.getCachedFrameCount(), 2);
    knob.invalidateImageCaches();
    EXPECT_EQ (paintedFrames(), std::make_pair (242, 241));
    EXPECT_EQ (knob.getCachedFrameCount(), 2);
}

TEST_F (KnobTest, BypassedLookShowsTheSingleFrameBypassRing)
{
    juce::Image bypassRing (juce::Image::ARGB, 8, KnobLumora::bypassRingFrameHeight, true);
    // Red 77 identifies the bypass ring in the snapshot, and the ring's green code lets
    // paintedFrames' check pass.
    bypassRing.clear (bypassRing.getBounds(), juce::Colour ((juce::uint8) 77, ringGreen, (juce::uint8) 40));
    knob.setBypassLightsImage (bypassRing);
    knob.slider.setValue (10.0, juce::sendNotificationSync);
    knob.timerCallback();

    knob.setBypassedLook (true);
    EXPECT_EQ (knob.getRingFrameIndex(), 0);
    // The body keeps its value frame while the ring shows the bypass image.
    EXPECT_EQ (paintedFrames(), std::make_pair (242, 77));

    knob.setBypassedLook (false);
    EXPECT_EQ (paintedFrames(), std::make_pair (242, 241));
}

TEST_F (KnobTest, WithoutAKnobStripItPaintsGreyAndIgnoresValues)
{
    // Empty strips give no frames: values leave the shown frame at 0, and the knob paints flat
    // grey.
    KnobLumora empty { {}, {} };
    empty.slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (empty.getShownFrame(), 0);
    EXPECT_EQ (snapshot (empty).getPixelAt (50, 50), juce::Colour (0xff555555));

    // Art arriving later shows the current value's frame at once.
    empty.setStripImages (codedStrip (KnobLumora::frameCount, 8, 4, bodyGreen), {});
    EXPECT_EQ (empty.getShownFrame(), empty.frameForValue (7.0));
    EXPECT_EQ (empty.getIntermediateFrame(), -1);
    EXPECT_EQ (empty.getRingFrameIndex(), -1);
}

TEST_F (KnobTest, CtrlClickFiresAfterTheDelayUnlessADoubleClickFollows)
{
    int ctrlClicks = 0;
    knob.onCtrlClick = [&] { ++ctrlClicks; };
    const auto at = knobCentre().toFloat();
    // Presses carry Ctrl plus the left button, and releases carry Ctrl alone.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

    knob.mouseDown (mouseEvent (knob, at, ctrl, 1, false, at));
    knob.mouseUp (mouseEvent (knob, at, ctrl.withoutMouseButtons(), 1, false, at));
    // The click is held back for ctrlClickDelayMs so that a second press can still cancel it.
    EXPECT_TRUE (knob.isCtrlClickPending());
    EXPECT_EQ (knob.getTimerIntervalMs(), KnobLumora::ctrlClickDelayMs);
    EXPECT_EQ (ctrlClicks, 0);
    // This tick stands for the delay running out.
    knob.timerCallback();
    EXPECT_EQ (ctrlClicks, 1);

    // A Ctrl double-click: the second press cancels the pending click and opens the editor.
    knob.mouseDown (mouseEvent (knob, at, ctrl, 1, false, at));
    knob.mouseUp (mouseEvent (knob, at, ctrl.withoutMouseButtons(), 1, false, at));
    knob.mouseDown (mouseEvent (knob, at, ctrl, 2, false, at));
    knob.mouseDoubleClick (mouseEvent (knob, at, ctrl, 2, false, at));
    knob.mouseUp (mouseEvent (knob, at, ctrl.withoutMouseButtons(), 2, false, at));
    EXPECT_FALSE (knob.isCtrlClickPending());
    EXPECT_TRUE (knob.getValueLabel().isBeingEdited());
    // A tick after the cancellation fires nothing.
    knob.timerCallback();
    EXPECT_EQ (ctrlClicks, 1);
    // The editor is closed with its contents discarded before the drag test.
    knob.getValueLabel().hideEditor (true);

    // A Ctrl-drag turns the knob and clicks nothing.
    const auto before = knob.slider.getValue();
    // A 60-pixel upward drag raises the value and leaves no click pending.
    dragVertically (knob, at, at.translated (0, -60), ctrl);
    EXPECT_GT (knob.slider.getValue(), before);
    EXPECT_FALSE (knob.isCtrlClickPending());
}

TEST_F (KnobTest, ADoubleClickOpensTheEditorWithTwoDecimalsAndEscapeReappliesIt)
{
    knob.slider.setValue (3.14159, juce::sendNotificationSync);
    knob.mouseDoubleClick (mouseEvent (knob, knobCentre().toFloat(), {}, 2));

    auto& label = knob.getValueLabel();
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "3.14");

    // Escape throws away the typed 9 but applies the two-decimal text, so 3.14159 becomes 3.14.
    // The label is then hidden and cleared.
    typeAndEscape (label, "9");
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 3.14);
    EXPECT_FALSE (label.isVisible());
    EXPECT_TRUE (label.getText().isEmpty());
}

TEST_F (KnobTest, TooltipShowsOnEnterAndHidesOnExitUnlessTheButtonIsHeld)
{
    std::vector<std::tuple<bool, juce::String, int>> calls;
    knob.tooltipId = "weight";
    knob.onTooltip = [&] (bool show, const juce::String& id, int mode) { calls.emplace_back (show, id, mode); };
    const auto at = knobCentre().toFloat();

    // Exiting while the button is held sends nothing. Only the exit after the release hides the
    // tooltip.
    knob.mouseEnter (mouseEvent (knob, at, {}));
    knob.mouseDown (mouseEvent (knob, at));
    knob.mouseExit (mouseEvent (knob, at));
    knob.mouseUp (mouseEvent (knob, at, {}));
    knob.mouseExit (mouseEvent (knob, at, {}));

    const std::vector<std::tuple<bool, juce::String, int>> expected { { true, "weight", 1 }, { false, "weight", 2 } };
    EXPECT_EQ (calls, expected);
}

TEST_F (KnobTest, LayoutFollowsScaleAndOffsets)
{
    EXPECT_EQ (knob.getKnobArea(), juce::Rectangle<int> (24, 18, 62, 62));

    knob.setScale (0.6f);
    EXPECT_EQ (knob.getKnobArea(), juce::Rectangle<int> (14, 11, 37, 37)); // 14.25, 11.1, 36.9, 37.05

    knob.setScale (2.0f);
    knob.setLayoutOffset (5, 9); // the vertical offset has no effect
    EXPECT_EQ (knob.getKnobArea(), juce::Rectangle<int> (48 + 5, 37, 123, 124)); // 47.5 -> 48, 123.5 -> 124
    // The slider is laid over exactly the painted knob area.
    EXPECT_EQ (knob.slider.getBounds(), knob.getKnobArea());
}
