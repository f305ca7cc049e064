/*
 * Checks the text-and-icon buttons by painting each one and reading the pixels back. It covers how
 * drawIconCentred sizes and places an icon, which colours a toggle paints in each state, and where
 * a preset arrow's image lands. It also checks which icon buttons latch on a click, and what each
 * button reports to a tooltip hook on mouse enter and exit. The helpers build solid images, draw a
 * single icon onto a 60 by 60 transparent canvas, and search a picture for a colour.
 */
#include "ComponentTestSupport.h"
#include "controls/TextAndIconButtons.h"

using testing_support::paintedBounds;
using testing_support::snapshot;

namespace
{
    juce::Image opaqueImage (int w, int h, juce::Colour colour = juce::Colours::red)
    {
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // The canvas starts fully transparent, so every pixel paintedBounds finds came from the icon;
    // every expected rectangle below has to fit inside 60 by 60.
    juce::Image drawnIcon (const juce::Image& icon, float iconScale, juce::Rectangle<float> bounds)
    {
        juce::Image canvas (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (canvas);
        drawIconCentred (g, icon, iconScale, bounds);
        return canvas;
    }

    /** Whether a colour close to the given one is painted anywhere. */
    bool shows (const juce::Image& picture, juce::Colour colour)
    {
        // A pixel counts only when it is nearly opaque (alpha over 200) and each channel is within
        // 11 of the target, so antialiased edges and blends of two colours do not match.
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto p = picture.getPixelAt (x, y);
                if (p.getAlpha() > 200 && std::abs (p.getRed() - colour.getRed()) < 12
                    && std::abs (p.getGreen() - colour.getGreen()) < 12 && std::abs (p.getBlue() - colour.getBlue()) < 12)
                    return true;
            }

        return false;
    }
}

class TextAndIconButtonTest : public MessageLoopTest {};

TEST_F (TextAndIconButtonTest, IconsAreCentredAtAQuarterOfTheirPixels)
{
    // A 96 px image at scale 1 draws 96 / 4 × 1 = 24 px square, centred in 40 by 30: x = (40 - 24)
    // / 2 = 8 and y = (30 - 24) / 2 = 3.
    EXPECT_EQ (paintedBounds (drawnIcon (opaqueImage (96, 96), 1.0f, { 0, 0, 40, 30 })), juce::Rectangle<int> (8, 3, 24, 24));
    EXPECT_EQ (paintedBounds (drawnIcon (opaqueImage (96, 96), 2.0f, { 5, 5, 50, 50 })), juce::Rectangle<int> (6, 6, 48, 48));
    // 44 / 4 × 0.6 = 6.6 px, centred on 10.5 inside the half-pixel-offset box, spans 7.2 to 13.8,
    // so pixels 7 through 13 are touched.
    EXPECT_EQ (paintedBounds (drawnIcon (opaqueImage (44, 44), 0.6f, { 0.5f, 0.5f, 20, 20 })), juce::Rectangle<int> (7, 7, 7, 7));

    // Zero scale, zero width and a null image each draw nothing at all.
    EXPECT_TRUE (paintedBounds (drawnIcon (opaqueImage (96, 96), 0.0f, { 0, 0, 40, 30 })).isEmpty());
    EXPECT_TRUE (paintedBounds (drawnIcon (opaqueImage (96, 96), 1.0f, { 0, 0, 0, 30 })).isEmpty());
    EXPECT_TRUE (paintedBounds (drawnIcon ({}, 1.0f, { 0, 0, 40, 30 })).isEmpty());
}

TEST_F (TextAndIconButtonTest, ToggleTextShowsItsState)
{
    ToggleButton toggle;
    toggle.setButtonText ("Slow Lights");
    toggle.showStateText = true;
    toggle.onColour = juce::Colour (0, 200, 0);
    toggle.offColour = juce::Colour (200, 0, 0);
    toggle.setBounds (0, 0, 200, 20);

    // The name is always in the on-colour; the state word follows the state.
    auto off = snapshot (toggle);
    EXPECT_TRUE (shows (off, toggle.onColour));
    EXPECT_TRUE (shows (off, toggle.offColour));

    // triggerClick is delivered through the message loop, so the state is polled rather than read
    // straight away.
    toggle.triggerClick();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return toggle.getToggleState(); }));
    EXPECT_FALSE (shows (snapshot (toggle), toggle.offColour));

    // The text area starts below the offset and never has a negative height.
    ToggleButton plain;
    plain.setButtonText ("MATCH GAIN");
    plain.setBounds (0, 0, 120, 20);
    plain.textTopOffset = 3.6f;
    EXPECT_GE (paintedBounds (snapshot (plain)).getY(), 4);
    plain.textTopOffset = 30.0f;
    // An offset of 30 is more than the 20 px height; the text area is clamped to empty and nothing
    // is painted.
    EXPECT_TRUE (paintedBounds (snapshot (plain)).isEmpty());
}

TEST_F (TextAndIconButtonTest, OneToOneDrawsTopCentredInItsStateColour)
{
    OneToOneToggleButton link;
    link.onColour = juce::Colours::white;
    link.offColour = juce::Colour (142, 142, 142);
    link.setBounds (0, 0, 73, 38);
    link.textTopOffset = 20.0f;
    link.setScale (1.0f);

    // With a 20 px offset in a 38 px high button, the text starts between rows 20 and 26 and is
    // centred near x = 73 / 2 = 36.5.
    const auto area = paintedBounds (snapshot (link));
    EXPECT_GE (area.getY(), 20);
    EXPECT_LE (area.getY(), 26);
    EXPECT_NEAR (area.getCentreX(), 36, 2);
    EXPECT_FALSE (shows (snapshot (link), juce::Colours::white));

    link.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (shows (snapshot (link), juce::Colours::white));
}

TEST_F (TextAndIconButtonTest, PresetArrowImageAtItsFixedSizeOrFillingTheButton)
{
    PresetNavButton arrow ("<");
    arrow.image = opaqueImage (30, 20);
    arrow.setBounds (0, 0, 25, 16);
    arrow.fixedImageWidth = 15;
    arrow.fixedImageHeight = 10;
    // The fixed 15 by 10 size is centred in 25 by 16: (25 - 15) / 2 = 5 and (16 - 10) / 2 = 3.
    EXPECT_EQ (paintedBounds (snapshot (arrow)), juce::Rectangle<int> (5, 3, 15, 10));

    arrow.fixedImageWidth = 0;
    EXPECT_EQ (paintedBounds (snapshot (arrow)), juce::Rectangle<int> (0, 0, 25, 16));

    arrow.image = {};
    // Even with no image the button still paints something in white.
    EXPECT_TRUE (shows (snapshot (arrow), juce::Colours::white));
}

TEST_F (TextAndIconButtonTest, PushAndToggleIconButtons)
{
    UnitColorSwitchIconButton menuIcon;
    BypassIconButton bypass;
    bypass.offImage = opaqueImage (48, 48, juce::Colours::blue);
    bypass.onImage = opaqueImage (48, 48, juce::Colours::red);
    bypass.setBounds (0, 0, 12, 12);

    int menuClicks = 0;
    menuIcon.onClick = [&] { ++menuClicks; };
    menuIcon.triggerClick();
    bypass.triggerClick();
    testing_support::pumpUntil ([&] { return menuClicks == 1 && bypass.getToggleState(); });

    EXPECT_EQ (menuClicks, 1);
    // The menu icon fires onClick but does not latch, while bypass toggles on and then draws its
    // on image (red) in place of its off image (blue).
    EXPECT_FALSE (menuIcon.getToggleState());
    EXPECT_TRUE (bypass.getToggleState());
    EXPECT_TRUE (shows (snapshot (bypass), juce::Colours::red));
    EXPECT_FALSE (shows (snapshot (bypass), juce::Colours::blue));
}

TEST_F (TextAndIconButtonTest, ButtonsReportTooltipsWhenHooked)
{
    juce::StringArray calls;
    // Each call is recorded as show flag, id and mode run together, so entering the toggle gives
    // "1matchGain1".
    auto hook = [&] (bool show, const juce::String& id, int mode) { calls.add (juce::String ((int) show) + id + juce::String (mode)); };

    ToggleButton toggle;
    TooltipsToggleButton tooltips;
    UnitColorSwitchIconButton menuIcon;
    toggle.tooltipId = "matchGain";
    tooltips.tooltipId = "tooltips";
    menuIcon.tooltipId = "presetMenuIcon";

    // Entering before onTooltip is set must record nothing; the expected list starts with the
    // hooked calls only.
    toggle.mouseEnter (testing_support::mouseEventAt (toggle, {}));   // no hook yet
    toggle.onTooltip = tooltips.onTooltip = menuIcon.onTooltip = hook;

    for (juce::Component* c : { (juce::Component*) &toggle, (juce::Component*) &tooltips, (juce::Component*) &menuIcon })
    {
        c->mouseEnter (testing_support::mouseEventAt (*c, {}));
        c->mouseExit (testing_support::mouseEventAt (*c, {}));
    }

    // Entering reports show 1 with mode 1 and exiting reports show 0 with mode 2, in order for
    // each button.
    EXPECT_EQ (calls, juce::StringArray ({ "1matchGain1", "0matchGain2", "1tooltips1", "0tooltips2",
                                           "1presetMenuIcon1", "0presetMenuIcon2" }));
}
