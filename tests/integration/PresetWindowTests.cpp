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
    constexpr juce::Point<float> saveButton { 450.0f, 315.0f }, firstPresetRow { 320.0f, 68.0f }, nameField { 218.0f, 55.0f },
                                 okButton { 367.0f, 163.0f }, messageFirstButton { 367.0f, 140.0f };

    /** On a loaded machine the host can take many seconds to handle a click: the editor's software
        OpenGL then holds the X display for most of the time, and X events wait for it. */
    constexpr int windowTimeoutMs = 30000;

    /** Silence keeps the meters, and so the editor's OpenGL frames, still: the preset window is
        what these tests look at. */
    const juce::StringArray quietHost { "--signal", "silence" };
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
        session.refreshGeometry();   // the window manager's frame moves the editor after it is shown
        const auto s = (float) session.windowArea().getWidth() / 810.0f;

        // Once more, like a person, if the first click after the editor shows opened nothing.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            session.click (juce::roundToInt (405.0f * s), juce::roundToInt (600.0f * s));

            if (const auto window = session.findWindow ("Preset Manager", windowTimeoutMs / 2); window.isNotEmpty())
                return window;
        }

        return {};
    }

    /** Clicks a point given at scale 1 in a window whose contents are drawn at the scale. */
    void clickScaled (const juce::String& window, juce::Point<float> at, float scale)
    {
        session.clickIn (window, juce::roundToInt (at.x * scale), juce::roundToInt (at.y * scale));
    }

    /** Whether the window with the title is gone within the time-out. */
    bool closes (const juce::String& title)
    {
        for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) windowTimeoutMs;; juce::Thread::sleep (100))
            if (session.findWindow (title, 0).isEmpty())
                return true;
            else if (juce::Time::getMillisecondCounter() > end)
                return false;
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

        // Once more, like a person, if the first click opened nothing: a click on the browser while
        // its dialog is open only brings the dialog forward.
        juce::String nameDialog;
        for (int attempt = 0; attempt < 2 && nameDialog.isEmpty(); ++attempt)
        {
            clickScaled (presetWindow, saveButton, scale);
            nameDialog = session.findWindow ("Save", windowTimeoutMs / 2);
        }

        ASSERT_TRUE (nameDialog.isNotEmpty()) << session.transcript();

        // The dialog selects the name field itself during its first 300 ms: typed before that ends,
        // a name could be cut. Then a click in the field and select-all, as a person would.
        juce::Thread::sleep (400);
        clickScaled (nameDialog, nameField, scale);
        session.key ("ctrl+a");
        session.type (name);
        keep (session.screenshotOf (nameDialog), "name-dialog-" + juce::String (scale, 1));
        clickScaled (nameDialog, okButton, scale);
    }

    EditorSession session;
    juce::String presetWindow;
    float scale = 1.0f;
};

TEST_F (PresetWindowTest, SaveATypedNameThenLoadAnotherPresetByItsRow)
{
    writeUserPreset ("Alpha", 7.5f);
    ASSERT_TRUE (session.start (quietHost)) << session.transcript();
    const auto releaseBefore = releaseText();

    ASSERT_NO_FATAL_FAILURE (saveThroughTheWindow ("Night Master"));
    const auto s = scale;

    const auto saved = session.findWindow ("Preset Saved", windowTimeoutMs);
    ASSERT_TRUE (saved.isNotEmpty()) << session.transcript();
    keep (session.screenshotOf (saved), "message-" + juce::String (s, 1));
    const auto file = userFolder().getChildFile ("Night Master.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("presetName=\"Night Master\""));
    clickScaled (saved, messageFirstButton, s);

    // The list holds Alpha, then Night Master: a click on Alpha's row loads it into the host.
    ASSERT_TRUE (closes ("Preset Saved"));
    clickScaled (presetWindow, firstPresetRow, s);

    juce::String releaseAfter;
    for (int i = 0; i < windowTimeoutMs / 100 && (releaseAfter = releaseText()) == releaseBefore; ++i)
        juce::Thread::sleep (100);

    EXPECT_NE (releaseAfter, releaseBefore);
    EXPECT_TRUE (releaseAfter.startsWith ("7.5")) << releaseAfter;

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (PresetWindowTest, SavingOverAPresetAsksFirstAtTheLargestScale)
{
    writeUserPreset ("Alpha", 7.5f);
    session.writeSetting ("pluginSizeScaler", "2.0");   // fitted to the screen when it is too small
    ASSERT_TRUE (session.start (quietHost)) << session.transcript();

    ASSERT_NO_FATAL_FAILURE (saveThroughTheWindow ("Alpha"));
    const auto s = scale;

    const auto question = session.findWindow ("Preset Already Exists", windowTimeoutMs);
    ASSERT_TRUE (question.isNotEmpty()) << session.transcript();
    keep (session.screenshotOf (question), "confirmation-" + juce::String (s, 1));
    const auto before = userFolder().getChildFile ("Alpha.xml").loadFileAsString();
    clickScaled (question, messageFirstButton, s);   // Replace

    const auto saved = session.findWindow ("Preset Saved", windowTimeoutMs);
    ASSERT_TRUE (saved.isNotEmpty()) << session.transcript();
    keep (session.screenshotOf (saved), "message-" + juce::String (s, 1));
    const auto after = userFolder().getChildFile ("Alpha.xml").loadFileAsString();
    EXPECT_NE (after, before);
    EXPECT_FALSE (after.contains ("id=\"threshold\""));
    EXPECT_TRUE (closes ("Save"));   // the name dialog closed

    EXPECT_TRUE (session.close()) << session.transcript();
}
