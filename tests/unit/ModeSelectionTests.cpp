/*
 * Exercises a ModeSelectionComponent built on the test processor's parameter state: layout,
 * clicks, host-driven changes, hit testing and tooltips. The fixture sets the host's modeChoice to
 * 0 and counts onModeChanged calls. Each test calls giveArt and then layOut, because button bounds
 * depend on both the art and the scale. Clicks and host writes settle asynchronously, so the
 * checks first pump the message loop until the selector or the host value reaches the expected
 * mode.
 */
#include "ComponentTestSupport.h"
#include "controls/ModeSelectionComponent.h"

using testing_support::snapshot;

using testing_support::hostValue;
using testing_support::setHostValue;

class ModeSelectionTest : public ProcessorComponentTest
{
protected:
    void SetUp() override
    {
        setHostValue (*processor, "modeChoice", 0.0f);
        selector = std::make_unique<ModeSelectionComponent> (processor->apvts);
        selector->onModeChanged = [this] { ++modeChanges; };
    }

    void TearDown() override
    {
        // Released before the base fixture's teardown, since it was built from processor->apvts.
        selector.reset();
        ProcessorComponentTest::TearDown();
    }

    /** The panel's art: a 20 x 23 left arrow and 250 x 158 mode names, engaged art white and
        disengaged art dark, so a snapshot tells which name is lit. */
    void giveArt()
    {
        const juce::Image arrow (juce::Image::ARGB, 20, 23, true);
        juce::Image on (juce::Image::ARGB, 250, 158, false), off (juce::Image::ARGB, 250, 158, false);
        on.clear (on.getBounds(), juce::Colours::white);
        off.clear (off.getBounds(), juce::Colour (20, 20, 20));
        // Both arrows share one transparent image; after them come an on image and an off image
        // for each of the six modes.
        selector->setModeImages (arrow, arrow, on, off, on, off, on, off, on, off, on, off, on, off);
    }

    void layOut (float scale, int offsetY)
    {
        selector->scale = scale;
        selector->artOffsetY = offsetY;
        selector->setBounds (0, offsetY, juce::roundToInt (810 * scale), juce::roundToInt (68 * scale));
        // setBounds only triggers resized when the size changes, so it is called again to lay out
        // a changed scale or offset.
        selector->resized();
    }

    void waitForMode (int mode)
    {
        testing_support::pumpUntil ([&] { return juce::roundToInt (hostValue (*processor, "modeChoice")) == mode; });
    }

    std::unique_ptr<ModeSelectionComponent> selector;
    int modeChanges = 0;
};

TEST_F (ModeSelectionTest, ButtonsLieOverTheArtWithMargins)
{
    giveArt();
    layOut (1.0f, 254);

    // These are the art positions minus the offset 254, so mode button 0 starts 3 pixels above the
    // component.
    EXPECT_EQ (selector->leftArrowButton.getBounds(), juce::Rectangle<int> (197, 268 - 254, 15, 14));
    EXPECT_EQ (selector->modeButtons[0].getBounds(), juce::Rectangle<int> (208, 251 - 254, 64, 46));

    // Without art every button takes 40 x 20 base units (plus its margins).
    auto bare = std::make_unique<ModeSelectionComponent> (processor->apvts);
    bare->scale = 2.0f;
    bare->resized();
    EXPECT_EQ (bare->rightArrowButton.getBounds(), juce::Rectangle<int> (1076 - 10, 544 - 8, 80 + 20, 40 + 16));
}

TEST_F (ModeSelectionTest, ClicksSelectModesAndArrowsWrap)
{
    giveArt();
    layOut (1.0f, 254);

    struct Case { int start; juce::Button* button; int expected; };
    // The cases wrap both ways, take one plain step, pick a mode directly, and click the mode
    // already selected, which still counts as exactly one change.
    const Case cases[] {
        { 5, &selector->rightArrowButton, 0 },
        { 0, &selector->leftArrowButton, 5 },
        { 2, &selector->rightArrowButton, 3 },
        { 0, &selector->modeButtons[2], 2 },
        { 2, &selector->modeButtons[2], 2 },
    };

    for (const auto& c : cases)
    {
        setHostValue (*processor, "modeChoice", (float) c.start);
        testing_support::pumpUntil ([&] { return selector->getSelectedMode() == c.start; });
        // Cleared once the start mode has reached the selector, so only the click is counted.
        modeChanges = 0;

        c.button->triggerClick();
        testing_support::pumpUntil ([&] { return modeChanges > 0; });
        waitForMode (c.expected);

        EXPECT_EQ (modeChanges, 1);
        EXPECT_EQ (selector->getSelectedMode(), c.expected);
        EXPECT_EQ (juce::roundToInt (hostValue (*processor, "modeChoice")), c.expected);
    }
}

TEST_F (ModeSelectionTest, HostChangesLightTheArtWithoutReportingAChange)
{
    giveArt();
    layOut (1.0f, 254);

    setHostValue (*processor, "modeChoice", 4.0f);
    testing_support::pumpUntil ([&] { return selector->getSelectedMode() == 4; });
    EXPECT_EQ (modeChanges, 0);

    // Name k is drawn at (art x / 4, 254 / 4 - offset); only Hot's is lit.
    const auto picture = snapshot (*selector);
    const int nameX[] { 209, 260, 310, 358, 421, 460 };

    // The white art has brightness 1 and the (20, 20, 20) art about 0.08, so 0.5 separates lit
    // names from unlit ones.
    for (int mode = 0; mode < ModeSelectionComponent::numModes; ++mode)
        EXPECT_EQ (picture.getPixelAt (nameX[mode] + 5, 10).getBrightness() > 0.5f, mode == 4) << "mode " << mode;
}

TEST_F (ModeSelectionTest, PointsBesideTheButtonsFallThrough)
{
    giveArt();
    layOut (1.0f, 254);

    const auto area = selector->getHitArea();
    EXPECT_EQ (area.getX(), 197);
    // x 197 is the left arrow's left edge. Points at 196, on the plain art at 100 and 600, and on
    // the area's bottom row all miss, so clicks there go to whatever lies beneath.
    EXPECT_TRUE (selector->hitTest (area.getX(), 20));
    EXPECT_FALSE (selector->hitTest (area.getX() - 1, 20));
    EXPECT_FALSE (selector->hitTest (100, 20));
    EXPECT_FALSE (selector->hitTest (600, 20));
    EXPECT_FALSE (selector->hitTest (300, area.getBottom()));
}

TEST_F (ModeSelectionTest, ModeButtonsReportTheirOwnTooltips)
{
    juce::StringArray calls;
    selector->onTooltip = [&] (bool show, const juce::String& id, int mode) { calls.add (juce::String ((int) show) + id + juce::String (mode)); };
    giveArt();
    layOut (1.0f, 254);

    selector->modeButtons[3].mouseEnter (testing_support::mouseEventAt (selector->modeButtons[3], { 2, 2 }));
    selector->modeButtons[3].mouseExit (testing_support::mouseEventAt (selector->modeButtons[3], { 2, 2 }));
    selector->leftArrowButton.mouseEnter (testing_support::mouseEventAt (selector->leftArrowButton, { 2, 2 }));
    selector->mouseEnter (testing_support::mouseEventAt (*selector, { 2, 2 }));

    // Each entry joins the show flag, the id and the mode. Button 3 shows and then hides, the left
    // arrow reports nothing, and the panel itself shows under its own id.
    EXPECT_EQ (calls, juce::StringArray ({ "1mode_31", "0mode_32", "1modeSelection1" }));
}
