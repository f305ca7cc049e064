#include "EditorSession.h"
#include "ProductLayout.h"

#include <gtest/gtest.h>

// The controls in the built plug-in's real window, driven with the pointer and keyboard; the values
// are read back from the host's side.

namespace
{
    /** The parameter of a host name, or an empty one. */
    EditorSession::Parameter parameterNamed (EditorSession& session, const juce::String& name)
    {
        auto all = session.params();
        const auto found = all.find (name);
        return found != all.end() ? found->second : EditorSession::Parameter {};
    }

    /** Where pictures of the window go: $VANTREL_SCREENSHOT_DIR when set, else the session's home. */
    juce::File screenshotFile (EditorSession& session, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SCREENSHOT_DIR", {});
        return (folder.isNotEmpty() ? juce::File (folder) : session.home()).getChildFile (name + ".png");
    }

    /** Starts the session at a scale and waits until the editor has drawn itself. */
    ::testing::AssertionResult startAndWaitUntilDrawn (EditorSession& session, const juce::String& scale)
    {
        session.writeSetting ("pluginSizeScaler", scale);

        if (! session.start())
            return ::testing::AssertionFailure() << "the host did not start or the editor never drew itself: " << session.transcript();

        return ::testing::AssertionSuccess();
    }

    int countDifferingPixels (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;
        for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return differing;
    }

    /** What the screen shows in an area of the window, or an invalid image. */
    juce::Image pictureOf (EditorSession& session, juce::Rectangle<int> area)
    {
        const auto shot = session.screenshot();
        return shot.isValid() ? shot.getClippedImage (area).createCopy() : juce::Image();
    }

    int countBrightPixels (const juce::Image& image)
    {
        int bright = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                bright += image.getPixelAt (x, y).getPerceivedBrightness() > 0.8f ? 1 : 0;
        return bright;
    }

    /** The value box's picture once the box shows in the area (its white name and value) and has
        stopped changing; invalid if it never does. */
    juce::Image settledValueBox (EditorSession& session, juce::Rectangle<int> box)
    {
        juce::Image previous, now;

        if (EditorSession::waitUntil ([&]
            {
                previous = std::exchange (now, pictureOf (session, box));
                return now.isValid() && previous.isValid() && countBrightPixels (now) > 50 && countDifferingPixels (now, previous) == 0;
            }))
            return now;

        return {};
    }

    /** Waits until typed keys reach the open value editor: the keyboard focus has come back from
        the host's window, which the window manager focuses for each click, into the plug-in's.
        (A click into the box would not help: it commits the open editor.) */
    ::testing::AssertionResult focusValueEditor (EditorSession& session)
    {
        if (! session.waitForEditorFocus())
            return ::testing::AssertionFailure() << "the value editor has no keyboard focus: " << session.transcript();

        // The whole text is replaced, as a person makes sure of: on a busy machine the double-click's
        // last release can reach the opened editor and put the caret where it lies.
        session.key ("ctrl+a");
        return ::testing::AssertionSuccess();
    }

    /** Double-clicks a value box once it stands still, and waits until the box shows its editor
        (which opens with its text selected) and the editor has the keyboard. */
    ::testing::AssertionResult openValueEditor (EditorSession& session, juce::Rectangle<int> box)
    {
        const auto closed = settledValueBox (session, box);

        if (! closed.isValid())
            return ::testing::AssertionFailure() << "the value box does not show at " << box.toString() << ": "
                                                 << session.transcript();

        session.doubleClick (box.getCentreX(), box.getCentreY());

        if (EditorSession::waitUntil ([&] { const auto shown = pictureOf (session, box); return shown.isValid() && countDifferingPixels (shown, closed) > 100; }))
            return focusValueEditor (session);

        return ::testing::AssertionFailure() << "the value editor did not open: " << session.transcript();
    }

    /** Waits until the host reads a parameter's text (a busy machine can keep the editor's typed
        keys waiting for seconds). */
    ::testing::AssertionResult hostReads (EditorSession& session, const juce::String& name, const juce::String& text)
    {
        juce::String last;

        if (EditorSession::waitUntil ([&] { return (last = parameterNamed (session, name).text) == text; }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << name << " reads \"" << last << "\", not \"" << text << "\"\n"
                                             << session.transcript();
    }

    /** The centre of a knob's body inside the knob (its art's margin and radius), at scale 1. */
    const juce::Point<int> knobBodyCentre { 24 + 31, 18 + 31 };

    /** Waits until the host's parameter is within the tolerance of the value. */
    ::testing::AssertionResult hostReaches (EditorSession& session, const juce::String& name, float value, float tolerance)
    {
        if (session.waitForParameter (name, [&] (auto& p) { return std::abs (p.value - value) <= tolerance; }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << name << " is " << parameterNamed (session, name).value << ", not "
                                             << value << "\n" << session.transcript();
    }
}

class ValueControlsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }

    /** The main panel's layout at scale 1, where these tests run. */
    const ProductLayout layout;
    const MainPanelLayout panel = layout.mainPanel ({ 0, 0, 810, 670 });
    const juce::Rectangle<int> inputBox = layout.inputGainBox ({ 0, 0, 810, 670 });
};

TEST_F (ValueControlsWindowTest, DraggingAKnobUpTurnsItsParameter)
{
    EditorSession session;
    ASSERT_TRUE (startAndWaitUntilDrawn (session, "1.0"));
    ASSERT_NEAR (parameterNamed (session, "Balance").value, 0.0f, 1.0e-6f);

    // 100 pixels of the knob's 250-pixel travel: 4 of its 0 to 10.
    const auto balanceKnobCentre = panel.balanceKnob.getPosition() + knobBodyCentre;
    session.drag (balanceKnobCentre, balanceKnobCentre.translated (0, -100));
    EXPECT_TRUE (hostReaches (session, "Balance", 0.4f, 0.05f));

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (ValueControlsWindowTest, GainBoxAndFooterDragsAndACtrlClickBypassReachTheHost)
{
    EditorSession session;
    ASSERT_TRUE (startAndWaitUntilDrawn (session, "1.0"));

    // Half the input strip's travel (373 pixels for 18 dB) down: 9 dB.
    session.drag (inputBox.getCentre(), inputBox.getCentre().translated (0, (panel.inputControl.getHeight() - inputBox.getHeight()) / 2));
    EXPECT_TRUE (hostReaches (session, "Input Gain (dB)", 0.5f, 0.02f));

    // Two drag reference heights (14 pixels, 12.5 % each) up on the stereo link.
    const auto stereoLink = panel.stereoLinkControl.getCentre();
    session.drag (stereoLink, stereoLink.translated (0, -28));
    EXPECT_TRUE (hostReaches (session, "Stereo Link", 0.25f, 0.01f));

    // A Ctrl-click on the weight knob bypasses the module once the double-click time has passed.
    const auto weight = session.onScreen (panel.weightKnob.getX() + knobBodyCentre.x, panel.weightKnob.getY() + knobBodyCentre.y);
    juce::ChildProcess ctrlClick;
    ASSERT_TRUE (ctrlClick.start (juce::StringArray { "xdotool", "mousemove", "--sync", juce::String (weight.x), juce::String (weight.y),
                                                      "keydown", "ctrl", "click", "1", "keyup", "ctrl" }));
    ctrlClick.waitForProcessToFinish (5000);
    EXPECT_TRUE (hostReads (session, "Weight Bypass", "On"));
    EXPECT_NEAR (parameterNamed (session, "Weight").value, 0.0f, 1.0e-6f); // the click did not turn it

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (ValueControlsWindowTest, ATypedInputGainReachesTheHostAndNonsenseReadsZero)
{
    EditorSession session;
    ASSERT_TRUE (startAndWaitUntilDrawn (session, "1.0"));

    ASSERT_TRUE (openValueEditor (session, inputBox));
    session.type ("7.5");
    session.key ("Return");
    EXPECT_TRUE (hostReads (session, "Input Gain (dB)", "7.50 dB"));

    // The box has moved down with the value; "nan" typed into it reads as 0 dB.
    const auto travel = panel.inputControl.getHeight() - inputBox.getHeight();
    ASSERT_TRUE (openValueEditor (session, inputBox.translated (0, juce::roundToInt (7.5f * (float) travel / 18.0f))));
    session.type ("nan");
    session.key ("Return");
    EXPECT_TRUE (hostReads (session, "Input Gain (dB)", "0.00 dB"));

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (ValueControlsWindowTest, AKnobShowsADifferentFrameForEachValue)
{
    EditorSession session;
    ASSERT_TRUE (startAndWaitUntilDrawn (session, "1.0"));

    const auto knobArea = panel.balanceKnob;
    std::vector<juce::Image> knobs;

    for (const auto* value : { "0", "5", "10" })
    {
        ASSERT_TRUE (session.set ("Balance", value)) << session.transcript();

        // The host reads the value, and the window then shows a new frame of the knob.
        ASSERT_TRUE (hostReaches (session, "Balance", juce::String (value).getFloatValue() / 10.0f, 0.01f));
        juce::Image knob;
        EXPECT_TRUE (EditorSession::waitUntil ([&]
        {
            const auto shot = session.screenshot();
            knob = shot.isValid() ? shot.getClippedImage (knobArea).createCopy() : juce::Image();
            return knob.isValid() && (knobs.empty() || countDifferingPixels (knob, knobs.back()) > 200);
        })) << "the knob looks the same at " << value;

        knobs.push_back (knob);
        session.screenshot (screenshotFile (session, juce::String ("balance-knob-at-") + value));
    }

    EXPECT_GT (countDifferingPixels (knobs[0], knobs[1]), 200);
    EXPECT_GT (countDifferingPixels (knobs[1], knobs[2]), 200);
    EXPECT_GT (countDifferingPixels (knobs[0], knobs[2]), 200);
    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (ValueControlsWindowTest, TheEditorDrawsAtThreeScales)
{
    for (const auto* scale : { "0.6", "1.0", "2.0" })
    {
        EditorSession session;
        ASSERT_TRUE (startAndWaitUntilDrawn (session, scale));

        // A scale that does not fit the display is brought down to one that does.
        const auto wanted = juce::roundToInt (810.0f * juce::String (scale).getFloatValue());
        EXPECT_GE (session.windowArea().getWidth(), 486) << scale;
        EXPECT_LE (session.windowArea().getWidth(), wanted) << scale;

        const auto file = screenshotFile (session, juce::String ("editor-at-") + scale);
        ASSERT_TRUE (session.screenshot (file)) << session.transcript();
        const auto shot = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (shot.getBounds(), session.windowArea().withZeroOrigin()) << scale;
        EXPECT_TRUE (session.close()) << session.transcript();
    }
}
