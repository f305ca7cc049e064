/*
 * Tests a vertical gain strip whose value box slides down the strip as the value changes, together
 * with the decibel formatter it uses for its label. The fixture builds an input strip running 0 to
 * 18 and an output strip running -18 to 0. In both strips 0 dB puts the box at the top. The tests
 * drive the strips through shared helpers for dragging, the mouse wheel, double-clicks and typing
 * into the label.
 */
#include "ControlTestSupport.h"
#include "TestEnvironment.h"
#include "controls/MovingParameterLumora.h"

using namespace control_testing;

TEST (FormatDecibels, SignsZeroAndDecimals)
{
    // Magnitudes as small as 5e-11 print as an unsigned "0.0 dB", while -0.04 keeps its minus sign
    // after rounding to "-0.0". Positive values get a leading '+', and zero decimals drop the
    // point, as in "+18 dB".
    const struct { double value; int decimals; const char* text; } cases[] =
    {
        { 0.0, 1, "0.0 dB" }, { 5.0e-11, 1, "0.0 dB" }, { -5.0e-11, 3, "0.0 dB" },
        { 3.46, 1, "+3.5 dB" }, { -12.0, 1, "-12.0 dB" }, { -0.04, 1, "-0.0 dB" }, { 18.0, 0, "+18 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatDecibels (c.value, c.decimals), c.text) << c.value;

    // Splitting drops the minus sign of a negative zero. Text without a unit gives an empty unit
    // part.
    EXPECT_EQ (CustomLabel::splitValueText ("-0.0 dB"), std::make_pair (juce::String ("0.0"), juce::String (" dB")));
    EXPECT_EQ (CustomLabel::splitValueText ("-0"), std::make_pair (juce::String ("0.0"), juce::String()));
}

class GainStripTest : public MessageLoopTest
{
protected:
    GainStripTest()
    {
        // Every travel figure below comes from this 423-pixel height, less the 50-pixel box height
        // at scale 1.
        input.setBounds (0, 0, 98, 423);
        output.setBounds (0, 0, 98, 423);
    }

    // Drags, wheel events and double-clicks start here so that they land on the box.
    static juce::Point<float> boxCentre (MovingParameterLumora& strip) { return strip.valueBox.getBounds().getCentre().toFloat(); }

    MovingParameterLumora input { "Input", 0.0, 18.0, 0.0, 18.0, true };
    MovingParameterLumora output { "Output", -18.0, 0.0, -18.0, 0.0, false };
};

TEST_F (GainStripTest, TheBoxTravelsWithTheValueFromZeroAtTheTop)
{
    const int travel = 423 - 50;

    // -9 is halfway along the output strip, so it lands on the same 186 as the input's 9.
    const struct { MovingParameterLumora* strip; double value; int y; } cases[] =
    {
        { &input, 0.0, 0 }, { &input, 18.0, travel }, { &input, 9.0, 186 },     // 186.5 rounds to even
        { &output, 0.0, 0 }, { &output, -18.0, travel }, { &output, -9.0, 186 },
    };

    for (const auto& c : cases)
    {
        // Notifying synchronously means the box has been repositioned before its Y is read.
        c.strip->valueBox.slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (c.strip->valueBox.getY(), c.y) << c.value;
    }

    // The label uses the same one-decimal format as formatDecibels.
    input.valueBox.slider.setValue (3.46, juce::sendNotificationSync);
    EXPECT_EQ (input.valueBox.valueLabel.getText(), "+3.5 dB");
}

TEST_F (GainStripTest, DraggingTheBoxFollowsTheMouseWithinTheTravel)
{
    const auto start = boxCentre (input);

    // The box starts at Y 0 and follows the pointer by 100 pixels. The value is 100/373 of the 18
    // dB range, about 4.83.
    dragVertically (input, start, start.translated (0, 100));
    EXPECT_EQ (input.valueBox.getY(), 100);
    EXPECT_NEAR (input.valueBox.slider.getValue(), 100.0 * 18.0 / 373.0, 0.05);

    // Leaving the strip keeps following y, limited to the travel.
    dragVertically (input, boxCentre (input), boxCentre (input).translated (0, 5000));
    // A 5000-pixel drag clamps to the 373-pixel travel, which is the range maximum.
    EXPECT_EQ (input.valueBox.getY(), 373);
    EXPECT_DOUBLE_EQ (input.valueBox.slider.getValue(), 18.0);

    // The bottom end of the output strip is its minimum.
    dragVertically (output, boxCentre (output), boxCentre (output).translated (0, 5000));
    EXPECT_DOUBLE_EQ (output.valueBox.slider.getValue(), -18.0);

    // A press outside the box moves nothing.
    dragVertically (output, { 40.0f, 5.0f }, { 40.0f, 200.0f });
    // The press at Y 5 misses the box, which now sits at the bottom, so no drag starts.
    EXPECT_DOUBLE_EQ (output.valueBox.slider.getValue(), -18.0);
    EXPECT_FALSE (output.isDragging());
}

TEST_F (GainStripTest, WheelDownRaisesTheInputAndLowersTheOutput)
{
    // Both values put their boxes at the 186 midpoint, which the Y checks below compare against.
    input.valueBox.slider.setValue (9.0);
    output.valueBox.slider.setValue (-9.0);

    // A negative delta is a wheel-down. The input's maximum and the output's minimum both sit at
    // the bottom, so the values move in opposite directions.
    wheel (input, boxCentre (input), -0.1f);
    wheel (output, boxCentre (output), -0.1f);
    EXPECT_GT (input.valueBox.slider.getValue(), 9.0);
    EXPECT_LT (output.valueBox.slider.getValue(), -9.0);

    // Both boxes move down.
    EXPECT_GT (input.valueBox.getY(), 186);
    EXPECT_GT (output.valueBox.getY(), 186);
}

TEST_F (GainStripTest, DoubleClickEditsTheValueWithTwoDecimals)
{
    // With interval 0 the value 6.254 is kept as set, so the editor's rounding to two decimals is
    // visible.
    input.valueBox.slider.setRange (0.0, 18.0, 0.0);
    input.valueBox.slider.setValue (6.254);
    auto& label = input.valueBox.valueLabel;

    input.mouseDoubleClick (mouseEvent (input, boxCentre (input), {}, 2));
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_EQ (label.getText(), "6.25");
    // Return commits the typed 7, and the label goes back to its display format.
    typeAndReturn (label, "7");
    EXPECT_DOUBLE_EQ (input.valueBox.slider.getValue(), 7.0);
    EXPECT_EQ (label.getText(), "+7.0 dB");

    input.mouseDoubleClick (mouseEvent (input, boxCentre (input), {}, 2));
    // Escape discards the typed 12.
    typeAndEscape (label, "12");
    EXPECT_DOUBLE_EQ (input.valueBox.slider.getValue(), 7.0);

    // A double-click outside the box opens nothing.
    input.mouseDoubleClick (mouseEvent (input, { 50.0f, 400.0f }, {}, 2));
    // At 7 dB the box spans about Y 145 to 195, so Y 400 is outside it.
    EXPECT_FALSE (label.isBeingEdited());
}

TEST_F (GainStripTest, BoxLayoutAtSmallAndLargeScales)
{
    // The box size scales from 98x50 at scale 1, for example round(98 x 0.6) = 59.
    const struct { float scale; int boxWidth, boxHeight, rowTop, rowHeight; } cases[] =
    {
        { 0.6f, 59, 30, 11, 16 },   // centre round(7.2) / 2 + round(16.05) = 3 + 16 = 19
        { 1.0f, 98, 50, 23, 20 },   // centre round(32.75) = 33
        { 2.0f, 196, 100, 46, 40 }, // centre round(65.5) = 66
    };

    for (const auto& c : cases)
    {
        // Each setScale lays the box out again, so the cases do not depend on one another.
        input.setScale (c.scale);
        const auto& box = input.valueBox;
        EXPECT_EQ (box.getWidth(), c.boxWidth) << c.scale;
        EXPECT_EQ (box.getHeight(), c.boxHeight) << c.scale;
        EXPECT_EQ (box.valueLabel.getY(), c.rowTop) << c.scale;
        EXPECT_EQ (box.valueLabel.getHeight(), c.rowHeight) << c.scale;
    }
}

TEST_F (GainStripTest, OutputNumbersEndAtOneColumnAndLongTextShrinks)
{
    auto& label = output.valueBox.valueLabel;

    // No notification is sent, so only the text changes between the two layouts.
    label.setText ("-3.0 dB", juce::dontSendNotification);
    const auto shortText = label.layoutText();
    label.setText ("-12.0 dB", juce::dontSendNotification);
    const auto longText = label.layoutText();

    // Numbers of different widths share one right edge, and the unit column starts at the same x.
    EXPECT_EQ (shortText.numberX + shortText.numberWidth, longText.numberX + longText.numberWidth);
    EXPECT_EQ (shortText.unitX, longText.unitX);

    // In a label too narrow for the text both fonts shrink by one factor.
    label.setSize (40, 20);
    // The shrunk fonts are compared against the label's configured fonts.
    const auto shrunk = label.layoutText();
    EXPECT_LT (shrunk.numberFont.getHeight(), label.numberFont.getHeight());
    EXPECT_NEAR (shrunk.numberFont.getHeight() / label.numberFont.getHeight(),
                 shrunk.unitFont.getHeight() / label.unitFont.getHeight(), 1.0e-4);
}
