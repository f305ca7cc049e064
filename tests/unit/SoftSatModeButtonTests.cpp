/*
 * Tests SoftSatModeButton through a fixture that gives it 40 by 40 bounds and two solid 8 by 8
 * images, red for on and blue for off. Drawing is checked by sampling snapshot pixels. Clicking is
 * checked by calling the mouse handlers directly with built events. The clickable area is checked
 * by hitTest after the four insets are set.
 */
#include "ControlTestSupport.h"
#include "TestEnvironment.h"
#include "controls/SoftSatModeButton.h"

using namespace control_testing;

class SoftSatModeButtonTest : public MessageLoopTest
{
protected:
    SoftSatModeButtonTest()
    {
        button.setBounds (0, 0, 40, 40);
        button.setVisible (true);
        button.onImage = solid (juce::Colours::red);
        button.offImage = solid (juce::Colours::blue);
    }

    // Fills a transparent-initialised ARGB image with one colour, so any sampled pixel of a
    // snapshot tells which image was drawn.
    static juce::Image solid (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    SoftSatModeButton button { "B" };
    juce::Component& asComponent = button; // JUCE calls the mouse handlers through the component
};

TEST_F (SoftSatModeButtonTest, DrawsTheImageOfItsStateAndForcedOffLooksOff)
{
    // A new button starts untoggled and draws its off image.
    EXPECT_EQ (snapshot (button).getPixelAt (20, 20), juce::Colours::blue);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (snapshot (button).getPixelAt (20, 20), juce::Colours::red);
    EXPECT_EQ (snapshot (button).getPixelAt (37, 37), juce::Colours::red); // stretched over the bounds

    // forcedOff changes only what is drawn: the toggle state stays true, as the next check shows.
    button.forcedOff = true;
    EXPECT_EQ (snapshot (button).getPixelAt (20, 20), juce::Colours::blue);
    EXPECT_TRUE (button.getToggleState());

    // Without images and text nothing is drawn.
    SoftSatModeButton arrow { "" };
    arrow.setBounds (0, 0, 40, 40);
    const auto image = snapshot (arrow);
    // Sampling every third pixel in each direction still covers the whole 40 by 40 area; every
    // sample must be fully transparent.
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 40; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (SoftSatModeButtonTest, CtrlClickCallsBackInsteadOfClicking)
{
    int clicks = 0, ctrlClicks = 0;
    button.onClick = [&] { ++clicks; };
    button.onCtrlClick = [&] { ++ctrlClicks; };
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> inside { 20.0f, 20.0f }, outside { 90.0f, 20.0f };

    // The press carries Ctrl and the left button; the release drops the mouse buttons but keeps
    // Ctrl, as a real release event does.
    asComponent.mouseDown (mouseEvent (button, inside, ctrl, 1, false, inside));
    asComponent.mouseUp (mouseEvent (button, inside, ctrl.withoutMouseButtons(), 1, false, inside));
    EXPECT_EQ (ctrlClicks, 1);
    EXPECT_EQ (clicks, 0);

    // A Ctrl-press dragged out and released outside is an ordinary release: no click.
    asComponent.mouseDown (mouseEvent (button, inside, ctrl, 1, false, inside));
    // The pointer moves to x 90, outside the 40-pixel-wide bounds, before the release, so neither
    // callback may fire.
    asComponent.mouseDrag (mouseEvent (button, outside, ctrl, 1, true, inside));
    asComponent.mouseUp (mouseEvent (button, outside, ctrl.withoutMouseButtons(), 1, true, inside));
    EXPECT_EQ (ctrlClicks, 1);
    EXPECT_EQ (clicks, 0);

    // A plain click clicks.
    asComponent.mouseDown (mouseEvent (button, inside, juce::ModifierKeys::leftButtonModifier, 1, false, inside));
    // The release carries no modifiers at all, which still counts as a plain click.
    asComponent.mouseUp (mouseEvent (button, inside, {}, 1, false, inside));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (ctrlClicks, 1);
}

TEST_F (SoftSatModeButtonTest, InsetsLimitTheClickableArea)
{
    // With no insets set, even the corner (0, 0) is clickable.
    EXPECT_TRUE (button.hitTest (0, 0));

    button.hitInsetTop = 14;
    button.hitInsetLeft = button.hitInsetBottom = button.hitInsetRight = 6;

    // With 40 by 40 bounds, top inset 14 and the others 6, clickable points run from x 6 to 33 and
    // y 14 to 33. So (6, 14) and (33, 33) are the inner corners, and (34, 20) and (20, 34) lie one
    // pixel outside.
    const struct { int x, y; bool hit; } cases[] =
    {
        { 3, 20, false }, { 20, 10, false }, { 6, 14, true }, { 33, 33, true }, { 34, 20, false }, { 20, 34, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (button.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;
}
