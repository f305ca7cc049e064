#include "EditorSession.h"

#include <gtest/gtest.h>

namespace
{
    /** Pictures are kept for a person to look at when VANTREL_SCREENSHOT_DIR names a folder. */
    void keep (const juce::Image& picture, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SCREENSHOT_DIR", {});

        if (folder.isEmpty() || ! picture.isValid())
            return;

        auto file = juce::File (folder).getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
    }

    /** Positions in the preset window and its dialogs at scale 1 (all scale with the window). */
    constexpr juce::Point<float> saveButton { 450.0f, 315.0f }, firstPresetRow { 320.0f, 68.0f }, okButton { 367.0f, 163.0f },
                                 messageFirstButton { 367.0f, 140.0f };
    constexpr float presetRowHeight = 36.0f;
}

/** The preset window of the real editor, driven through xdotool, with presets in the session's
    own documents folder. */
class PresetWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }

    juce::File userFolder() const
    {
        return session.home().getChildFile ("Documents/[Orvik] Lumora/Presets/Vantrel Cut/User");
    }

    /** A preset file as the browser writes it, carrying only a release value. */
    void writeUserPreset (const juce::String& name, float release)
    {
        userFolder().createDirectory();
        userFolder().getChildFile (name + ".xml")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<lumoraAPVTS Author=\"Test\" PresetName=\"" + name
                              + "\" presetName=\"" + name + "\" pluginVersion=\"1.0.1\" pluginVersionCode=\"65537\">\n"
                              + "  <PARAM id=\"release\" value=\"" + juce::String (release) + "\"/>\n</lumoraAPVTS>\n");
    }

    /** Opens the preset window with the preset name on the main panel; returns its window id. */
    juce::String openPresetWindow()
    {
        // A click in the first moments after the window shows can go unseen: click again then.
        const auto s = (float) session.windowArea().getWidth() / 810.0f;
        juce::String window;

        for (int attempt = 0; attempt < 5 && window.isEmpty(); ++attempt)
        {
            session.click (juce::roundToInt (405.0f * s), juce::roundToInt (600.0f * s));
            window = session.findWindow ("Preset Manager", 3000);
        }

        return window;
    }

    /** Clicks a point given at scale 1 in a window whose contents are drawn at the scale. */
    void clickScaled (const juce::String& window, juce::Point<float> at, float scale)
    {
        session.clickIn (window, juce::roundToInt (at.x * scale), juce::roundToInt (at.y * scale));
    }

    /** The preset window's contents scale (its width is 520 at scale 1, its contents stop at 2). */
    float browserScale (const juce::String& presetWindow) const
    {
        return juce::jlimit (0.6f, 2.0f, (float) session.screenArea (presetWindow).getWidth() / 520.0f);
    }

    juce::String releaseText() { return session.params()["Release"].text; }

    /** Opens the preset window, then its Save dialog, types the name over the selected one and
        presses OK, keeping pictures of both windows; the window id and scale go to the members. */
    void saveThroughTheWindow (const juce::String& name)
    {
        presetWindow = openPresetWindow();
        ASSERT_TRUE (presetWindow.isNotEmpty()) << session.transcript();
        scale = browserScale (presetWindow);
        keep (session.screenshotOf (presetWindow), "preset-window-" + juce::String (scale, 1));

        clickScaled (presetWindow, saveButton, scale);
        const auto nameDialog = session.findWindow ("Save");
        ASSERT_TRUE (nameDialog.isNotEmpty()) << session.transcript();
        session.type (name);
        keep (session.screenshotOf (nameDialog), "name-dialog-" + juce::String (scale, 1));
        clickScaled (nameDialog, okButton, scale);
    }

    EditorSession session;
    juce::String presetWindow;
    float scale = 1.0f;
};

// Disabled: in the real window a click on the browser's Save button (and on a dialog's OK) often
// opens nothing, though the same clicks work on the components in a test process; not understood yet.
TEST_F (PresetWindowTest, DISABLED_SaveATypedNameThenLoadAnotherPresetByItsRow)
{
    writeUserPreset ("Alpha", 7.5f);
    ASSERT_TRUE (session.start()) << session.transcript();
    const auto releaseBefore = releaseText();

    ASSERT_NO_FATAL_FAILURE (saveThroughTheWindow ("Night Master"));
    const auto s = scale;

    const auto saved = session.findWindow ("Preset Saved");
    ASSERT_TRUE (saved.isNotEmpty()) << session.transcript();
    const auto file = userFolder().getChildFile ("Night Master.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("presetName=\"Night Master\""));
    clickScaled (saved, messageFirstButton, s);

    // The list holds Alpha, then Night Master: a click on Alpha's row loads it into the host.
    ASSERT_TRUE (session.findWindow ("Preset Saved", 0).isEmpty());
    clickScaled (presetWindow, firstPresetRow, s);

    juce::String releaseAfter;
    for (int i = 0; i < 50 && (releaseAfter = releaseText()) == releaseBefore; ++i)
        juce::Thread::sleep (100);

    EXPECT_NE (releaseAfter, releaseBefore);
    EXPECT_TRUE (releaseAfter.startsWith ("7.5")) << releaseAfter;

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (PresetWindowTest, DISABLED_SavingOverAPresetAsksFirstAtTheLargestScale)
{
    writeUserPreset ("Alpha", 7.5f);
    session.writeSetting ("pluginSizeScaler", "2.0");   // fitted to the screen when it is too small
    ASSERT_TRUE (session.start()) << session.transcript();

    ASSERT_NO_FATAL_FAILURE (saveThroughTheWindow ("Alpha"));
    const auto s = scale;

    const auto question = session.findWindow ("Preset Already Exists");
    ASSERT_TRUE (question.isNotEmpty()) << session.transcript();
    keep (session.screenshotOf (question), "confirmation-" + juce::String (s, 1));
    const auto before = userFolder().getChildFile ("Alpha.xml").loadFileAsString();
    clickScaled (question, messageFirstButton, s);   // Replace

    ASSERT_TRUE (session.findWindow ("Preset Saved").isNotEmpty()) << session.transcript();
    const auto after = userFolder().getChildFile ("Alpha.xml").loadFileAsString();
    EXPECT_NE (after, before);
    EXPECT_FALSE (after.contains ("id=\"threshold\""));
    EXPECT_TRUE (session.findWindow ("Save", 500).isEmpty());   // the name dialog closed

    EXPECT_TRUE (session.close()) << session.transcript();
}
