/*
 * Exercises FooterParameterLumora, a control made of a slider, a name label and a value label,
 * through two instances the fixture sets up differently: a stereo-link readout with prefix, suffix
 * and dimming at zero, and a release control whose value label stays hidden outside editing. Tests
 * set the slider directly, send it synthetic mouse events, and type into the label's editor, then
 * check label texts, the value label's position, drag steps, text colour and where the editor
 * opens.
 */
#include "ControlTestSupport.h"
#include "TestEnvironment.h"
#include "controls/FooterParameterLumora.h"
#include "controls/UiFonts.h"

using namespace control_testing;

class FooterControlTest : public MessageLoopTest
{
protected:
    FooterControlTest()
    {
        stereoLink.prefix = "STEREO LINK ";
        stereoLink.suffix = "%";
        stereoLink.dimAtZero = true;
        stereoLink.dimColour = juce::Colours::white;
        // The drag test expects a downward drag of exactly this many pixels to take the slider
        // from 50 to 37.5.
        stereoLink.dragReferenceHeight = 14;
        stereoLink.setBounds (0, 0, 160, 20);

        release.decimals = 1;
        // With the 0 to 100 range set below, a drag over the full 40 px height is expected to
        // lower the value by 0.0078125 × 100 = 0.78125.
        release.dragSensitivity = 0.0078125f;
        release.fixedText = true;
        release.valueLabel.setVisible (false);
        release.valueLabel.setJustificationType (juce::Justification::centred);
        release.slider.setRange (0.0, 100.0, 0.0);
        release.setBounds (0, 0, 80, 40);
    }

    FooterParameterLumora stereoLink, release;
};

TEST_F (FooterControlTest, StereoLinkReadsPrefixValueAndSuffix)
{
    stereoLink.slider.setValue (40.0, juce::sendNotificationSync);
    stereoLink.resized();

    EXPECT_EQ (stereoLink.nameLabel.getText(), "STEREO LINK ");
    EXPECT_EQ (stereoLink.valueLabel.getText(), "40");
    // The value label starts where the prefix ends: its x is the rounded width of "STEREO LINK "
    // in this font, and the "%" suffix is not part of the value text.
    EXPECT_EQ (stereoLink.valueLabel.getX(), juce::roundToInt (UiFonts::getStringWidth (UiFonts::makeFont ("RethinkSansRegular_ttf", 11.0f, -0.002f), "STEREO LINK ")));

    stereoLink.slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (stereoLink.valueLabel.getText(), "0");
}

TEST_F (FooterControlTest, DragsMoveByTheSensitivityPerReferenceHeight)
{
    stereoLink.slider.setRange (0.0, 100.0, 0.0);
    stereoLink.slider.setValue (50.0);
    dragVertically (stereoLink, { 80.0f, 10.0f }, { 80.0f, 24.0f }); // one reference height down
    EXPECT_NEAR (stereoLink.slider.getValue(), 37.5, 1.0e-9);

    release.slider.setValue (50.0);
    dragVertically (release, { 40.0f, 0.0f }, { 40.0f, 40.0f }); // the control's full height
    EXPECT_NEAR (release.slider.getValue(), 50.0 - 0.78125, 1.0e-9);
    EXPECT_FALSE (release.valueLabel.isVisible()); // the owner shows the release value itself

    // A press that does not move changes nothing.
    release.mouseDown (mouseEvent (release, { 40.0f, 20.0f }));
    release.mouseDrag (mouseEvent (release, { 40.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 1, false));
    release.mouseUp (mouseEvent (release, { 40.0f, 20.0f }, {}));
    EXPECT_NEAR (release.slider.getValue(), 50.0 - 0.78125, 1.0e-9);
}

TEST_F (FooterControlTest, DimsAtZeroOnly)
{
    FooterParameterLumora control;
    control.dimAtZero = true;

    // The dimming threshold lies between 0.01 and 0.02: 0.01 still draws in the dim colour, 0.02
    // in the bright one.
    const struct { double value; bool dim; } cases[] = { { 0.0, true }, { 0.01, true }, { 0.02, false }, { 40.0, false } };

    control.slider.setRange (0.0, 100.0, 0.0);
    for (const auto& c : cases)
    {
        control.slider.setValue (c.value);
        EXPECT_EQ (control.getCurrentTextColour(), c.dim ? control.dimColour : control.brightColour) << c.value;
    }
}

TEST_F (FooterControlTest, ReleaseEditorIsCentredAndTheLabelHidesAfterTheEdit)
{
    juce::Component parent;
    parent.addAndMakeVisible (release);
    release.slider.setValue (12.345);

    release.mouseDoubleClick (mouseEvent (release, { 40.0f, 20.0f }, {}, 2));
    auto* editor = release.valueLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (release.valueLabel.isVisible());
    // The edit text rounds 12.345 to two places.
    EXPECT_EQ (release.valueLabel.getText(), "12.35");
    EXPECT_EQ (editor->getWidth(), 36);
    // 36 px wide and centred on x 40, the middle of the 80 px control.
    EXPECT_EQ (editor->getBounds().getCentreX(), 40);

    typeAndReturn (release.valueLabel, "20");
    EXPECT_DOUBLE_EQ (release.slider.getValue(), 20.0);
    // Committing writes the slider, then the label empties and hides again.
    EXPECT_FALSE (release.valueLabel.isVisible());
    EXPECT_TRUE (release.valueLabel.getText().isEmpty());
    parent.removeChildComponent (&release);
}

TEST_F (FooterControlTest, StereoLinkEditorSitsOverTheValue)
{
    stereoLink.mouseDoubleClick (mouseEvent (stereoLink, { 120.0f, 10.0f }, {}, 2));
    auto* editor = stereoLink.valueLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    const auto font = UiFonts::makeFont ("AlteHaasGroteskRegular_ttf", 11.0f, -0.002f);
    // The editor fits "00.00" plus 2 px, is at least 20 px and never wider than the value label,
    // and is placed at (0, -1) with 2 px more than the font height.
    const auto expectedWidth = juce::jmin (juce::jmax (20, 2 + juce::roundToInt (std::ceil (UiFonts::getStringWidth (font, "00.00")))),
                                           stereoLink.valueLabel.getWidth());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, -1, expectedWidth, 2 + juce::roundToInt (std::ceil (font.getHeight()))));
    // Passing true discards the edit, so the slider keeps its value.
    stereoLink.valueLabel.hideEditor (true);
}

TEST_F (FooterControlTest, NegativeZeroIsDrawnAsZero)
{
    EXPECT_EQ (ValueEditing::withoutNegativeZero ("-0.0"), "0.0");
    EXPECT_EQ (ValueEditing::withoutNegativeZero ("-0.5"), "-0.5");
}
