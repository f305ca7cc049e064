#include "ClipboardOwner.h"
#include "EditorSession.h"
#include "HostStateFile.h"
#include "ProductLayout.h"
#include "SlowFolder.h"
#include "io/StoredText.h"
#include "services/PresetManagerLumora.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <thread>

namespace
{
    /** Pictures are kept for a person to look at when VANTREL_SCREENSHOT_DIR names a folder. */
    void keep (const juce::Image& picture, const juce::String& name)
    {
        EditorSession::keepPicture (picture, name);
    }

    /** On a loaded machine the host can take many seconds to handle a click: the editor's software
        OpenGL then holds the X display for most of the time, and X events wait for it. */
    constexpr int windowTimeoutMs = EditorSession::stateTimeoutMs;

    /** Silence keeps the meters, and so the editor's OpenGL frames, still: the preset window is
        what these tests look at. */
    const juce::StringArray quietHost { "--signal", "silence" };

    bool isFlat (const juce::Image& picture)
    {
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt (x, y) != picture.getPixelAt (0, 0))
                    return false;

        return true;
    }

    /** Whether the area shows more bright pixels than a blinking caret makes: typed or pasted text. */
    bool showsText (const juce::Image& picture, juce::Rectangle<int> area)
    {
        int bright = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                bright += picture.getPixelAt (x, y).getPerceivedBrightness() > 0.5f ? 1 : 0;

        return bright > 3 * area.getHeight();
    }

    /** Whether the bytes hold a numeric reference to a character XML 1.0 forbids (&#11; ...),
        which a reader may refuse or silently drop: such a file or chunk was written wrongly. Read
        as bytes: a state chunk begins with binary fields. */
    bool holdsForbiddenReference (const juce::MemoryBlock& data)
    {
        const std::string bytes ((const char*) data.getData(), data.getSize());

        for (auto at = bytes.find ("&#"); at != std::string::npos; at = bytes.find ("&#", at + 2))
        {
            const auto hex = bytes.compare (at + 2, 1, "x") == 0;
            const auto digits = bytes.substr (at + (hex ? 3 : 2), 8);
            const auto value = std::strtol (digits.c_str(), nullptr, hex ? 16 : 10);

            const auto first = (unsigned char) digits[0];

            if ((hex ? std::isxdigit (first) : std::isdigit (first)) && ! StoredText::isAllowed ((juce::juce_wchar) value))
                return true;
        }

        return false;
    }

    bool holdsForbiddenReference (const juce::File& file)
    {
        juce::MemoryBlock data;
        return file.loadFileAsData (data) && holdsForbiddenReference (data);
    }

    void expectSameParameters (const std::map<juce::String, EditorSession::Parameter>& now,
                               const std::map<juce::String, EditorSession::Parameter>& expected, const char* after)
    {
        ASSERT_EQ (now.size(), expected.size()) << after;

        for (const auto& [name, parameter] : expected)
            EXPECT_EQ (now.at (name).text, parameter.text) << name << " after " << after;
    }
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
        return session.userPresetFolder();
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
        const auto presetName = layout.mainPanel (session.windowArea()).presetNameButton.getCentre();

        session.click (presetName.x, presetName.y);
        return session.findWindow ("Preset Manager", windowTimeoutMs);
    }

    void clickIn (const juce::String& window, juce::Point<int> at)
    {
        session.clickIn (window, at.x, at.y);
    }

    /** Clicks a point given at scale 1, for a spot the product's layout has no name for. */
    void clickScaled (const juce::String& window, juce::Point<float> at, float atScale)
    {
        clickIn (window, (at * atScale).roundToInt());
    }

    /** Whether the window with the title is gone within the time-out. */
    bool closes (const juce::String& title)    { return session.waitUntilGone (title); }

    /** The preset window's contents scale (its width is 520 at scale 1, its contents stop at 2). */
    float browserScale (const juce::String& window) const
    {
        return juce::jlimit (0.6f, 2.0f, (float) session.screenArea (window).getWidth() / 520.0f);
    }

    juce::String releaseText() { return session.params()["Release"].text; }

    /** Waits for the window, keeps its picture and clicks its first button. */
    juce::String answerMessage (const juce::String& title, const juce::String& pictureName)
    {
        const auto window = session.findWindow (title, windowTimeoutMs);

        if (window.isNotEmpty())
        {
            keep (session.screenshotOf (window), pictureName + "-" + juce::String (scale, 1));
            clickIn (window, layout.messageDialogFirstButton (scale));
        }

        return window;
    }

    /** Opens the preset window, then its Save dialog, and types the name over the selected one;
        the windows' ids and the scale go to the members. */
    void typeNameInTheSaveDialog (const juce::String& name, bool keepPictures)
    {
        presetWindow = openPresetWindow();
        ASSERT_TRUE (presetWindow.isNotEmpty()) << session.transcript();
        scale = browserScale (presetWindow);

        if (keepPictures)
            keep (session.screenshotOf (presetWindow), "preset-window-" + juce::String (scale, 1));

        clickIn (presetWindow, layout.presetWindowSaveButton (scale));
        nameDialog = session.findWindow ("Save", windowTimeoutMs);
        ASSERT_TRUE (nameDialog.isNotEmpty()) << session.transcript();

        // Once the field holds the keyboard, a click in it and select-all, as a person would; the
        // dialog's own later focus calls leave a name being typed alone.
        ASSERT_TRUE (session.waitForFocus (nameDialog)) << "the name dialog never took the keyboard focus";
        ASSERT_TRUE (session.settle()) << session.transcript();

        clickIn (nameDialog, layout.nameDialogField (scale));
        session.key ("ctrl+a");
        session.type (name);
    }

    /** typeNameInTheSaveDialog, then OK, keeping pictures of both windows. */
    void saveThroughTheWindow (const juce::String& name)
    {
        typeNameInTheSaveDialog (name, true);
        ASSERT_FALSE (HasFatalFailure());
        keep (session.screenshotOf (nameDialog), "name-dialog-" + juce::String (scale, 1));
        clickIn (nameDialog, layout.nameDialogOkButton (scale));
    }

    ProductLayout layout;
    EditorSession session;
    juce::String presetWindow, nameDialog;
    float scale = 1.0f;
};

TEST_F (PresetWindowTest, SaveATypedNameThenLoadAnotherPresetByItsRow)
{
    writeUserPreset ("Alpha", 7.5f);
    ASSERT_TRUE (session.start (quietHost)) << session.transcript();
    const auto releaseBefore = releaseText();

    ASSERT_NO_FATAL_FAILURE (saveThroughTheWindow ("Night Master"));

    const auto file = userFolder().getChildFile ("Night Master.xml");
    ASSERT_TRUE (EditorSession::waitForFile (file, [] (auto& text) { return text.contains ("presetName=\"Night Master\""); }))
        << file.loadFileAsString();
    ASSERT_TRUE (answerMessage ("Preset Saved", "message").isNotEmpty()) << session.transcript();

    // The list holds Alpha, then Night Master: a click on Alpha's row loads it into the host.
    ASSERT_TRUE (session.waitUntilGone ("Preset Saved"));
    clickIn (presetWindow, layout.presetWindowFirstRow (scale));

    EXPECT_TRUE (session.waitForParameter ("Release", [&] (auto& release) { return release.text != releaseBefore; }))
        << "the release stayed " << releaseBefore;
    EXPECT_TRUE (releaseText().startsWith ("7.5")) << releaseText();

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (PresetWindowTest, SavingOverAPresetAsksFirstAtTheLargestScale)
{
    writeUserPreset ("Alpha", 7.5f);
    session.writeSetting ("pluginSizeScaler", "2.0");   // fitted to the screen when it is too small
    ASSERT_TRUE (session.start (quietHost)) << session.transcript();

    ASSERT_NO_FATAL_FAILURE (saveThroughTheWindow ("Alpha"));

    const auto alpha = userFolder().getChildFile ("Alpha.xml");
    const auto before = alpha.loadFileAsString();
    ASSERT_TRUE (answerMessage ("Preset Already Exists", "confirmation").isNotEmpty()) << session.transcript();   // Replace

    EXPECT_TRUE (EditorSession::waitForFile (alpha, [&] (auto& text) { return text != before; })) << "Alpha.xml was not replaced";
    EXPECT_FALSE (alpha.loadFileAsString().contains ("id=\"threshold\""));
    ASSERT_TRUE (session.findWindow ("Preset Saved", windowTimeoutMs).isNotEmpty()) << session.transcript();
    keep (session.screenshotOf (session.findWindow ("Preset Saved", 0)), "message-" + juce::String (scale, 1));
    EXPECT_TRUE (session.waitUntilGone ("Save"));   // the name dialog closed

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (PresetWindowTest, AHostQuittingWhileASaveRunsOnASlowDriveEndsCleanly)
{
    // The user folder on a drive that answers each operation after three seconds: the save a
    // person confirmed just before quitting takes most of a minute. The host waits for it seconds
    // at most, unloads the plug-in and ends by itself, with no crash; the save goes on without it
    // meanwhile, in code that stays loaded, and leaves the new preset whole or not there.
    struct TemporaryFolder
    {
        TemporaryFolder()   { folder.createDirectory(); }
        ~TemporaryFolder()  { folder.deleteRecursively(); }
        const juce::File folder = juce::File::createTempFile ("");
    } drive;

    const auto log = drive.folder.getChildFile ("folder.log"), presets = drive.folder.getChildFile ("User");
    ASSERT_TRUE (presets.createDirectory() && userFolder().createDirectory());
    const testing_support::SlowFolder slow (presets, userFolder(), 3000, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

   #if defined (__SANITIZE_ADDRESS__)
    // The host ends with its preset thread inside a drive request, by design. LeakSanitizer's end
    // stops every thread through a tracer process; where that tracer crashes (it may, rarely, with
    // a thread held by FUSE), GCC 12's runtime waits for it for good. Every other host run checks
    // the quit for leaks.
    session.setEnvironment ("ASAN_OPTIONS", juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {}) + ":detect_leaks=0");
   #endif

    ASSERT_TRUE (session.start (quietHost)) << session.transcript();
    ASSERT_NO_FATAL_FAILURE (typeNameInTheSaveDialog ("Night", false));
    clickIn (nameDialog, layout.nameDialogOkButton (scale));

    // Quit once the save has begun to ask the drive about its preset.
    const auto asked = [&] { return log.loadFileAsString().contains ("/Night.xml"); };
    ASSERT_TRUE (EditorSession::waitUntil (asked, 120000)) << session.transcript();
    EXPECT_TRUE (session.close (30000)) << session.transcript();

    const auto saved = presets.getChildFile ("Night.xml");
    if (saved.exists())
        EXPECT_TRUE (saved.loadFileAsString().contains ("presetName=\"Night\"")) << saved.loadFileAsString();
}

TEST_F (PresetWindowTest, ThePresetWindowOverAFewUserPresetsAtEachScale)
{
    // Kept with VANTREL_SCREENSHOT_DIR for scripts/compare-screenshots.sh: the real window as the
    // X server shows it, once its picture holds still.
    for (auto* name : { "Alpha", "Bright Master", "Club Night" })
        writeUserPreset (name, 7.5f);

    for (auto* uiScale : { "0.6", "1.0", "2.0" })
    {
        EditorSession scaled;
        scaled.userPresetFolder().getParentDirectory().createDirectory();
        ASSERT_TRUE (userFolder().copyDirectoryTo (scaled.userPresetFolder()));
        scaled.writeSetting ("pluginSizeScaler", uiScale);
        ASSERT_TRUE (scaled.start (quietHost)) << scaled.transcript();

        scaled.refreshGeometry();
        const auto presetName = layout.mainPanel (scaled.windowArea()).presetNameButton.getCentre();
        scaled.click (presetName.x, presetName.y);
        const auto window = scaled.findWindow ("Preset Manager", windowTimeoutMs);
        ASSERT_TRUE (window.isNotEmpty()) << scaled.transcript();

        // A new window is one flat colour before its first paint.
        juce::Image picture;
        const auto holdsStill = [&]
        {
            const auto previous = std::exchange (picture, scaled.screenshotOf (window));
            return EditorSession::samePixels (previous, picture) && ! isFlat (picture);
        };

        ASSERT_TRUE (scaled.settle() && EditorSession::waitUntil (holdsStill)) << scaled.transcript();
        keep (picture, juce::String ("preset-window-user-") + uiScale);
        EXPECT_TRUE (scaled.close()) << scaled.transcript();
    }
}

TEST_F (PresetWindowTest, ThePresetWindowOpensAtOnceOverTwentyThousandPresets)
{
    // A downloaded pack's worth: the last one, loaded by the preset arrow, is the current preset.
    // The files lie beside the user folder, shown in it by a folder the test can hold.
    constexpr int count = 20000;

    for (int i = 0; i < count; ++i)
        writeUserPreset ("Pack " + juce::String (i).paddedLeft ('0', 5), i == count - 1 ? 3.5f : 7.5f);

    const auto source = userFolder().getSiblingFile ("User files"), log = session.home().getChildFile ("folder.log");
    ASSERT_TRUE (userFolder().moveFileTo (source));
    const testing_support::SlowFolder slow (source, userFolder(), 0, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    ASSERT_TRUE (session.start (quietHost)) << session.transcript();
    session.refreshGeometry();
    const auto previous = layout.mainPanel (session.windowArea()).presetPreviousButton.getCentre();
    session.click (previous.x, previous.y);
    ASSERT_TRUE (session.waitForParameter ("Release", [] (auto& release) { return release.text.startsWith ("3.5"); }))
        << releaseText();
    ASSERT_TRUE (session.set ("Release", "10"));

    // Looks of the test's own, until one is held, show the folder stalled before the click: the
    // folder takes the signal to stall in its own time.
    slow.stall();
    std::atomic<bool> held { false };
    std::thread look ([&held, folder = userFolder()]
    {
        while (! held)
            folder.getChildFile ("look").exists();
    });
    EXPECT_TRUE (EditorSession::waitUntil ([&log] { return testing_support::SlowFolder::stallsIn (log) > 0; }));
    held = true;

    // Expected, not asserted, until the look is let go. While the folder holds all that is asked of
    // it, the window shows, so the click has reached the host, and the host's message thread answers
    // after it. How soon is PresetBrowserBench's figure: a clock here would fail on a busy machine.
    const auto presetName = layout.mainPanel (session.windowArea()).presetNameButton.getCentre();
    session.click (presetName.x, presetName.y);
    presetWindow = session.findWindow ("Preset Manager", windowTimeoutMs);
    EXPECT_TRUE (presetWindow.isNotEmpty()) << session.transcript();
    EXPECT_GE (session.millisecondsToAnswer(), 0.0) << "the window waited for the user folder";

    slow.answerAgain();
    look.join();
    ASSERT_TRUE (presetWindow.isNotEmpty());

    // The list holds every preset: the last one is shown as the current preset and loads by its row,
    // while the window still reads the other rows' creators (a busy machine took minutes for them).
    // Only the selected row's name is bright, in the row's left half.
    scale = browserScale (presetWindow);
    const auto lastRow = layout.presetWindowLastRowSelected (scale);
    const auto lastName = (juce::Rectangle<float> (-180.0f, -7.0f, 180.0f, 14.0f) * scale + lastRow.toFloat()).toNearestInt();
    ASSERT_TRUE (EditorSession::waitUntil ([&] { return showsText (session.screenshotOf (presetWindow), lastName); }))
        << "the last preset was never shown selected";
    clickIn (presetWindow, lastRow);
    EXPECT_TRUE (session.waitForParameter ("Release", [] (auto& release) { return release.text.startsWith ("3.5"); }))
        << releaseText();

    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (PresetWindowTest, ACreatorPastedWithAVerticalTabKeepsPresetStateAndSettingsReadable)
{
    // A word processor copies a manual line break as U+000B, which no XML 1.0 file may hold: pasted
    // into the Creator field, it once made the preset, the project's state and the settings file
    // unreadable.
    if (const auto reason = ClipboardOwner::unavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    ASSERT_TRUE (session.start()) << session.transcript();
    ASSERT_TRUE (session.set ("Mode", "Hot")) << session.transcript();
    ASSERT_TRUE (session.set ("Width", "0.50")) << session.transcript();
    const auto chosen = session.params();
    ASSERT_EQ (chosen.at ("Mode").text, "Hot");
    ASSERT_EQ (chosen.at ("Width").text, "0.50");

    typeNameInTheSaveDialog ("Pasted Creator", false);
    ASSERT_FALSE (HasFatalFailure());

    ClipboardOwner clipboard;
    ASSERT_TRUE (clipboard.hold (juce::String ("Ann") + juce::juce_wchar (0x0b) + "Lee", windowTimeoutMs))
        << "xclip never served the text";

    const auto creatorField = layout.nameDialogCreatorField (scale);
    clickIn (nameDialog, creatorField.getCentre());
    session.key ("ctrl+v");

    juce::Image pasted;
    ASSERT_TRUE (EditorSession::waitUntil ([&] { return showsText (pasted = session.screenshotOf (nameDialog), creatorField); }))
        << "the Creator field never showed the pasted text";
    keep (pasted, "name-dialog-pasted-creator");
    clipboard.release();
    clickIn (nameDialog, layout.nameDialogOkButton (scale));

    const auto preset = userFolder().getChildFile ("Pasted Creator.xml");
    ASSERT_TRUE (EditorSession::waitForFile (preset)) << session.transcript();
    EXPECT_FALSE (holdsForbiddenReference (preset)) << preset.loadFileAsString();
    EXPECT_EQ (PresetManagerLumora::findPreset (preset).author, "AnnLee") << preset.loadFileAsString();
    ASSERT_TRUE (answerMessage ("Preset Saved", "message").isNotEmpty()) << session.transcript();
    ASSERT_TRUE (session.waitUntilGone ("Preset Saved")) << session.transcript();

    // The project is saved, then opened by a fresh instance elsewhere.
    const auto saved = session.params();
    const auto project = session.home().getChildFile ("project.state");
    ASSERT_TRUE (session.saveState (project)) << session.transcript();
    ASSERT_TRUE (session.close()) << session.transcript();
    const auto chunk = readHostState (project).chunk;
    EXPECT_GT (chunk.getSize(), 8u);
    EXPECT_FALSE (holdsForbiddenReference (chunk)) << chunk.toString();
    EXPECT_FALSE (holdsForbiddenReference (session.settingsFile())) << session.settingsFile().loadFileAsString();

    {
        EditorSession elsewhere;
        ASSERT_TRUE (elsewhere.start()) << elsewhere.transcript();
        ASSERT_TRUE (elsewhere.restoreState (project)) << elsewhere.transcript();
        expectSameParameters (elsewhere.params(), saved, "the state was restored");
        EXPECT_TRUE (elsewhere.close()) << elsewhere.transcript();
    }

    // The next start with the same home keeps its settings file and loads the preset by its row.
    ASSERT_TRUE (session.start()) << session.transcript();
    const auto settings = session.settingsFile();
    EXPECT_TRUE (settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged*").isEmpty())
        << "the settings file was set aside";
    EXPECT_EQ (session.readSetting ("presetLastAuthor"), "AnnLee") << settings.loadFileAsString();

    presetWindow = openPresetWindow();
    ASSERT_TRUE (presetWindow.isNotEmpty()) << session.transcript();
    clickIn (presetWindow, layout.presetWindowFirstRow (browserScale (presetWindow)));

    auto failed = juce::String();
    EditorSession::waitUntil ([&]
    {
        failed = session.findWindow ("Load Failed", 0);
        return failed.isNotEmpty() || session.params()["Mode"].text == "Hot";
    });
    EXPECT_TRUE (failed.isEmpty()) << "the saved preset showed \"Load Failed\"";
    expectSameParameters (session.params(), saved, "the preset was loaded");

    EXPECT_TRUE (session.close()) << session.transcript();
}
