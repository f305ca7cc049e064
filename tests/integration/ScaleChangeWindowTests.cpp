#include "EditorSession.h"
#include "PopupPicking.h"
#include "ProductLayout.h"
#include "controls/UiScale.h"
#include "panels/AssistantComponent.h"

#include <gtest/gtest.h>

namespace
{
    float scaleOf (EditorSession& session)    { return (float) session.windowArea().getWidth() / (float) UiScale::baseWidth; }
}

struct ScaleChange
{
    const char* from;
    float to;
    const char* name;
};

void PrintTo (const ScaleChange& change, std::ostream* os)    { *os << change.from << " to " << change.to; }

/** A session whose scale is changed through the UI scale chooser, as a person changes it. */
class ScaleChangeSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }

    /** Picks the scale in the chooser's pop-up, as a person does, and waits until the window has
        taken the new size and the editor has drawn itself in it. */
    ::testing::AssertionResult chooseScale (float scale)
    {
        const auto s = scaleOf (session);
        const auto chooser = panel().uiScaleChooser;
        const auto popup = PopupPicking::openPopup (session, chooser,
                                                    { chooser.getX(), chooser.getRight() + juce::roundToInt (20.0f * s) },
                                                    juce::roundToInt (4 * 12.0f * s));
        if (popup.rows.isEmpty())
            return ::testing::AssertionFailure() << "the scale chooser's pop-up never showed";

        const auto itemHeight = popup.rows.getLength() / UiScale::numSteps;
        PopupPicking::pickPopupItem (session, popup, popup.rows.getStart() + itemHeight * UiScale::nearestStepIndex (scale) + itemHeight / 2);

        const auto size = UiScale::windowBounds (scale);
        if (! EditorSession::waitUntil ([&] { return session.refreshGeometry() && session.windowArea().getWidth() == size.getWidth()
                                                         && session.windowArea().getHeight() == size.getHeight(); }))
            return ::testing::AssertionFailure() << "the window never took the size of " << scale << ": " << session.windowArea().toString();

        // The choice is stored a moment later, as a person waits before the next click.
        if (! EditorSession::waitUntil ([&] { return session.readSetting ("pluginSizeScaler") == juce::String (scale, 1); }))
            return ::testing::AssertionFailure() << "the scale " << scale << " was never stored";

        mainPanelBrightness = EditorSession::averageBrightness (session.drawnScreenshot());
        return ::testing::AssertionSuccess();
    }

    MainPanelLayout panel() const    { return layout.mainPanel (session.windowArea()); }

    bool sheetShown()    { return EditorSession::averageBrightness (session.screenshot()) < mainPanelBrightness * 0.5f; }
    bool sheetHidden()   { return EditorSession::averageBrightness (session.screenshot()) > mainPanelBrightness * 0.75f; }

    ProductLayout layout;
    EditorSession session;
    float mainPanelBrightness = -1.0f;
};

/** Starts at one scale, chooses another, then clicks the gear once. */
class ScaleChangeWindowTest : public ScaleChangeSession,
                              public ::testing::WithParamInterface<ScaleChange> {};

class ScaleChangeControlsWindowTest : public ScaleChangeSession {};

TEST_P (ScaleChangeWindowTest, OneClickOnTheGearOpensTheSettingsSheet)
{
    session.writeSetting ("pluginSizeScaler", GetParam().from);
    ASSERT_TRUE (session.start()) << session.transcript();
    ASSERT_TRUE (chooseScale (GetParam().to)) << session.transcript();

    const auto gear = panel().settingsButton.getCentre();
    session.heldClick (gear.x, gear.y);
    EXPECT_TRUE (EditorSession::waitUntil ([&] { return sheetShown(); })) << "one click on the gear did not open the settings sheet";
    EditorSession::keepPicture (session.screenshot(), juce::String ("gear-after-scale-") + GetParam().name);

    EXPECT_TRUE (session.close()) << session.transcript();
}

INSTANTIATE_TEST_SUITE_P (Changes, ScaleChangeWindowTest,
                          ::testing::Values (ScaleChange { "1.0", 1.2f, "OneToOnePointTwo" },
                                             ScaleChange { "1.2", 0.8f, "OnePointTwoToPointEight" },
                                             ScaleChange { "0.6", 1.4f, "PointSixToOnePointFour" },
                                             ScaleChange { "1.4", 0.6f, "OnePointFourToPointSix" }),
                          [] (const auto& change) { return std::string (change.param.name); });

/** Each control is the first one clicked after a change of scale; the scale goes back and forth
    between 0.8 and 1.2, and each change is itself one click on the scale chooser. */
TEST_F (ScaleChangeControlsWindowTest, EachTopRowAndFooterControlActsOnOneClickAfterAScaleChange)
{
    session.writeSetting ("pluginSizeScaler", "1.0");
    ASSERT_TRUE (session.start()) << session.transcript();

    // Back and forth between 0.8 and 1.2.
    auto nextScale = 0.8f;
    const auto changeScale = [&]
    {
        const auto changed = chooseScale (nextScale);
        nextScale = nextScale < 1.0f ? 1.2f : 0.8f;
        return changed;
    };
    const auto heldClick = [&] (juce::Point<int> p) { session.heldClick (p.x, p.y); };
    const auto clickAfterScaleChange = [&] (juce::Rectangle<int> MainPanelLayout::* control)
    {
        const auto changed = changeScale();
        heldClick ((panel().*control).getCentre());
        return changed;
    };
    const auto parameterOn = [&] (const char* name) { return session.params()[name].value > 0.5f; };

    // The tooltips toggle is stored at once.
    ASSERT_TRUE (clickAfterScaleChange (&MainPanelLayout::tooltipsToggle)) << session.transcript();
    EXPECT_TRUE (EditorSession::waitUntil ([&] { return session.readSetting ("tooltipsEnabled") == "false"; })) << "tooltips toggle";

    // The bypass reaches the host; the veil then takes a click anywhere and ends it.
    ASSERT_TRUE (clickAfterScaleChange (&MainPanelLayout::bypassButton)) << session.transcript();
    EXPECT_TRUE (EditorSession::waitUntil ([&] { return parameterOn ("Global Bypass"); })) << "bypass";
    const auto veil = panel().hotSpots[MainPanelLayout::limiter].getCentre();
    session.click (veil.x, veil.y);
    ASSERT_TRUE (EditorSession::waitUntil ([&] { return ! parameterOn ("Global Bypass"); })) << "the veil kept the bypass";

    // The A/B switch makes the other slot's letter the bold one.
    {
        ASSERT_TRUE (changeScale()) << session.transcript();
        const auto l = panel();
        const auto letters = l.abLabelA.getUnion (l.abLabelB);
        const auto before = session.screenshot().getClippedImage (letters).createCopy();
        heldClick (l.hotSpots[MainPanelLayout::abSwitch].getCentre());
        EXPECT_TRUE (EditorSession::waitUntil ([&]
        {
            const auto now = session.screenshot().getClippedImage (letters);
            return now.isValid() && ! EditorSession::samePixels (now, before);
        })) << "A/B switch";
    }

    // "Suggest A Start" opens its sheet; its exit button closes it.
    ASSERT_TRUE (changeScale()) << session.transcript();
    heldClick (panel().hotSpots[MainPanelLayout::suggestAStart].getCentre());
    EXPECT_TRUE (EditorSession::waitUntil ([&] { return sheetShown(); })) << "Suggest A Start";
    const auto exit = layout.assistantPanel (session.windowArea())->exitButton.getBounds().getCentre();
    session.click (exit.x, exit.y);
    ASSERT_TRUE (EditorSession::waitUntil ([&] { return sheetHidden(); })) << "the Suggest A Start sheet stayed";

    // The footer's toggles reach the host.
    const auto truePeakAware = parameterOn ("True Peak Aware");
    ASSERT_TRUE (clickAfterScaleChange (&MainPanelLayout::matchGainToggle)) << session.transcript();
    EXPECT_TRUE (EditorSession::waitUntil ([&] { return parameterOn ("Match Gain"); })) << "match gain";
    ASSERT_TRUE (clickAfterScaleChange (&MainPanelLayout::truePeakAwareToggle)) << session.transcript();
    EXPECT_TRUE (EditorSession::waitUntil ([&] { return parameterOn ("True Peak Aware") != truePeakAware; })) << "true peak aware";

    // The preset menu opens the preset window.
    ASSERT_TRUE (clickAfterScaleChange (&MainPanelLayout::presetMenuButton)) << session.transcript();
    EXPECT_TRUE (session.findWindow ("Preset Manager", EditorSession::stateTimeoutMs).isNotEmpty()) << "preset menu";

    EXPECT_TRUE (session.close()) << session.transcript();
}
