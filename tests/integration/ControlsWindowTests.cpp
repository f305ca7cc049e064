/*
 * Integration tests that drive the running editor through an EditorSession. They set parameters,
 * click at window coordinates and take screenshots, and wait until the parameter texts or the
 * pixels change. Positions are given in base units and scaled with at(), and litBlueShare measures
 * the lit lights in a screenshot. The fixture skips every test when the session cannot run. Each
 * test starts its own session, asserts that it started and ends by checking close().
 */
#include "EditorSession.h"
#include "PopupPicking.h"
#include "ProductLayout.h"

#include <gtest/gtest.h>

namespace
{
    using PopupPicking::openPopup;
    using PopupPicking::pickPopupItem;

    /** A base-unit position at a UI scale, rounded as the editor rounds. */
    int at (float baseUnits, float scale)   { return juce::roundToInt (baseUnits * scale); }

    bool waitFor (const std::function<bool()>& condition)
    {
        return EditorSession::waitUntil (condition);
    }

    juce::String parameterText (EditorSession& session, const char* name)
    {
        return session.params()[name].text;
    }

    /** Where pictures of the editor go for a person to look at (nothing is written without it). */
    juce::File screenshotFolder()
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SCREENSHOT_DIR", {});
        // An unset variable gives the default File, which keepScreenshot reads as "write nothing".
        return folder.isEmpty() ? juce::File() : juce::File (folder);
    }

    void keepScreenshot (EditorSession& session, const juce::String& name)
    {
        if (auto folder = screenshotFolder(); folder != juce::File())
        {
            // Created on each call so the PNG always has a folder to land in.
            folder.createDirectory();
            session.screenshot (folder.getChildFile (name + ".png"));
        }
    }

    /** The share of the picture's pixels in an area that are the lit lights' blue. */
    float litBlueShare (const juce::Image& picture, juce::Rectangle<int> area)
    {
        // all counts every pixel scanned and lit counts those passing the colour test, so a 10 by
        // 10 area with 3 blue pixels gives 0.03, above the 0.02 the lights test requires.
        int lit = 0, all = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x, ++all)
            {
                const auto c = picture.getPixelAt (x, y);
                lit += (c.getBlue() > 180 && c.getRed() < 90) ? 1 : 0;
            }

        // An empty area returns 0 instead of dividing by zero.
        return all > 0 ? (float) lit / (float) all : 0.0f;
    }
}

class ControlsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }
};

TEST_F (ControlsWindowTest, AModeAndEightTimesOversamplingChosenByClicksReachTheHost)
{
    EditorSession session;
    ASSERT_TRUE (session.start()) << session.transcript();
    // Starting from Clean and 2x means that reading Vibrant and 8x later proves the clicks changed
    // them.
    ASSERT_TRUE (session.set ("Mode", "Clean"));
    ASSERT_TRUE (session.set ("Oversampling", "2x"));
    ASSERT_TRUE (waitFor ([&] { return parameterText (session, "Mode") == "Clean" && parameterText (session, "Oversampling") == "2x"; }));
    const auto chooser = ProductLayout().mainPanel (session.windowArea()).oversamplingChooser;

    // The word "Vibrant" in the mode row, below the gain-reduction lights' lower edge of clicks.
    session.click (393, 273);
    EXPECT_TRUE (waitFor ([&] { return parameterText (session, "Mode") == "Vibrant"; })) << parameterText (session, "Mode");

    // "OS: 2x" opens its pop-up upwards; "8x" is its fourth entry.
    const auto popup = openPopup (session, chooser, { chooser.getX() + 7, chooser.getRight() + 10 }, 6 * 18);
    ASSERT_GT (popup.rows.getLength(), 0) << "no pop-up above the chooser";

    EXPECT_LE (popup.rows.getEnd(), chooser.getY()) << "the pop-up opens upwards";
    // Six equal rows: 108 rows of pixels give an itemHeight of 18, and the pick lands at start +
    // 54 + 9, in the middle of the fourth entry.
    const auto itemHeight = popup.rows.getLength() / 6;
    pickPopupItem (session, popup, popup.rows.getStart() + itemHeight * 3 + itemHeight / 2);

    const auto chosen = waitFor ([&] { return parameterText (session, "Oversampling") == "8x"; });
    EXPECT_TRUE (chosen) << parameterText (session, "Oversampling");
    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (ControlsWindowTest, TheBypassVeilAppearsWithTheHostsBypassAndAClickOnItEndsBypass)
{
    EditorSession session;
    ASSERT_TRUE (session.start()) << session.transcript();

    // A patch of the background beside the unit, away from every control.
    const juce::Rectangle<int> patch (60, 600, 40, 20);
    // Mean perceived brightness over the 40 by 20 patch, which is 800 pixels.
    auto brightness = [&] (const juce::Image& picture)
    {
        float sum = 0.0f;
        for (int y = patch.getY(); y < patch.getBottom(); ++y)
            for (int x = patch.getX(); x < patch.getRight(); ++x)
                sum += picture.getPixelAt (x, y).getPerceivedBrightness();
        return sum / (float) (patch.getWidth() * patch.getHeight());
    };

    // The patch as the drawn editor shows it without the veil.
    ASSERT_LT (session.params()["Global Bypass"].value, 0.5f);
    const auto clear = brightness (session.drawnScreenshot());
    ASSERT_TRUE (session.set ("Global Bypass", "1"));
    // The veil must darken the patch below 80% of the clear reading: a clear value of 0.5 must
    // fall under 0.4.
    EXPECT_TRUE (waitFor ([&] { return brightness (session.screenshot()) < clear * 0.8f; })) << "no veil";
    keepScreenshot (session, "bypass-veil");

    // Inside the patch, so the click hits the veil rather than a control.
    session.click (80, 610);
    EXPECT_TRUE (waitFor ([&] { return session.params()["Global Bypass"].value < 0.5f; })) << "bypass stayed on";
    EXPECT_TRUE (waitFor ([&] { return brightness (session.screenshot()) > clear * 0.95f; })) << "the veil stayed";
    keepScreenshot (session, "bypass-off");
    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (ControlsWindowTest, LightsAndDisplayMoveWithALoudSignalAtEveryScaleAndEachPopupOpens)
{
    struct Case { float scale; const char* name; juce::Rectangle<int> MainPanelLayout::* chooser; };
    const Case cases[] {
        { 0.6f, "oversampling", &MainPanelLayout::oversamplingChooser },
        { 1.0f, "uiScale", &MainPanelLayout::uiScaleChooser },
        { 2.0f, "dither", &MainPanelLayout::ditherChooser },
    };
    const ProductLayout layout;

    for (const auto& c : cases)
    {
        EditorSession session;
        // Written before start so the editor opens at this scale.
        session.writeSetting ("pluginSizeScaler", juce::String (c.scale));
        ASSERT_TRUE (session.start()) << session.transcript();

        // A screen too small for the scale asked for gets the largest that fits.
        const auto s = (float) session.windowArea().getWidth() / 810.0f;
        EXPECT_LE (s, c.scale + 0.01f);
        // Loud input in Hot mode drives the gain reduction that lights the meter.
        ASSERT_TRUE (session.set ("Input Gain (dB)", "14"));
        ASSERT_TRUE (session.set ("Mode", "Hot"));

        // At a scale of 2 the lights area is x 296, y 446, 534 wide and 65 high.
        const juce::Rectangle<int> lights (at (148.0f, s), at (223.0f, s), at (267.0f, s), at (32.5f, s));
        const juce::Rectangle<int> display (at (556.5f, s), at (179.75f, s), at (116.25f, s), at (106.25f, s));

        juce::Image first, second;
        EXPECT_TRUE (waitFor ([&] { first = session.screenshot(); return litBlueShare (first, lights) > 0.02f; }))
            << "no lights at " << s;
        keepScreenshot (session, "playing-" + juce::String (s, 1));
        // The later wait needs a share different from this one, so an unchanging picture fails.
        const auto lightsShown = litBlueShare (first, lights);

        // Programme material moves the reduction, so the lights and the display change between pictures.
        EXPECT_TRUE (waitFor ([&]
        {
            second = session.screenshot();
            return litBlueShare (second, lights) != lightsShown;
        })) << "lights frozen at " << s;

        bool displayMoved = false;
        waitFor ([&]
        {
            const auto third = session.screenshot();
            // Compares every second pixel in each direction against the first picture and stops at
            // the first difference.
            for (int y = display.getY(); y < display.getBottom() && ! displayMoved; y += 2)
                for (int x = display.getX(); x < display.getRight() && ! displayMoved; x += 2)
                    displayMoved = third.getPixelAt (x, y) != first.getPixelAt (x, y);
            return displayMoved;
        });
        // The wait's own result is ignored and displayMoved carries the outcome.
        EXPECT_TRUE (displayMoved) << "display frozen at " << s;

        // The pop-up's column is scanned from the chooser's left to a little past its right.
        const auto chooser = layout.mainPanel (session.windowArea()).*(c.chooser);
        const auto popup = openPopup (session, chooser, { chooser.getX(), chooser.getRight() + at (20.0f, s) },
                                      at (4 * 12.0f, s));
        EXPECT_GT (popup.rows.getLength(), 0) << c.name << " pop-up not shown at " << s;
        keepScreenshot (session, juce::String ("popup-") + c.name + "-" + juce::String (s, 1));
        // Escape dismisses the pop-up before the session is closed.
        session.key ("Escape");

        EXPECT_TRUE (session.close()) << session.transcript();
    }
}
