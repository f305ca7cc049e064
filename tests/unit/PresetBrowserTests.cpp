#include "ChildProcess.h"
#include "DisplayTurn.h"
#include "ExfatFolder.h"
#include "PresetFileWork.h"
#include "RefusedSystemCall.h"
#include "SavedPreset.h"
#include "SlowFolder.h"
#include "TestEnvironment.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "panels/DialogLauncher.h"
#include "panels/MessageDialogs.h"
#include "panels/PanelGeometry.h"
#include "panels/PresetNameDialog.h"
#include "panels/PresetNameRules.h"
#include "panels/PresetWindow.h"
#include "platform/x11/OwnXErrors.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"
#include "services/PresetManagerLumora.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

using testing_support::pumpUntil;

namespace
{
    bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** While it lives, file access from this thread and the preset file thread is checked as for
        an ordinary user, so a read-only folder refuses writes even to root. */
    struct ScopedUnprivilegedFileAccess
    {
        ScopedUnprivilegedFileAccess()  { accessAs (65534); }
        ~ScopedUnprivilegedFileAccess() { accessAs (0); }

        static void accessAs (uid_t user)
        {
            if (geteuid() != 0)
                return;

            setfsuid (user);
            testing_support::onPresetFileThread ([user] { setfsuid (user); });
        }
    };

    juce::StringArray xmlFilesUnder (const juce::File& folder)
    {
        juce::StringArray paths;
        for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.xml"))
            paths.add (f.getFullPathName());
        return paths;
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        testing_support::pumpMessages (20);
    }

    /** With VANTREL_SNAPSHOT_DIR set, the component's picture is written there as NAME.png. */
    void writeSnapshot (juce::Component& component, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SNAPSHOT_DIR", {});

        if (folder.isEmpty())
            return;

        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds()), out);
    }

    /** The operations a slow folder's log holds from this thread (the host's, the message thread). */
    juce::StringArray askedByThisThread (const juce::File& log)
    {
        juce::StringArray asked;
        for (const auto& request : testing_support::SlowFolder::requestsIn (log))
            if (request.thread == (int) gettid())
                asked.add (request.operation + " " + request.path);
        return asked;
    }

    /** Points HOME at a folder while it lives. */
    struct ScopedHome
    {
        explicit ScopedHome (const juce::File& folder) : previous (std::getenv ("HOME"))
        {
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()   { setenv ("HOME", previous.toRawUTF8(), 1); }

        const juce::String previous;
    };

    /** A mouse release on the component, as a click ends. */
    juce::MouseEvent releaseOn (juce::Component& component)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false };
    }
}

//==============================================================================
TEST (PresetNameRules, WordFilterNeedsAWholeWordInAnyCase)
{
    struct Case { const char* text; bool refused; };
    const Case cases[] = {
        { "fuck", true },          { "FUCK", true },         { "Deep Fuck Bass", true },
        { "x-fuck-y", true },      { "fuck.", true },        { ".fuck", true },
        { "fuckx", false },        { "afuck", false },       { "fuck2", false },
        { "2fuck", false },        { "fuck_x", false },      { "x_fuck", false },
        { "Clean Master", false }, { "", false },
        { "by [Orvik] Lumora", true }, { "[O]L", true },     { "[o]lumora", false },
        { "caf\xc3\xa9 fuck", true },                        // non-ASCII text elsewhere
        { "\xc3\xa9" "fuck", true },                         // a non-ASCII letter does not join words
    };

    for (auto& c : cases)
        EXPECT_EQ (containsProhibitedWord (juce::String::fromUTF8 (c.text)), c.refused) << c.text;
}

TEST (PresetNameRules, NamesThatCannotBeFileNamesAreRefused)
{
    const auto folder = juce::File ("/presets/User");

    const char* refused[] = { "../evil", "../../etc/evil", "a/b", "a\\b", "C:evil", "/tmp/evil", "~/evil", "~evil",
                              "..", ".", "x..y", ".hidden", "trailing.", " lead", "trail ", "tab\there", "bell\x07",
                              "CON", "nul", "Com1", "lpt9.mix", "AUX .x" };

    for (auto* name : refused)
    {
        EXPECT_FALSE (PresetNameRules::isUsableAsFileName (name)) << name;
        EXPECT_EQ (PresetNameRules::presetFileIn (folder, name), juce::File()) << name;
    }

    EXPECT_FALSE (PresetNameRules::isUsableAsFileName (juce::String::repeatedString ("a", 129)));

    for (auto* name : { "Mix 2.0", "A.B", "Con Brio", "COM0", "Loud & Clear", "console" })
        EXPECT_EQ (PresetNameRules::presetFileIn (folder, name), folder.getChildFile (juce::String (name) + ".xml")) << name;

    EXPECT_TRUE (PresetNameRules::isUsableAsFileName (juce::String::repeatedString ("a", 128)));
}

TEST (PresetNameRules, TheFileNameLimitCountsBytesNotCharacters)
{
    using Problem = PresetNameRules::FileNameProblem;
    const auto cjk = juce::String::fromUTF8 ("\xe9\x9f\xb3");            // three bytes in UTF-8
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5");     // four bytes

    struct Case { juce::String name; Problem problem; };
    const Case cases[] = {
        { juce::String::repeatedString (cjk, 80),         Problem::none },             // 244 bytes with ".xml"
        { juce::String::repeatedString (cjk, 83) + "ab",  Problem::none },             // 255: the limit
        { juce::String::repeatedString (cjk, 83) + "abc", Problem::fileNameTooLong },  // 256
        { juce::String::repeatedString (emoji, 63),       Problem::fileNameTooLong },  // 256 bytes with ".xml"
        { juce::String::repeatedString (emoji, 128),      Problem::fileNameTooLong },
        { juce::String::repeatedString ("a", 128),        Problem::none },
        { juce::String::repeatedString ("a", 129),        Problem::tooLong },
    };

    for (auto& c : cases)
        EXPECT_EQ (PresetNameRules::fileNameProblem (c.name), c.problem) << c.name.length() << " characters, "
                                                                         << c.name.getNumBytesAsUTF8() << " bytes";
}

TEST (PresetNameRules, CharactersNoStoredTextHoldsAreRefused)
{
    using Problem = PresetNameRules::FileNameProblem;
    const std::pair<juce::juce_wchar, Problem> cases[] = {
        { 0x0b, Problem::controlCharacter }, { 0x1b, Problem::controlCharacter },
        { 0xfffe, Problem::unstorableCharacter }, { 0xffff, Problem::unstorableCharacter },
        { 0xfffd, Problem::none }, { 0x1f3b5, Problem::none },
    };

    for (auto [character, problem] : cases)
    {
        const auto name = "Max" + juce::String::charToString (character) + "Out";
        EXPECT_EQ (PresetNameRules::fileNameProblem (name), problem) << std::hex << (int) character;
        EXPECT_EQ (PresetNameRules::presetFileIn (juce::File ("/presets/User"), name) == juce::File(), problem != Problem::none)
            << std::hex << (int) character;
    }
}

//==============================================================================
TEST (PresetDialogs, MessageDialogGeometryFollowsTheClampedScale)
{
    struct Case { float scale; int w, h, m, bw, bh, first, second; };
    const Case cases[] = {
        { 1.0f, 437, 165, 10, 120, 30, 307, 177 },
        { 0.5f, 262,  99,  6,  72, 18, 184, 106 },
        { 3.0f, 874, 330, 20, 240, 60, 614, 354 },
    };

    for (auto& c : cases)
    {
        std::unique_ptr<LumoraMessageDialog> dialog (createMessageDialog ("Text", "OK", "Cancel", c.scale));
        dialog->resized();

        EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h)) << c.scale;
        EXPECT_EQ (dialog->messagePane.getBounds(), juce::Rectangle<int> (c.m, c.m, c.w - 2 * c.m, c.h - 3 * c.m - c.bh)) << c.scale;
        EXPECT_EQ (dialog->firstButton.getBounds(), juce::Rectangle<int> (c.first, c.h - c.m - c.bh, c.bw, c.bh)) << c.scale;
        EXPECT_EQ (dialog->secondButton.getBounds(), juce::Rectangle<int> (c.second, c.h - c.m - c.bh, c.bw, c.bh)) << c.scale;
        EXPECT_FLOAT_EQ (dialog->messagePane.text.getAttribute (0).font.getHeightInPoints(), 14.0f * juce::jlimit (0.6f, 2.0f, c.scale));
    }

    std::unique_ptr<LumoraMessageDialog> single (createMessageDialog ("Text", "OK", {}, 1.0f));
    EXPECT_FALSE (single->secondButton.isVisible());
    EXPECT_EQ (single->secondButton.getParentComponent(), nullptr);
}

TEST (PresetDialogs, NameDialogGeometryAtOneAndTwo)
{
    struct Case { float scale; juce::Rectangle<int> dialog, ok, cancel, nameLabel, nameField, authorLabel, authorField; };
    const Case cases[] = {
        { 1.0f, { 0, 0, 437, 188 }, { 307, 148, 120, 30 }, { 177, 148, 120, 30 },
          { 38, 25, 360, 19 }, { 38, 44, 360, 22 }, { 38, 73, 360, 19 }, { 38, 92, 360, 22 } },
        { 2.0f, { 0, 0, 874, 375 }, { 614, 295, 240, 60 }, { 354, 295, 240, 60 },
          { 77, 50, 720, 38 }, { 77, 88, 720, 45 }, { 77, 147, 720, 38 }, { 77, 185, 720, 45 } },
    };

    for (auto& c : cases)
    {
        PresetNameDialog dialog ("Name", "Author", c.scale);
        dialog.resized();

        EXPECT_EQ (dialog.getBounds(), c.dialog) << c.scale;
        EXPECT_EQ (dialog.okButton.getBounds(), c.ok) << c.scale;
        EXPECT_EQ (dialog.cancelButton.getBounds(), c.cancel) << c.scale;
        EXPECT_EQ (dialog.nameLabel.getBounds(), c.nameLabel) << c.scale;
        EXPECT_EQ (dialog.nameEditor.getBounds(), c.nameField) << c.scale;
        EXPECT_EQ (dialog.authorLabel.getBounds(), c.authorLabel) << c.scale;
        EXPECT_EQ (dialog.authorEditor.getBounds(), c.authorField) << c.scale;
    }
}

TEST (PresetDialogs, NameAndCreatorFieldsDropCharactersNoStoredTextHolds)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the clipboard)";

    const auto verticalTab = juce::String::charToString (0x0b), nonCharacter = juce::String::charToString (0xffff);
    PresetNameDialog dialog ("Max" + nonCharacter + "Out", "Ann" + juce::String::charToString (0x1b) + "Lee", 1.0f);
    EXPECT_EQ (dialog.nameEditor.getText(), "MaxOut");
    EXPECT_EQ (dialog.authorEditor.getText(), "AnnLee");

    for (auto* editor : { &dialog.nameEditor, &dialog.authorEditor })
    {
        // Pasted from a word processor, which copies a manual line break as U+000B ...
        editor->setText ({});
        juce::SystemClipboard::copyTextToClipboard ("Ann" + verticalTab + "Lee" + nonCharacter);
        editor->paste();
        EXPECT_EQ (editor->getText(), "AnnLee");

        // ... and typed.
        editor->keyPressed (juce::KeyPress (0, 0, 0xffff));
        editor->keyPressed (juce::KeyPress (0, 0, 'x'));
        EXPECT_EQ (editor->getText(), "AnnLeex");
    }
}

TEST (PresetDialogs, NameDialogTrimsAndOnlyOkCallsBack)
{
    PresetNameDialog dialog ("  Punch ", "", 1.0f);
    juce::StringArray calls;
    auto accept = false;
    dialog.onSave = [&] (const juce::String& name, const juce::String& author)
    {
        calls.add (name + "|" + author);
        return accept;
    };

    EXPECT_EQ (dialog.nameEditor.getHighlightedText(), "  Punch ");   // typing replaces it

    dialog.nameEditor.setText ("   ");
    click (dialog.okButton);
    EXPECT_TRUE (calls.isEmpty());

    dialog.nameEditor.setText ("  Punch ");
    dialog.authorEditor.setText (" Studio  ");
    click (dialog.okButton);
    click (dialog.cancelButton);
    EXPECT_EQ (calls, juce::StringArray ("Punch|Studio"));
    EXPECT_EQ (dialog.nameEditor.getText(), "  Punch ");   // a refusal leaves the texts as typed
}

//==============================================================================
/** One processor for the suite; each test gets a fresh home with the preset roots inside it. */
class PresetBrowserTest : public MessageLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        // Its dialogs are real windows: they need the display to themselves and a window manager.
        if (std::getenv ("DISPLAY") != nullptr)
            displayTurn = std::make_unique<testing_support::ScopedDisplayTurn>();

        processor = new CorvaneAudioProcessor();

        // As the editor does before any preset window of its opens: JUCE's walk to a window
        // manager's frame that just went, as a window hides, may meet a BadWindow, which Xlib's
        // own handler would answer by ending the process.
        OwnXErrors::ignore();
    }

    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
        displayTurn.reset();
    }

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";

        if (! testing_support::displayHasWindowManager())
            GTEST_SKIP() << "needs a window manager (openbox), which must run before the first window of the process opens: use scripts/with-display.sh";

        PresetManagerLumora::setRootFolders (home.folder().getChildFile ("common"), home.folder().getChildFile ("docs"));
        home.folder().getChildFile ("docs").createDirectory();

        for (auto* id : { "presetName", "presetFullPath", "Author" })
            processor->apvts.state.removeProperty (id, nullptr);

        browser = std::make_unique<PresetManagerComponentLumora> (*processor);
        browser->setSize (520, 340);
        browser->onPresetChanged = [this] { ++presetChanges; };
        browser->revealFolder = [this] (const juce::File& f) { revealed.add (f); return true; };
    }

    void TearDown() override
    {
        browser.reset();
        testing_support::pumpMessages (20);
        PresetManagerLumora::setRootFolders ({}, {});

        if (reloaded != nullptr)
            processor = std::exchange (beforeReload, nullptr);

        reloaded.reset();
    }

    /** A new instance restores the project the current one would save, as a host reopening it
        does, and a new browser shows it; the test's processor is that instance from then on. */
    void reloadProject()
    {
        juce::MemoryBlock project;
        processor->getStateInformation (project);
        browser.reset();

        auto next = std::make_unique<CorvaneAudioProcessor>();
        next->setStateInformation (project.getData(), (int) project.getSize());

        if (beforeReload == nullptr)
            beforeReload = processor;

        reloaded = std::move (next);
        processor = reloaded.get();
        browser = std::make_unique<PresetManagerComponentLumora> (*processor);
        browser->setSize (520, 340);
        waitListed (*browser);
    }

    /** The "release" a preset file holds; -1 when it holds none. */
    static float releaseIn (const juce::File& file)
    {
        const auto xml = juce::parseXML (file);

        if (xml != nullptr)
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == "release")
                    return (float) param->getDoubleAttribute ("value");

        return -1.0f;
    }

    juce::File userFolder() const { return PresetManagerLumora::getUserPresetsFolder(); }

    juce::File factoryFolder (const char* category) const
    {
        auto folder = PresetManagerLumora::getFactoryPresetsFolder().getChildFile (category);
        folder.createDirectory();
        return folder;
    }

    juce::File writePreset (const juce::File& folder, const juce::String& name, float release, const juce::String& author = {})
    {
        setRelease (release);
        auto file = folder.getChildFile (name + ".xml");
        folder.createDirectory();
        EXPECT_TRUE (testing_support::savePresetAsXML (processor->apvts, file, author, name));
        return file;
    }

    static void setRelease (float value)
    {
        auto* parameter = processor->apvts.getParameter ("release");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static float release() { return processor->apvts.getRawParameterValue ("release")->load(); }

    juce::String state (const char* id) const { return processor->apvts.state.getProperty (id).toString(); }

    juce::Array<juce::DialogWindow*> dialogs() const { return DialogLauncher::dialogsAround (asking != nullptr ? *asking : *browser); }

    /** The newest open dialog, once it has the title and is modal (framed by the window manager):
        a press's dialog comes once the work asked before it has landed, a while on a busy machine.
        A failure where it does not come. */
    juce::DialogWindow* waitForDialog (const juce::String& title)
    {
        juce::DialogWindow* found = nullptr;
        pumpUntil ([&]
        {
            auto open = dialogs();
            found = open.isEmpty() ? nullptr : open.getLast();
            return found != nullptr && found->getName() == title && found->isCurrentlyModal (false);
        }, 60000);

        if (found == nullptr || found->getName() != title)
        {
            ADD_FAILURE() << "no \"" << title << "\" dialog came; the newest open: " << (found != nullptr ? found->getName() : juce::String ("none"));
            return nullptr;
        }

        return found;
    }

    template <typename Content>
    static Content* contentOf (juce::DialogWindow* window)
    {
        return window != nullptr ? dynamic_cast<Content*> (window->getContentComponent()) : nullptr;
    }

    /** Opens the Save dialog, types the texts and presses OK; returns the name dialog's window. */
    juce::DialogWindow* saveAs (const juce::String& name, const juce::String& author)
    {
        click (browser->saveButton);
        auto* window = waitForDialog ("Save");
        auto* dialog = contentOf<PresetNameDialog> (window);

        if (dialog == nullptr)
            return nullptr;

        dialog->nameEditor.setText (name);
        dialog->authorEditor.setText (author);
        click (dialog->okButton);
        return window;
    }

    /** Presses a message dialog's button by its text. */
    void answer (juce::DialogWindow* window, const juce::String& buttonText)
    {
        auto* dialog = contentOf<LumoraMessageDialog> (window);
        ASSERT_NE (dialog, nullptr);
        click (dialog->firstButton.getButtonText() == buttonText ? dialog->firstButton : dialog->secondButton);
    }

    bool isOpen (juce::DialogWindow* window) const { return dialogs().contains (window); }

    /** Dialogs already looked at; a deleted one's place may be taken by a new one. */
    using SeenDialogs = juce::Array<juce::Component::SafePointer<juce::DialogWindow>>;

    juce::DialogWindow* newestDialogNotIn (const SeenDialogs& seen) const
    {
        juce::DialogWindow* newest = nullptr;
        for (auto* window : dialogs())
            if (! seen.contains (window))
                newest = window;
        return newest;
    }

    /** Answers each dialog that opens as the file work goes on, newest first, as a person would,
        until the work is done and no other is open; each joins seen. Their titles, in turn. */
    juce::StringArray answerNewDialogs (SeenDialogs& seen, const std::function<void (juce::DialogWindow*)>& answerOne)
    {
        juce::StringArray shown;

        for (int round = 0; round < 6; ++round)
        {
            // Twice: a press's answer asks its look in turn.
            EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
            EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
            const juce::Component::SafePointer<juce::DialogWindow> next (newestDialogNotIn (seen));

            if (next == nullptr)
                break;

            seen.add (next);
            shown.add (next->getName());
            EXPECT_TRUE (pumpUntil ([&] { return next != nullptr && next->isCurrentlyModal (false); }, 60000));
            answerOne (next);
            EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (next) || newestDialogNotIn (seen) != nullptr; }, 60000));
        }

        return shown;
    }

    /** Waits for the listing the browser asked for to be shown. */
    void waitListed (PresetManagerComponentLumora& b)
    {
        EXPECT_TRUE (pumpUntil ([&] { return b.isListed(); }, 10000));
    }

    void relist (PresetManagerComponentLumora& b)
    {
        b.refreshPresetSubfolders();
        waitListed (b);
    }

    void relist()   { relist (*browser); }

    void sync()
    {
        browser->syncPresetSelection();
        waitListed (*browser);
    }

    /** Clicks a preset row and waits for its file to be read and loaded (or refused). */
    void clickRow (PresetItemLabel* row)
    {
        browser->itemClicked (row);
        EXPECT_TRUE (testing_support::finishPresetFileWork());
    }

    void selectPreset (const juce::String& name)
    {
        sync();
        for (auto* row : browser->presetList.rows)
            if (row->name == name)
                clickRow (row);
    }

    /** Renames the selected preset as a person does; a question to replace is answered Replace,
        as a person who was told the name is taken would. Whether it was asked. */
    bool renameSelectedTo (const juce::String& name, const juce::String& author = {})
    {
        clickForSelected (browser->renameButton);
        auto* rename = waitForDialog ("Rename Preset");
        EXPECT_NE (rename, nullptr);

        if (rename == nullptr)
            return false;

        contentOf<PresetNameDialog> (rename)->nameEditor.setText (name);

        if (author.isNotEmpty())
            contentOf<PresetNameDialog> (rename)->authorEditor.setText (author);

        click (contentOf<PresetNameDialog> (rename)->okButton);
        EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename) || dialogs().size() > 1; }, 10000));
        const auto asked = isOpen (rename) && dialogs().getLast()->getName() == "Replace Existing Preset";

        if (asked)
        {
            answer (dialogs().getLast(), "Replace");
            EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename) || dialogs().size() > 1; }, 10000));
        }

        return asked;
    }

    /** Presses Rename or Delete: the dialog follows once the work asked for before the press has
        landed, and the file has been found. */
    void clickForSelected (juce::Button& button)
    {
        click (button);
        EXPECT_TRUE (testing_support::finishPresetFileWork());
        EXPECT_TRUE (testing_support::finishPresetFileWork());
    }

    /** Presses a button and waits until the press has been handled. */
    static void press (juce::Button& button)
    {
        bool pressed = false;
        button.onClick = [&pressed] { pressed = true; };
        button.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return pressed; }));
        button.onClick = nullptr;
    }

    /** Opens the editor's preset window, as a person does; its browser's dialogs then count. The
        editor's main panel. */
    MainComponentLumora& openPresetWindow (CorvaneAudioProcessorEditor& editor)
    {
        browser.reset();
        auto& panel = editor.getPanel();
        panel.togglePresetWindow();
        asking = panel.getPresetWindow()->getBrowser();
        return panel;
    }

    /** The preset window's row of that name, if listed. */
    PresetItemLabel* rowNamed (const juce::String& name) const
    {
        for (auto* row : asking->presetList.rows)
            if (row->name == name)
                return row;
        return nullptr;
    }

    /** Holds the folder, as a slow home holds the preset file thread, while the person acts: a look
        of the test's own is held first, so whatever the action asks of the folder waits. */
    void whileHeld (const testing_support::SlowFolder& slow, const juce::File& log, const std::function<void()>& act)
    {
        const auto stalls = [&log] { return testing_support::SlowFolder::stallsIn (log); };
        const auto before = stalls();
        std::atomic<bool> held { false };
        slow.stall();
        std::thread look ([&held, folder = userFolder()]
        {
            while (! held)
                folder.getChildFile ("look").exists();
        });
        EXPECT_TRUE (pumpUntil ([&] { return stalls() > before; }, 60000));
        held = true;
        act();
        slow.answerAgain();
        look.join();
    }

    static inline std::unique_ptr<testing_support::ScopedDisplayTurn> displayTurn;
    static inline CorvaneAudioProcessor* processor = nullptr;
    std::unique_ptr<PresetManagerComponentLumora> browser;
    PresetManagerComponentLumora* asking = nullptr;   // the browser of a preset window a test opened, whose dialogs count
    int presetChanges = 0;
    juce::Array<juce::File> revealed;

private:
    std::unique_ptr<CorvaneAudioProcessor> reloaded;
    CorvaneAudioProcessor* beforeReload = nullptr;
};

TEST_F (PresetBrowserTest, SaveWritesSelectsAndReportsThenReplaceAsksFirst)
{
    processor->apvts.state.setProperty ("presetName", "  ", nullptr);
    click (browser->saveButton);
    auto* first = waitForDialog ("Save");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (contentOf<PresetNameDialog> (first)->nameEditor.getText(), "Untitled");
    EXPECT_EQ (first->getLocalBounds(), juce::Rectangle<int> (437, 188));   // the window is its content's size
    EXPECT_EQ (first->getContentComponent()->getBounds(), first->getLocalBounds());
    first->exitModalState (0);

    setRelease (1.5f);
    auto* nameWindow = saveAs ("Punch", "Studio");
    const auto file = userFolder().getChildFile ("Punch.xml");

    auto* saved = waitForDialog ("Preset Saved");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getContentComponent()->getBounds(), juce::Rectangle<int> (437, 165));
    EXPECT_EQ (saved->getLocalBounds(), juce::Rectangle<int> (437, 165));
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (nameWindow); }));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (PresetManagerLumora::findPreset (file).author, "Studio");
    EXPECT_EQ (presetChanges, 2);
    EXPECT_EQ (state ("presetName"), "Punch");
    EXPECT_EQ (state ("presetFullPath"), file.getFullPathName());
    EXPECT_EQ (state ("Author"), "Studio");
    EXPECT_EQ (browser->lastAuthor, "Studio");
    waitListed (*browser);
    EXPECT_EQ (browser->currentFolder, userFolder());
    EXPECT_EQ (browser->presetList.selectedIndex, 0);
    dialogs().getLast()->exitModalState (0);

    // The same name again: asked first; Cancel keeps the name dialog, Replace rewrites and closes it.
    setRelease (3.0f);
    nameWindow = saveAs ("Punch", "");
    auto* question = waitForDialog ("Preset Already Exists");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (contentOf<LumoraMessageDialog> (question)->messagePane.text.getText(),
               "A preset named Punch already exists.\n\nWould you like to replace it?");
    answer (question, "Cancel");
    EXPECT_TRUE (isOpen (nameWindow));
    EXPECT_EQ (presetChanges, 2);

    click (contentOf<PresetNameDialog> (nameWindow)->okButton);
    answer (waitForDialog ("Preset Already Exists"), "Replace");
    ASSERT_NE (waitForDialog ("Preset Saved"), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (nameWindow); }));
    EXPECT_EQ (presetChanges, 5);
    EXPECT_EQ (PresetManagerLumora::findPreset (file).author, "");   // an empty creator is written as it is
    EXPECT_EQ (browser->lastAuthor, "Studio"); // ... and not remembered

    setRelease (0.5f);
    testing_support::loadPreset (processor->apvts, file);
    EXPECT_NEAR (release(), 3.0f, 0.01f);
}

TEST_F (PresetBrowserTest, RefusedNamesSayWhyKeepTheDialogOpenAndWriteNothing)
{
    const auto tooLong = juce::String::repeatedString ("a", PresetNameRules::maxNameLength + 1);
    const std::pair<juce::String, juce::String> cases[] = {
        { "../escaped",           "A preset name cannot contain \"..\"." },
        { "../../../escaped",     "A preset name cannot contain \"..\"." },
        { "..",                   "A preset name cannot contain \"..\"." },
        { "/tmp/vantrel-escaped", "A preset name cannot contain \"/\", \"\\\" or \":\"." },
        { "sub/escaped",          "A preset name cannot contain \"/\", \"\\\" or \":\"." },
        { "back\\slash",          "A preset name cannot contain \"/\", \"\\\" or \":\"." },
        { "~/escaped",            "A preset name cannot contain \"/\", \"\\\" or \":\"." },
        { "~escaped",             "A preset name cannot start with \"~\"." },
        { "tab\tname",            "A preset name cannot contain tabs, line breaks or other control characters." },
        { "bell\x07ring",         "A preset name cannot contain tabs, line breaks or other control characters." },
        { "Max" + juce::String::charToString (0xffff), "A preset name cannot contain characters that text files cannot hold, such as U+FFFF." },
        { tooLong,                "A preset name can be at most 128 characters long." },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"), 128),
                                  "A preset name is too long for a file name: accented letters, CJK characters and emoji take more room than plain letters." },
        { ".hidden",              "A preset name cannot start or end with a dot or a blank." },
        { "CON",                  "A preset name cannot be a name the system reserves, such as CON or LPT1." },
        { "Fuck Happens",         "This preset cannot be saved." },
    };

    for (auto& [name, reason] : cases)
    {
        auto* nameWindow = saveAs (name, "");
        auto* refusal = waitForDialog ("Preset Cannot Be Saved");
        ASSERT_NE (refusal, nullptr) << name;
        EXPECT_EQ (contentOf<LumoraMessageDialog> (refusal)->messagePane.text.getText(), reason) << name;
        EXPECT_TRUE (isOpen (nameWindow)) << name;
        refusal->exitModalState (0);
        nameWindow->exitModalState (0);
        pumpUntil ([&] { return dialogs().isEmpty(); });
    }

    auto* nameWindow = saveAs ("Fine", "Fuck Head");   // the creator is checked too
    ASSERT_NE (waitForDialog ("Preset Cannot Be Saved"), nullptr);
    EXPECT_TRUE (isOpen (nameWindow));

    EXPECT_TRUE (xmlFilesUnder (home.folder()).isEmpty());
    EXPECT_FALSE (juce::File ("/tmp/vantrel-escaped.xml").exists());
    EXPECT_EQ (presetChanges, 0);

    // A name planted in the project state pre-fills the dialog but is refused all the same.
    processor->apvts.state.setProperty ("presetName", "../../planted", nullptr);
    EXPECT_FALSE (browser->trySaveNewPreset ("../../planted", ""));
    EXPECT_TRUE (xmlFilesUnder (home.folder()).isEmpty());
}

TEST_F (PresetBrowserTest, TheRememberedCreatorIsKeptAsTheStateKeepsIt)
{
    const auto author = juce::String::charToString (0x0b) + juce::String::repeatedString ("a", 5000);
    EXPECT_FALSE (browser->trySaveNewPreset ("Long Creator", author));   // the dialog closes once saved
    ASSERT_NE (waitForDialog ("Preset Saved"), nullptr);

    const auto kept = juce::String::repeatedString ("a", ParameterTreeXml::maxTextLength);
    EXPECT_EQ (browser->lastAuthor, kept);
    auto* settings = processor->analytics.getSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getValue ("presetLastAuthor"), kept);
    EXPECT_EQ (PresetManagerLumora::findPreset (userFolder().getChildFile ("Long Creator.xml")).author, kept);
}

TEST_F (PresetBrowserTest, ALongNameTheRulesAllowIsSaved)
{
    const auto name = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 80);   // 244 bytes with ".xml"
    auto* nameWindow = saveAs (name, "Studio");

    ASSERT_NE (waitForDialog ("Preset Saved"), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (nameWindow); }));
    EXPECT_EQ (PresetManagerLumora::findPreset (userFolder().getChildFile (name + ".xml")).author, "Studio");
    EXPECT_EQ (state ("presetName"), name);
    waitListed (*browser);
    EXPECT_EQ (browser->presetList.selectedIndex, 0);
}

TEST_F (PresetBrowserTest, AReadOnlyUserFolderKeepsTheOldPresetAndReportsNoSuccess)
{
    const auto file = writePreset (userFolder(), "Keep", 1.2f, "Old");
    const auto before = file.loadFileAsString();
    userFolder().setReadOnly (true);

    setRelease (4.0f);
    {
        const ScopedUnprivilegedFileAccess unprivileged;
        auto* nameWindow = saveAs ("Keep", "New");
        answer (waitForDialog ("Preset Already Exists"), "Replace");
        ASSERT_NE (waitForDialog ("Save Failed"), nullptr);
        EXPECT_TRUE (isOpen (nameWindow));
    }

    userFolder().setReadOnly (false);

    for (auto* window : dialogs())
        EXPECT_NE (window->getName(), "Preset Saved");

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (presetChanges, 0);
    EXPECT_TRUE (state ("presetFullPath").isEmpty());
}

TEST_F (PresetBrowserTest, RenameMovesOrReplacesAndDeleteForgets)
{
    writePreset (userFolder(), "Alpha", 1.0f, "A");
    const auto beta = writePreset (userFolder(), "Beta", 2.0f, "B");
    selectPreset ("Alpha");
    ASSERT_EQ (state ("presetName"), "Alpha");
    presetChanges = 0;

    // A plain rename writes the current state under the new name and removes the old file.
    setRelease (5.5f);
    clickForSelected (browser->renameButton);
    auto* rename = waitForDialog ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    auto* dialog = contentOf<PresetNameDialog> (rename);
    EXPECT_EQ (dialog->authorEditor.getText(), "A");
    dialog->nameEditor.setText ("Gamma");
    click (dialog->okButton);
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename); }));

    const auto gamma = userFolder().getChildFile ("Gamma.xml");
    EXPECT_FALSE (userFolder().getChildFile ("Alpha.xml").exists());
    EXPECT_TRUE (gamma.existsAsFile());
    EXPECT_EQ (state ("presetName"), "Gamma");
    EXPECT_EQ (state ("presetFullPath"), gamma.getFullPathName());
    waitListed (*browser);
    ASSERT_GE (browser->selectedPresetIndex, 0);
    EXPECT_EQ (browser->presetList.rows[browser->selectedPresetIndex]->name, "Gamma");
    EXPECT_EQ (presetChanges, 1);

    // Onto an existing preset: asked in the short form; Replace swaps the target for this preset.
    clickForSelected (browser->renameButton);
    rename = waitForDialog ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    contentOf<PresetNameDialog> (rename)->nameEditor.setText ("Beta");
    click (contentOf<PresetNameDialog> (rename)->okButton);
    auto* question = waitForDialog ("Replace Existing Preset");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (contentOf<LumoraMessageDialog> (question)->messagePane.text.getText(), "A preset named Beta already exists. Replace it?");
    answer (question, "Replace");
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename); }));
    EXPECT_FALSE (gamma.exists());
    setRelease (0.5f);
    testing_support::loadPreset (processor->apvts, beta);
    EXPECT_NEAR (release(), 5.5f, 0.01f);

    // Deleting the current preset names "Fresh Start" and leaves nothing selected.
    selectPreset ("Beta");
    presetChanges = 0;
    clickForSelected (browser->deleteButton);
    question = waitForDialog ("Delete Preset");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (contentOf<LumoraMessageDialog> (question)->messagePane.text.getText(),
               "Are you sure you want to delete Beta? This cannot be undone.");
    answer (question, "Delete");
    EXPECT_TRUE (pumpUntil ([&] { return presetChanges == 1; }));
    EXPECT_FALSE (beta.exists());
    EXPECT_EQ (state ("presetName"), "Fresh Start");
    EXPECT_EQ (state ("presetFullPath"), "");
    EXPECT_EQ (state ("presetFileDigest"), "");
    EXPECT_EQ (browser->presetList.selectedIndex, -1);
    EXPECT_EQ (presetChanges, 1);

    // With nothing selected, Rename and Delete do nothing.
    const auto open = dialogs().size();
    clickForSelected (browser->renameButton);
    clickForSelected (browser->deleteButton);
    EXPECT_EQ (dialogs().size(), open);
}

TEST_F (PresetBrowserTest, ARenameWhoseOldFileCannotGoFailsAndLeavesOneFile)
{
    // In a sticky folder an ordinary user may add files but not remove someone else's: the old
    // preset (root's) stays, while the new file and a replaced one (the user's) can be written.
    // The rename fails, and writes nothing.
    const auto alpha = writePreset (userFolder(), "Alpha", 1.0f, "A");
    const auto beta = writePreset (userFolder(), "Beta", 2.0f, "B");
    ASSERT_EQ (chmod (userFolder().getFullPathName().toRawUTF8(), 01777), 0);
    ASSERT_EQ (chown (beta.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    const auto alphaBefore = alpha.loadFileAsString(), betaBefore = beta.loadFileAsString();

    selectPreset ("Alpha");
    presetChanges = 0;
    setRelease (5.5f);

    const auto renameTo = [&] (const juce::String& name, bool replace)
    {
        const ScopedUnprivilegedFileAccess unprivileged;
        clickForSelected (browser->renameButton);
        auto* rename = waitForDialog ("Rename Preset");
        ASSERT_NE (rename, nullptr);
        contentOf<PresetNameDialog> (rename)->nameEditor.setText (name);
        click (contentOf<PresetNameDialog> (rename)->okButton);

        if (replace)
            answer (waitForDialog ("Replace Existing Preset"), "Replace");

        if (auto* failed = waitForDialog ("Rename Failed"))
        {
            EXPECT_EQ (contentOf<LumoraMessageDialog> (failed)->messagePane.text.getText(), "Could not rename preset.");
            EXPECT_TRUE (isOpen (rename)) << name;
        }
        else
        {
            ADD_FAILURE() << "no failure reported for " << name;
        }

        for (auto* window : dialogs())
            window->exitModalState (0);

        pumpUntil ([&] { return dialogs().isEmpty(); });
    };

    renameTo ("Gamma", false);
    EXPECT_FALSE (userFolder().getChildFile ("Gamma.xml").exists());

    // Onto another preset, replaced as the person asked: the old one, which cannot go, is set aside
    // first, so the other is never overwritten by a rename that fails.
    renameTo ("Beta", true);
    EXPECT_EQ (beta.loadFileAsString(), betaBefore);

    EXPECT_EQ (alpha.loadFileAsString(), alphaBefore);
    EXPECT_EQ (xmlFilesUnder (userFolder()).size(), 2);
    EXPECT_EQ (state ("presetName"), "Alpha");
    EXPECT_EQ (state ("presetFullPath"), alpha.getFullPathName());
    EXPECT_EQ (presetChanges, 0);

    // A refused new name says why, as on Save.
    clickForSelected (browser->renameButton);
    auto* rename = waitForDialog ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    contentOf<PresetNameDialog> (rename)->nameEditor.setText ("a/b");
    click (contentOf<PresetNameDialog> (rename)->okButton);
    auto* refusal = waitForDialog ("Preset Cannot Be Saved");
    ASSERT_NE (refusal, nullptr);
    EXPECT_EQ (contentOf<LumoraMessageDialog> (refusal)->messagePane.text.getText(),
               "A preset name cannot contain \"/\", \"\\\" or \":\".");
}

TEST_F (PresetBrowserTest, ARenameToANameOfTheSameFileOnlyChangesTheStoredNames)
{
    // Two hard links are two names of one file, as "abc" and "ABC" are where letter case is
    // ignored: a rename from one to the other must neither ask to replace nor delete anything.
    const auto abc = writePreset (userFolder(), "abc", 3.0f, "A");
    const auto upper = userFolder().getChildFile ("ABC.xml");
    ASSERT_EQ (link (abc.getFullPathName().toRawUTF8(), upper.getFullPathName().toRawUTF8()), 0);
    browser->refreshPresetSubfolders();
    selectPreset ("abc");
    ASSERT_EQ (state ("presetFullPath"), abc.getFullPathName());
    presetChanges = 0;

    click (browser->renameButton);
    auto* rename = waitForDialog ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    contentOf<PresetNameDialog> (rename)->nameEditor.setText ("ABC");
    click (contentOf<PresetNameDialog> (rename)->okButton);
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename) || dialogs().size() > 1; }));
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();

    for (auto* window : dialogs())
        window->exitModalState (0);

    pumpUntil ([&] { return dialogs().isEmpty(); });

    EXPECT_TRUE (abc.existsAsFile());
    EXPECT_TRUE (upper.existsAsFile());
    const auto stored = juce::parseXML (abc);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("presetName"), "ABC");
    EXPECT_EQ (stored->getStringAttribute ("Author"), "A");
    EXPECT_EQ (state ("presetName"), "ABC");
    EXPECT_EQ (state ("presetFullPath"), abc.getFullPathName());
    EXPECT_EQ (presetChanges, 1);
}

TEST_F (PresetBrowserTest, OnADriveThatIgnoresLetterCaseTheDriveSaysWhetherANewSpellingIsThePreset)
{
    // exFAT through its FUSE driver: "été" and "ÉTÉ" name one file, each spelling with an inode of
    // its own; "straße" and "STRASSE" are two, as the drive folds letters one to one. The host sets
    // no locale, as here.
    const testing_support::ExfatFolder drive (home.folder().getChildFile ("exfat.img"), userFolder());

    if (! drive.isMounted())
        GTEST_SKIP() << "needs root, loop devices, exfatprogs and exfat-fuse";

    const auto lower = juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9"), upper = juce::String::fromUTF8 ("\xC3\x89T\xC3\x89");
    const auto listedNames = [this]
    {
        juce::StringArray names;
        for (auto* row : browser->presetList.rows)
            names.add (row->name);
        return names.joinIntoString (",");
    };

    // A new spelling of the preset's own name: the file takes it, with the preset's settings.
    writePreset (userFolder(), lower, 3.0f, "A");
    selectPreset (lower);
    presetChanges = 0;

    EXPECT_FALSE (renameSelectedTo (upper)) << "asked to replace the preset with itself";
    EXPECT_TRUE (dialogs().isEmpty());

    const auto respelled = userFolder().getChildFile (upper + ".xml");
    EXPECT_EQ (xmlFilesUnder (userFolder()), juce::StringArray (respelled.getFullPathName()));
    EXPECT_TRUE (pumpUntil ([&] { return listedNames() == upper; })) << listedNames();
    const auto stored = juce::parseXML (respelled);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("presetName"), upper);
    EXPECT_EQ (stored->getStringAttribute ("Author"), "A");
    EXPECT_EQ (state ("presetName"), upper);
    EXPECT_EQ (state ("presetFullPath"), respelled.getFullPathName());
    EXPECT_NEAR (release(), 3.0f, 0.01f);
    EXPECT_EQ (presetChanges, 1);
    EXPECT_TRUE (respelled.deleteFile());

    // Another preset to the drive: Replace is asked, and only then is it replaced.
    const auto sharp = juce::String::fromUTF8 ("stra\xC3\x9F" "e");
    const auto other = writePreset (userFolder(), "STRASSE", 2.0f, "B");
    const auto file = writePreset (userFolder(), sharp, 1.0f, "C");
    selectPreset (sharp);
    ASSERT_EQ (state ("presetFullPath"), file.getFullPathName());

    EXPECT_TRUE (renameSelectedTo ("strasse")) << "replaced another preset unasked";
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();
    EXPECT_FALSE (file.exists());
    const auto left = xmlFilesUnder (userFolder());   // as listed: the driver may still show STRASSE as it was
    ASSERT_EQ (left.size(), 1);
    EXPECT_TRUE (left[0].equalsIgnoreCase (other.getFullPathName()));
    const auto kept = juce::parseXML (juce::File (left[0]));
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("presetName"), "strasse");
    EXPECT_EQ (kept->getStringAttribute ("Author"), "C");
    EXPECT_EQ (state ("presetName"), "strasse");
    EXPECT_EQ (state ("presetFullPath"), left[0]);
}

TEST_F (PresetBrowserTest, ARenameOntoALinkToThePresetKeepsThePresetAndTheLink)
{
    const auto alpha = writePreset (userFolder(), "alpha", 3.0f, "A");
    const auto beta = userFolder().getChildFile ("beta.xml");
    ASSERT_EQ (symlink ("alpha.xml", beta.getFullPathName().toRawUTF8()), 0);
    selectPreset ("alpha");
    ASSERT_EQ (state ("presetFullPath"), alpha.getFullPathName());

    EXPECT_FALSE (renameSelectedTo ("beta")) << "asked to replace the preset with itself";

    EXPECT_TRUE (alpha.existsAsFile());
    EXPECT_EQ (beta.getLinkedTarget(), alpha);
    const auto stored = juce::parseXML (alpha);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("presetName"), "beta");
    EXPECT_EQ (state ("presetName"), "beta");
}

TEST_F (PresetBrowserTest, APresetThatDidNotLoadIsRenamedAsItIs)
{
    // A preset of a newer build, one past the reader's limit, one this user cannot read: each
    // moves with its bytes; the preset in effect, its names and its values stay as they were.
    const auto good = writePreset (userFolder(), "A Good", 1.5f);
    ASSERT_EQ (chmod (userFolder().getFullPathName().toRawUTF8(), 0777), 0);
    const auto preset = [] (const char* root, const juce::String& padding)
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + " presetName=\"B\">\n<!-- " + padding
               + " -->\n  <PARAM id=\"release\" value=\"9\"/>\n</" + root + ">\n";
    };

    struct Case { const char* name; juce::String text; mode_t mode; };
    const Case cases[] = {
        { "B newer", preset ("lumoraAPVTS2", {}), 0644 },
        { "B large", preset ("lumoraAPVTS", juce::String::repeatedString ("x", (int) PresetManagerLumora::maxPresetFileBytes)), 0644 },
        { "B unreadable", preset ("lumoraAPVTS", {}), 0 },
    };

    for (const auto& c : cases)
    {
        const auto file = userFolder().getChildFile (juce::String (c.name) + ".xml"), moved = userFolder().getChildFile ("Moved.xml");
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, "\n")) << c.name;
        ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), c.mode), 0);
        selectPreset ("A Good");
        presetChanges = 0;
        setRelease (4.0f);

        {
            const ScopedUnprivilegedFileAccess unprivileged;
            clickRow (browser->presetList.rows[1]);
            auto* failed = waitForDialog ("Load Failed");
            ASSERT_NE (failed, nullptr) << c.name;
            answer (failed, "OK");
            EXPECT_FALSE (renameSelectedTo ("Moved")) << c.name;
        }

        EXPECT_TRUE (dialogs().isEmpty()) << c.name << ": " << dialogs().getLast()->getName();
        EXPECT_FALSE (file.exists()) << c.name;
        EXPECT_EQ (moved.loadFileAsString(), c.text) << c.name;
        EXPECT_EQ (state ("presetName"), "A Good") << c.name;
        EXPECT_EQ (state ("presetFullPath"), good.getFullPathName()) << c.name;
        EXPECT_NEAR (release(), 4.0f, 0.01f) << c.name;
        EXPECT_EQ (presetChanges, 0) << c.name;
        EXPECT_TRUE (moved.deleteFile());
    }
}

TEST_F (PresetBrowserTest, APresetThatDidNotLoadIsRenamedAsTheOneInEffectOnceSavedOver)
{
    // Saved over, its file holds the preset in effect: a rename writes that, under the new name.
    const auto file = userFolder().getChildFile ("Newer.xml");
    userFolder().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<lumoraAPVTS2 presetName=\"Newer\"/>"));
    sync();
    clickRow (browser->presetList.rows[0]);
    answer (waitForDialog ("Load Failed"), "OK");

    setRelease (6.5f);
    saveAs ("Newer", "Me");
    answer (waitForDialog ("Preset Already Exists"), "Replace");
    answer (waitForDialog ("Preset Saved"), "OK");
    ASSERT_EQ (state ("presetFullPath"), file.getFullPathName());

    EXPECT_FALSE (renameSelectedTo ("Renamed"));
    const auto renamed = userFolder().getChildFile ("Renamed.xml");
    const auto stored = juce::parseXML (renamed);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("presetName"), "Renamed");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (state ("presetName"), "Renamed");
    EXPECT_EQ (state ("presetFullPath"), renamed.getFullPathName());
}

TEST_F (PresetBrowserTest, AReloadedProjectRenamesItsPresetInEffect)
{
    // The new instance never read p1: the project's state says which bytes were loaded.
    const auto p1 = writePreset (userFolder(), "p1", 3.0f, "Me");
    selectPreset ("p1");
    setRelease (4.0f);
    reloadProject();
    sync();
    ASSERT_EQ (browser->selectedPresetIndex, 0);

    EXPECT_FALSE (renameSelectedTo ("q1"));
    const auto q1 = userFolder().getChildFile ("q1.xml");
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();
    EXPECT_FALSE (p1.exists());
    EXPECT_EQ (state ("presetName"), "q1");
    EXPECT_EQ (state ("presetFullPath"), q1.getFullPathName());
    EXPECT_NEAR (releaseIn (q1), 4.0f, 0.01f);

    // And again, from what the first rename wrote.
    sync();
    EXPECT_FALSE (renameSelectedTo ("r1"));
    const auto r1 = userFolder().getChildFile ("r1.xml");
    EXPECT_FALSE (q1.exists());
    EXPECT_EQ (state ("presetName"), "r1");
    EXPECT_EQ (state ("presetFullPath"), r1.getFullPathName());
    EXPECT_NEAR (releaseIn (r1), 4.0f, 0.01f);
}

TEST_F (PresetBrowserTest, AReloadedProjectChangesOnlyTheCreatorOfItsPreset)
{
    const auto p1 = writePreset (userFolder(), "p1", 3.0f, "Me");
    selectPreset ("p1");
    reloadProject();
    sync();

    EXPECT_FALSE (renameSelectedTo ("p1", "You"));
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();
    const auto stored = juce::parseXML (p1);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("Author"), "You");
    EXPECT_EQ (state ("presetFullPath"), p1.getFullPathName());
}

TEST_F (PresetBrowserTest, ARenamePressedJustAfterAClickRenamesWhatThatClickLoaded)
{
    // aa and bb were both loaded, bb is in effect. While the window reads forty creators, aa is
    // clicked and Rename pressed at once, then "Q", OK: Q holds aa's knobs, never bb's, and no
    // preset is lost. The folder stalls while each press is made, so the reads stay under way.
    const auto fast = home.folder().getChildFile ("fast");
    writePreset (fast, "aa", 1.0f);
    writePreset (fast, "bb", 2.0f);

    for (int i = 0; i < 40; ++i)
        writePreset (fast, "p" + juce::String (i).paddedLeft ('0', 2), 3.0f, "By " + juce::String (i));

    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (fast, userFolder(), 20, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    selectPreset ("aa");
    selectPreset ("bb");
    ASSERT_EQ (state ("presetName"), "bb");

    const auto stalls = [&log] { return testing_support::SlowFolder::stallsIn (log); };
    const auto whileStalled = [&] (const std::function<void()> press)
    {
        const auto before = stalls();
        slow.stall();
        EXPECT_TRUE (pumpUntil ([&] { return stalls() > before; }, 60000));
        press();
        slow.answerAgain();
    };

    // A new window, whose creators are read anew.
    ASSERT_EQ (truncate (log.getFullPathName().toRawUTF8(), 0), 0);
    browser = std::make_unique<PresetManagerComponentLumora> (*processor);
    browser->setSize (520, 340);
    waitListed (*browser);
    ASSERT_TRUE (pumpUntil ([&] { return log.loadFileAsString().contains ("open /p"); }, 60000));

    whileStalled ([&]
    {
        browser->itemClicked (browser->presetList.rows[0]);
        click (browser->renameButton);
    });

    juce::DialogWindow* rename = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (rename = dialogs().isEmpty() ? nullptr : dialogs().getLast()) != nullptr
                                         && rename->getName() == "Rename Preset" && rename->isCurrentlyModal (false); }, 60000));
    contentOf<PresetNameDialog> (rename)->nameEditor.setText ("Q");
    whileStalled ([&] { click (contentOf<PresetNameDialog> (rename)->okButton); });

    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename) || dialogs().size() > 1; }, 60000));
    EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
    EXPECT_NEAR (releaseIn (fast.getChildFile ("Q.xml")), 1.0f, 0.01f);
    EXPECT_NEAR (releaseIn (fast.getChildFile ("bb.xml")), 2.0f, 0.01f);
    EXPECT_EQ (xmlFilesUnder (fast).size(), 42);
    EXPECT_EQ (state ("presetName"), "Q");
}

TEST_F (PresetBrowserTest, ASaveRenameOrDeleteRightAfterAClickOrAnArrowActsOnWhatItLoaded)
{
    // Twenty presets on a slow home, n01 in effect, the preset window open. A row (n04) is clicked,
    // or the presets bar's previous arrow (to n20) pressed, then Save, Rename or Delete at once,
    // while the folder holds that load: the press acts on the preset the load brought, once landed;
    // another row (n06) clicked right after the press does nothing.
    const auto fast = home.folder().getChildFile ("fast"), log = home.folder().getChildFile ("folder.log");
    const auto nameOf = [] (int i) { return "n" + juce::String (i).paddedLeft ('0', 2); };
    const auto releaseOf = [] (int i) { return 0.4f * (float) i; };
    const auto writeMissing = [&]
    {
        for (int i = 1; i <= 20; ++i)
            if (! fast.getChildFile (nameOf (i) + ".xml").exists())
                writePreset (fast, nameOf (i), releaseOf (i), "By " + nameOf (i));
    };

    writeMissing();
    const testing_support::SlowFolder slow (fast, userFolder(), 0, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    CorvaneAudioProcessorEditor editor (*processor, processor->apvts);
    auto& panel = openPresetWindow (editor);

    const auto rowOf = [this, &nameOf] (int i) { return rowNamed (nameOf (i)); };

    struct Case { const char* what; bool arrow; juce::Button& button; int loaded, clickedAfter = 0; };
    const Case cases[] = {
        { "a click, then Save", false, asking->saveButton, 4 },
        { "a click, then Rename", false, asking->renameButton, 4 },
        { "a click, then Delete", false, asking->deleteButton, 4 },
        { "the previous arrow, then Save", true, asking->saveButton, 20 },
        { "the previous arrow, then Rename", true, asking->renameButton, 20 },
        { "the previous arrow, then Delete", true, asking->deleteButton, 20 },
        { "a click, then Rename, then another click", false, asking->renameButton, 4, 6 },
        { "a click, then Delete, then another click", false, asking->deleteButton, 4, 6 },
    };

    for (const auto& c : cases)
    {
        writeMissing();
        relist (*asking);
        asking->itemClicked (rowOf (1));
        EXPECT_TRUE (testing_support::finishPresetFileWork());
        EXPECT_EQ (state ("presetName"), "n01") << c.what;

        whileHeld (slow, log, [&]
        {
            if (c.arrow)
                panel.selectPreviousPreset();
            else
                asking->itemClicked (rowOf (c.loaded));

            press (c.button);

            if (c.clickedAfter > 0)
                asking->itemClicked (rowOf (c.clickedAfter));
        });

        const auto inEffect = c.loaded;
        const auto loaded = fast.getChildFile (nameOf (c.loaded) + ".xml"), made = fast.getChildFile ("made.xml");

        if (&c.button == &asking->deleteButton)
        {
            auto* question = waitForDialog ("Delete Preset");
            ASSERT_NE (question, nullptr) << c.what;
            EXPECT_EQ (contentOf<LumoraMessageDialog> (question)->messagePane.text.getText(),
                       "Are you sure you want to delete " + nameOf (c.loaded) + "? This cannot be undone.") << c.what;
            answer (question, "Delete");
        }
        else
        {
            auto* dialog = contentOf<PresetNameDialog> (waitForDialog (&c.button == &asking->saveButton ? "Save" : "Rename Preset"));
            ASSERT_NE (dialog, nullptr) << c.what;
            EXPECT_EQ (dialog->nameEditor.getText(), nameOf (c.loaded)) << c.what;
            dialog->nameEditor.setText ("made");
            click (dialog->okButton);

            if (&c.button == &asking->saveButton)
                answer (waitForDialog ("Preset Saved"), "OK");

            EXPECT_TRUE (pumpUntil ([&] { return dialogs().isEmpty(); }, 60000)) << c.what;
            EXPECT_NEAR (releaseIn (made), releaseOf (c.loaded), 0.01f) << c.what;
        }

        EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
        EXPECT_TRUE (testing_support::finishPresetFileWork (60000));

        if (&c.button != &asking->deleteButton)
        {
            EXPECT_NEAR (release(), releaseOf (inEffect), 0.01f) << c.what;
            EXPECT_EQ (state ("presetFullPath"), userFolder().getChildFile ("made.xml").getFullPathName()) << c.what;
        }

        EXPECT_EQ (loaded.exists(), &c.button == &asking->saveButton) << c.what;
        EXPECT_TRUE (fast.getChildFile ("n01.xml").existsAsFile()) << c.what;
        made.deleteFile();
    }

    asking = nullptr;
}

TEST_F (PresetBrowserTest, AClickOrAnArrowAfterAPressChangesNothingItWrites)
{
    // n01 loaded on a slow home, its release then turned to 5 and not saved. Save, Rename or
    // Delete is pressed, and right after it, while the folder holds the press's work, a row (n03)
    // is clicked or the next arrow pressed. The press acts on n01 and the knobs of its moment: the
    // click or the arrow does nothing, before the question, under it or after it.
    const auto fast = home.folder().getChildFile ("fast"), log = home.folder().getChildFile ("folder.log");
    const auto made = fast.getChildFile ("made.xml"), n01 = fast.getChildFile ("n01.xml");

    for (int i = 1; i <= 3; ++i)
        writePreset (fast, "n0" + juce::String (i), 0.4f * (float) i);

    const testing_support::SlowFolder slow (fast, userFolder(), 0, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    CorvaneAudioProcessorEditor editor (*processor, processor->apvts);
    auto& panel = openPresetWindow (editor);

    for (auto* button : { &asking->saveButton, &asking->renameButton, &asking->deleteButton })
    {
        for (const auto arrow : { false, true })
        {
            const auto what = button->getButtonText() + (arrow ? ", then the next arrow" : ", then a click on n03");

            if (! n01.existsAsFile())
                writePreset (fast, "n01", 0.4f);

            relist (*asking);
            asking->itemClicked (rowNamed ("n01"));
            EXPECT_TRUE (testing_support::finishPresetFileWork());
            ASSERT_EQ (state ("presetName"), "n01") << what;
            setRelease (5.0f);

            whileHeld (slow, log, [&]
            {
                press (*button);

                if (arrow)
                    panel.selectNextPreset();
                else
                    asking->itemClicked (rowNamed ("n03"));
            });

            if (button == &asking->deleteButton)
            {
                auto* question = waitForDialog ("Delete Preset");
                ASSERT_NE (question, nullptr) << what;
                EXPECT_EQ (contentOf<LumoraMessageDialog> (question)->messagePane.text.getText(),
                           "Are you sure you want to delete n01? This cannot be undone.") << what;
                answer (question, "Delete");
            }
            else
            {
                auto* dialog = contentOf<PresetNameDialog> (waitForDialog (button == &asking->saveButton ? "Save" : "Rename Preset"));
                ASSERT_NE (dialog, nullptr) << what;
                EXPECT_EQ (dialog->nameEditor.getText(), "n01") << what;
                dialog->nameEditor.setText ("made");
                click (dialog->okButton);

                if (button == &asking->saveButton)
                    answer (waitForDialog ("Preset Saved"), "OK");
            }

            EXPECT_TRUE (pumpUntil ([&] { return dialogs().isEmpty(); }, 60000)) << what;
            EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
            EXPECT_TRUE (testing_support::finishPresetFileWork (60000));

            EXPECT_NEAR (release(), 5.0f, 0.01f) << what;
            EXPECT_EQ (n01.existsAsFile(), button == &asking->saveButton) << what;

            if (button == &asking->deleteButton)
            {
                EXPECT_EQ (state ("presetName"), "Fresh Start") << what;
            }
            else
            {
                EXPECT_NEAR (releaseIn (made), 5.0f, 0.01f) << what;
                EXPECT_EQ (state ("presetFullPath"), userFolder().getChildFile ("made.xml").getFullPathName()) << what;
                EXPECT_EQ (asking->listedFiles[asking->selectedPresetIndex], userFolder().getChildFile ("made.xml")) << what;
            }

            made.deleteFile();
        }
    }

    asking = nullptr;
}

TEST_F (PresetBrowserTest, ASaveByAnotherInstanceBetweenAPressAndItsAnswerIsKept)
{
    // p1 is in effect, unchanged. Rename is pressed to keep the name with a new creator (or, on
    // exFAT, which ignores letter case, to change only its case), or Delete; before OK or the
    // confirmation, another instance saves over p1, a file of another size. Their save stays, and
    // the press says it could not act: also another machine's save, where this one's drive keeps
    // attributes a while, as a network drive's client does.
    enum class Drive { plain, exFAT, cached };
    struct Case { const char* what; Drive drive; const char* renamedTo; };
    const Case cases[] = {
        { "a rename keeping the name", Drive::plain, "p1" },
        { "a delete", Drive::plain, nullptr },
        { "a case-only rename on exFAT", Drive::exFAT, "P1" },
        { "a delete where attributes are kept a while", Drive::cached, nullptr },
    };

    const auto fast = home.folder().getChildFile ("fast");
    ASSERT_TRUE (fast.createDirectory());
    juce::StringArray skipped;

    for (const auto& c : cases)
    {
        std::optional<testing_support::ExfatFolder> exfat;
        std::optional<testing_support::SlowFolder> slow;

        if (c.drive == Drive::exFAT)
            exfat.emplace (home.folder().getChildFile ("exfat.img"), userFolder());
        else if (c.drive == Drive::cached)
            slow.emplace (fast, userFolder(), 0, testing_support::SlowFolder::Links::kept, home.folder().getChildFile ("folder.log"),
                          juce::StringArray { "cache=30" });

        if ((exfat.has_value() && ! exfat->isMounted()) || (slow.has_value() && ! slow->isMounted()))
        {
            skipped.add (c.what);
            continue;
        }

        // Where the other instance or machine writes.
        const auto drive = slow.has_value() ? fast : userFolder();
        const auto p1 = writePreset (drive, "p1", 3.0f, "Me");
        browser = std::make_unique<PresetManagerComponentLumora> (*processor);
        browser->setSize (520, 340);
        selectPreset ("p1");
        EXPECT_EQ (state ("presetName"), "p1") << c.what;

        clickForSelected (c.renamedTo != nullptr ? browser->renameButton : browser->deleteButton);
        auto* asked = waitForDialog (c.renamedTo != nullptr ? "Rename Preset" : "Delete Preset");
        ASSERT_NE (asked, nullptr) << c.what;

        const auto theirs = p1.loadFileAsString().replace ("Author=\"Me\"", "Author=\"Someone else\"");
        ASSERT_EQ (PresetManagerLumora::savePreset (p1, { theirs.toRawUTF8(), theirs.getNumBytesAsUTF8() }, true),
                   PresetManagerLumora::Saved::written) << c.what;

        SeenDialogs seen { asked };

        if (auto* nameDialog = contentOf<PresetNameDialog> (asked))
        {
            nameDialog->nameEditor.setText (c.renamedTo);
            nameDialog->authorEditor.setText ("New");
            click (nameDialog->okButton);
        }
        else
        {
            answer (asked, "Delete");
        }

        const auto shown = answerNewDialogs (seen, [&] (juce::DialogWindow* next)
        {
            answer (next, next->getName() == "Replace Existing Preset" ? "Replace" : "OK");
        });

        EXPECT_EQ (shown.joinIntoString (", "), c.renamedTo != nullptr ? "Rename Failed" : "Delete Failed") << c.what;
        const auto left = xmlFilesUnder (drive);
        EXPECT_EQ (left.size(), 1) << c.what << ": " << left.joinIntoString (", ");
        EXPECT_EQ (juce::File (left[0]).loadFileAsString(), theirs) << c.what;

        browser.reset();
        EXPECT_TRUE (testing_support::finishPresetFileWork());

        for (const auto& file : drive.findChildFiles (juce::File::findFiles, false, "*"))
            file.deleteFile();
    }

    if (! skipped.isEmpty())
        GTEST_SKIP() << "needs root, loop devices, exfatprogs, exfat-fuse, /dev/fuse and vantrel-slowfs for: " << skipped.joinIntoString (", ");
}

TEST_F (PresetBrowserTest, ARenameThatCannotWriteTheCreatorTypedSaysSo)
{
    // A project names p1 in effect, but p1.xml holds other bytes since (another machine, an older
    // copy), or the project is older than the digest it keeps. Kept under its name with a new
    // creator, p1 cannot take the knobs: the rename says so, and p1 stays as it is.
    for (const auto olderProject : { false, true })
    {
        const auto p1 = writePreset (userFolder(), "p1", 3.0f, "Me");
        selectPreset ("p1");
        reloadProject();

        if (olderProject)
            processor->apvts.state.removeProperty ("presetFileDigest", nullptr);
        else
            ASSERT_TRUE (p1.replaceWithText (p1.loadFileAsString().replace ("Author=\"Me\"", "Author=\"Them\""), false, false, "\n"));

        const auto before = p1.loadFileAsString();
        sync();
        clickForSelected (browser->renameButton);
        auto* rename = waitForDialog ("Rename Preset");
        ASSERT_NE (rename, nullptr) << olderProject;
        contentOf<PresetNameDialog> (rename)->authorEditor.setText ("New");
        click (contentOf<PresetNameDialog> (rename)->okButton);

        EXPECT_NE (waitForDialog ("Rename Failed"), nullptr) << olderProject;
        EXPECT_EQ (p1.loadFileAsString(), before) << olderProject;
        EXPECT_EQ (state ("presetFullPath"), p1.getFullPathName()) << olderProject;
    }
}

TEST_F (PresetBrowserTest, ARowClickedAfterARenameBeforeTheNewListingLoadsItsOwnPreset)
{
    // aa is renamed to Q; the library is then listed anew, held here at the factory folder. bb's
    // row, clicked meanwhile, loads bb and shows it selected once all is listed.
    writePreset (userFolder(), "aa", 1.0f);
    writePreset (userFolder(), "bb", 2.0f);
    const auto source = home.folder().getChildFile ("factory");
    writePreset (source.getChildFile ("Warm"), "w", 3.0f);

    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (source, PresetManagerLumora::getFactoryPresetsFolder(), 0,
                                            testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    selectPreset ("aa");
    ASSERT_EQ (state ("presetName"), "aa");

    const auto stalls = [&log] { return testing_support::SlowFolder::stallsIn (log); };

    // Looks of the test's own, until one is held, show the folder stalled before the rename
    // begins: the folder takes the signal to stall in its own time.
    slow.stall();
    std::atomic<bool> held { false };
    std::thread look ([&held, folder = PresetManagerLumora::getFactoryPresetsFolder()]
    {
        while (! held)
            folder.getChildFile ("look").exists();
    });
    EXPECT_TRUE (pumpUntil ([&] { return stalls() == 1; }, 60000));
    held = true;

    // Expected, not asserted, until the look is let go.
    renameSelectedTo ("Q");
    EXPECT_EQ (state ("presetName"), "Q");
    EXPECT_TRUE (pumpUntil ([&] { return stalls() == 2; }, 60000));

    for (auto* row : browser->presetList.rows)
        if (row->name == "bb")
            browser->itemClicked (row);

    slow.answerAgain();
    look.join();
    EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();
    EXPECT_EQ (state ("presetName"), "bb");
    EXPECT_NEAR (release(), 2.0f, 0.01f);
    ASSERT_TRUE (juce::isPositiveAndBelow (browser->selectedPresetIndex, browser->presetList.rows.size()));
    EXPECT_EQ (browser->presetList.rows[browser->selectedPresetIndex]->name, "bb");
}

TEST_F (PresetBrowserTest, ASaveOverAPresetReadsEachCreatorOfItsFolderOnce)
{
    // Listed anew after the save, the user folder's rows are made once, and each file read once
    // for its creator: not for the rows of the listing before, nor for another category's first.
    const auto fast = home.folder().getChildFile ("fast");

    for (int i = 0; i < 10; ++i)
        writePreset (fast, "p" + juce::String (i).paddedLeft ('0', 2), 1.0f, "By " + juce::String (i));

    writePreset (factoryFolder ("Bass"), "Low", 2.0f);
    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (fast, userFolder(), 0, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    // The user folder's category comes after Bass: it is clicked, then p03 is.
    relist();
    for (auto* row : browser->categoryList.rows)
        if (row->name == "User")
            browser->itemClicked (row);

    waitListed (*browser);
    for (auto* row : browser->presetList.rows)
        if (row->name == "p03")
            clickRow (row);

    ASSERT_EQ (state ("presetName"), "p03");
    ASSERT_TRUE (pumpUntil ([&] { return testing_support::showsEveryCreator (*browser); }));
    ASSERT_EQ (truncate (log.getFullPathName().toRawUTF8(), 0), 0);

    saveAs ("p03", "New");
    answer (waitForDialog ("Preset Already Exists"), "Replace");
    answer (waitForDialog ("Preset Saved"), "OK");
    EXPECT_TRUE (pumpUntil ([&] { return browser->isListed() && testing_support::showsEveryCreator (*browser); }));
    EXPECT_TRUE (testing_support::finishPresetFileWork());

    std::map<juce::String, int> opened;
    for (const auto& request : testing_support::SlowFolder::requestsIn (log))
        if (request.operation == "open" && request.path.startsWith ("/p"))
            ++opened[request.path];

    for (int i = 0; i < 10; ++i)
    {
        if (i != 3)
        {
            EXPECT_EQ (opened["/p" + juce::String (i).paddedLeft ('0', 2) + ".xml"], 1) << i;
        }
    }

    EXPECT_EQ (browser->currentFolder, userFolder());
    EXPECT_EQ (browser->presetList.rows[browser->selectedPresetIndex]->name, "p03");
    EXPECT_EQ (browser->presetList.rows[browser->selectedPresetIndex]->author, "New");
}

TEST_F (PresetBrowserTest, AClickWhileTheCreatorsAreReadLoadsAfterOneBatchOfThemAtMost)
{
    // Sixty presets on a slow folder: a click on a row in view, whose creator was read first, is
    // loaded once the creators' job under way (four files) ends, not behind the rows below.
    const auto fast = home.folder().getChildFile ("fast");

    for (int i = 0; i < 60; ++i)
        writePreset (fast, "p" + juce::String (i).paddedLeft ('0', 2), i == 1 ? 5.0f : 2.0f, "By " + juce::String (i));

    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (fast, userFolder(), 20, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    relist();
    ASSERT_TRUE (pumpUntil ([&] { return log.loadFileAsString().contains ("open /p04"); }, 60000));
    ASSERT_TRUE (browser->presetList.rowsInView().contains (1));

    // A look at a mark tells the folder's log where the click is.
    struct stat info;
    stat (userFolder().getChildFile ("click-mark").getFullPathName().toRawUTF8(), &info);
    browser->itemClicked (browser->presetList.rows[1]);
    ASSERT_TRUE (pumpUntil ([&] { return state ("presetName") == "p01"; }, 60000));
    EXPECT_NEAR (release(), 5.0f, 0.01f);
    EXPECT_TRUE (pumpUntil ([&] { return testing_support::showsEveryCreator (*browser); }, 60000));

    const auto requests = testing_support::SlowFolder::requestsIn (log);
    const auto mark = std::find_if (requests.begin(), requests.end(), [] (const auto& r) { return r.path == "/click-mark"; });
    const auto loading = std::find_if (mark, requests.end(), [] (const auto& r) { return r.path == "/p01.xml"; });
    ASSERT_NE (loading, requests.end());
    std::set<juce::String> readFirst;

    for (auto r = mark; r != loading; ++r)
        if (r->path.startsWith ("/p"))
            readFirst.insert (r->path);

    EXPECT_LE (readFirst.size(), 4u) << "creators read between the click and its load";

    // The click came while creators were still to be read: some were read after its load.
    EXPECT_TRUE (std::any_of (loading + 1, requests.end(), [] (const auto& r) { return r.path.startsWith ("/p") && r.path != "/p01.xml"; }));
}

TEST_F (PresetBrowserTest, RenameOrDeleteOfAnEntryThatIsNoFileSaysItFailed)
{
    // The listed preset was replaced by a folder or a pipe: the press says it cannot act. A file
    // that is gone, with nothing in its place, asks and says nothing, as before.
    struct Case { juce::Button* button; const char* becomes; juce::String failure, text; };
    const Case cases[] = {
        { &browser->renameButton, "folder",  "Rename Failed", "Could not rename preset." },
        { &browser->renameButton, "pipe",    "Rename Failed", "Could not rename preset." },
        { &browser->renameButton, "nothing", {}, {} },
        { &browser->deleteButton, "folder",  "Delete Failed", "Could not delete preset." },
        { &browser->deleteButton, "pipe",    "Delete Failed", "Could not delete preset." },
        { &browser->deleteButton, "nothing", {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto x = writePreset (userFolder(), "x", 1.0f);
        selectPreset ("x");
        ASSERT_EQ (browser->presetList.selectedIndex, 0) << c.becomes;
        ASSERT_TRUE (x.deleteFile());

        if (juce::String (c.becomes) == "folder")
        {
            ASSERT_TRUE (x.createDirectory());
        }
        else if (juce::String (c.becomes) == "pipe")
        {
            ASSERT_EQ (mkfifo (x.getFullPathName().toRawUTF8(), 0644), 0);
        }

        clickForSelected (*c.button);

        if (c.failure.isEmpty())
        {
            EXPECT_TRUE (dialogs().isEmpty()) << c.becomes << ": " << dialogs().getLast()->getName();
        }
        else
        {
            auto* failed = waitForDialog (c.failure);
            EXPECT_NE (failed, nullptr) << c.failure << ", " << c.becomes;

            if (failed != nullptr)
            {
                EXPECT_EQ (contentOf<LumoraMessageDialog> (failed)->messagePane.text.getText(), c.text);
                answer (failed, "OK");
            }
        }

        EXPECT_EQ (juce::String (c.becomes) != "nothing", x.exists()) << c.becomes;
        unlink (x.getFullPathName().toRawUTF8());
        rmdir (x.getFullPathName().toRawUTF8());
    }
}

TEST_F (PresetBrowserTest, AListedNameBeginningWithATildeStaysInItsFolder)
{
    // JUCE reads a path beginning with "~" as a home folder, or else as one in the working folder,
    // where a file of the same name waits here.
    const auto working = home.folder().getChildFile ("working");
    const auto top = juce::File (userFolder().getFullPathName() + "/~Top.xml"), decoy = juce::File (working.getFullPathName() + "/~Top.xml");
    ASSERT_TRUE (userFolder().createDirectory() && working.createDirectory());

    for (auto [file, release, author] : { std::tuple (top, 2.0f, "Folder"), std::tuple (decoy, 9.0f, "Decoy") })
    {
        setRelease (release);
        ASSERT_TRUE (testing_support::savePresetAsXML (processor->apvts, file, author, "~Top"));
    }
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (working.setAsCurrentWorkingDirectory());

    setRelease (0.5f);
    selectPreset ("~Top");
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();
    EXPECT_NEAR (release(), 2.0f, 0.01f);
    EXPECT_EQ (state ("presetFullPath"), top.getFullPathName());
    EXPECT_TRUE (pumpUntil ([&] { return testing_support::showsEveryCreator (*browser); }));
    EXPECT_EQ (browser->presetList.rows[0]->author, "Folder");

    clickForSelected (browser->deleteButton);
    answer (waitForDialog ("Delete Preset"), "Delete");
    EXPECT_TRUE (testing_support::finishPresetFileWork());
    EXPECT_FALSE (top.exists());
    EXPECT_TRUE (decoy.existsAsFile());

    previous.setAsCurrentWorkingDirectory();
}

TEST_F (PresetBrowserTest, ASecondPressOfOkOrReplaceIsNoSecondRename)
{
    // A double click on OK, or on Replace, while the rename it confirmed runs: the second press
    // confirms nothing. exFAT on a device that answers each block operation after 30 ms, as a slow
    // stick does, and an ordinary folder.
    const auto device = home.folder().getChildFile ("device");
    ASSERT_TRUE (device.createDirectory());
    const testing_support::SlowFolder slowDevice (device, home.folder().getChildFile ("stick"), 30);
    std::optional<testing_support::ExfatFolder> drive;

    if (slowDevice.isMounted())
        drive.emplace (home.folder().getChildFile ("stick/exfat.img"), userFolder());

    const auto lower = juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9"), upper = juce::String::fromUTF8 ("\xC3\x89T\xC3\x89");
    struct Case { const char* what; juce::String from, to; bool onExfat; const char* taken; };
    const Case cases[] = {
        { "OK twice on exFAT", lower, upper, true, nullptr },
        { "OK twice", "abc", "Kept", false, nullptr },
        { "Replace twice", "abc", "Kept", false, "Kept" },
    };

    for (const auto& c : cases)
    {
        // The exFAT case needs root, /dev/fuse, loop devices, exfatprogs and exfat-fuse; then the
        // ordinary folder takes the user folder's place again.
        if (! c.onExfat)
            drive.reset();
        else if (! drive.has_value() || ! drive->isMounted())
            continue;

        for (const auto& name : xmlFilesUnder (userFolder()))
            juce::File (name).deleteFile();

        writePreset (userFolder(), c.from, 3.0f, "A");

        if (c.taken != nullptr)
            writePreset (userFolder(), c.taken, 1.0f, "B");

        selectPreset (c.from);
        clickForSelected (browser->renameButton);
        auto* rename = waitForDialog ("Rename Preset");
        ASSERT_NE (rename, nullptr) << c.what;
        auto* dialog = contentOf<PresetNameDialog> (rename);
        dialog->nameEditor.setText (c.to);

        SeenDialogs seen { rename };
        juce::Button* confirm = &dialog->okButton;

        if (c.taken != nullptr)
        {
            click (dialog->okButton);
            auto* question = waitForDialog ("Replace Existing Preset");
            ASSERT_NE (contentOf<LumoraMessageDialog> (question), nullptr) << c.what;
            seen.add (question);
            confirm = &contentOf<LumoraMessageDialog> (question)->firstButton;
        }

        confirm->triggerClick();
        confirm->triggerClick();

        // The presses have done all they will once the name dialog has gone, or something new
        // asks, and the work is done. A question is answered Replace, as a person told the name is
        // taken would; a message, OK.
        EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename) || newestDialogNotIn (seen) != nullptr; }, 30000)) << c.what;
        const auto shown = answerNewDialogs (seen, [this] (juce::DialogWindow* next)
        {
            answer (next, next->getName() == "Replace Existing Preset" ? "Replace" : "OK");
        });

        EXPECT_TRUE (shown.isEmpty()) << c.what << ": " << shown.joinIntoString (", ");
        const auto renamed = userFolder().getChildFile (c.to + ".xml");
        EXPECT_EQ (xmlFilesUnder (userFolder()), juce::StringArray (renamed.getFullPathName())) << c.what;
        const auto stored = juce::parseXML (renamed);
        EXPECT_TRUE (stored != nullptr && stored->getStringAttribute ("presetName") == c.to && stored->getStringAttribute ("Author") == "A")
            << c.what << ": " << renamed.loadFileAsString();
        EXPECT_EQ (state ("presetFullPath"), renamed.getFullPathName()) << c.what;
    }
}

TEST_F (PresetBrowserTest, APresetInEffectWhoseFileNoLongerLoadsIsRenamedAsItIs)
{
    // "Master" is loaded; then a newer build, or another machine, writes a file of another kind in
    // its place, which this instance cannot load. Its bytes never became the state: a rename moves
    // them as they are, not this instance's knobs, and the preset in effect follows its file.
    const auto master = writePreset (userFolder(), "Master", 2.0f, "Me");
    selectPreset ("Master");
    ASSERT_EQ (state ("presetFullPath"), master.getFullPathName());

    const juce::String newer ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumoraAPVTS2 presetName=\"Master\" Author=\"Newer\"/>\n");
    ASSERT_TRUE (master.replaceWithText (newer, false, false, "\n"));
    selectPreset ("Master");
    answer (waitForDialog ("Load Failed"), "OK");
    setRelease (7.0f);

    EXPECT_FALSE (renameSelectedTo ("Master old"));
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();
    EXPECT_FALSE (master.exists());
    EXPECT_EQ (userFolder().getChildFile ("Master old.xml").loadFileAsString(), newer);
    EXPECT_EQ (state ("presetName"), "Master old");
    EXPECT_EQ (state ("presetFullPath"), userFolder().getChildFile ("Master old.xml").getFullPathName());
    EXPECT_NEAR (release(), 7.0f, 0.01f);
}

TEST_F (PresetBrowserTest, APresetInEffectThatAnotherInstanceSavedOverIsRenamedAsItIs)
{
    // "Master" is loaded and its knobs turned; then another instance saves over it. A rename
    // moves what that instance saved, not these knobs; renamed while it still holds what was
    // loaded, it takes the knobs as before.
    const auto master = writePreset (userFolder(), "Master", 2.0f, "Me");
    selectPreset ("Master");
    setRelease (7.0f);
    const auto theirs = master.loadFileAsString().replace ("Author=\"Me\"", "Author=\"Them\"");
    ASSERT_TRUE (master.replaceWithText (theirs, false, false, "\r\n"));
    const auto saved = master.loadFileAsString();

    EXPECT_FALSE (renameSelectedTo ("Their Master"));
    EXPECT_TRUE (dialogs().isEmpty()) << dialogs().getLast()->getName();
    EXPECT_FALSE (master.exists());
    EXPECT_EQ (userFolder().getChildFile ("Their Master.xml").loadFileAsString(), saved);
    EXPECT_NEAR (release(), 7.0f, 0.01f);

    const auto mine = writePreset (userFolder(), "Mine", 3.0f, "Me");
    selectPreset ("Mine");
    setRelease (4.0f);
    EXPECT_FALSE (renameSelectedTo ("Still Mine"));
    const auto renamed = userFolder().getChildFile ("Still Mine.xml");
    EXPECT_FALSE (mine.exists());
    ASSERT_TRUE (testing_support::loadPreset (processor->apvts, renamed));
    EXPECT_NEAR (release(), 4.0f, 0.01f);
    EXPECT_EQ (state ("presetFullPath"), renamed.getFullPathName());
}

TEST_F (PresetBrowserTest, OnAFolderThatRefusesLinksANewPresetIsSaved)
{
    // As user-space file systems without hard links answer: a link as on a read-only drive.
    const auto source = home.folder().getChildFile ("linkless");
    ASSERT_TRUE (source.createDirectory());
    const testing_support::SlowFolder folder (source, userFolder(), 0, testing_support::SlowFolder::Links::refused);

    if (! folder.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    saveAs ("Fresh", "Me");
    EXPECT_NE (waitForDialog ("Preset Saved"), nullptr);
    EXPECT_TRUE (source.getChildFile ("Fresh.xml").existsAsFile());

    // A taken name is still never replaced unasked.
    for (auto* window : dialogs())
        window->exitModalState (0);

    saveAs ("Fresh", "Me");
    EXPECT_NE (waitForDialog ("Preset Already Exists"), nullptr);
}

namespace
{
    /** A host that quits right after the person confirmed a save or a rename (ACTION), while the
        browser it had just opened still lists a slow folder: its plug-in and JUCE go, then the
        process ends. */
    const testing_support::ChildRoutine confirmsAndQuits ("confirmsAndQuits", []
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        PresetManagerLumora::setRootFolders (juce::File (std::getenv ("PRESET_COMMON")), juce::File (std::getenv ("PRESET_DOCS")));
        CorvaneAudioProcessor plugin;

        // The browser lists the folder as it opens; once the work posted just before it has been
        // answered, that listing is under way.
        bool opened = false;
        PresetFileWorker before;
        before.post ([&opened] (const PresetFileWorker::Task& task) { task.handOver ([&opened] { opened = true; }); });
        PresetManagerComponentLumora presets (plugin);

        if (! testing_support::pumpUntil ([&] { return opened; }, 10000))
            return 1;

        if (juce::String (std::getenv ("ACTION")) == "save")
            presets.trySaveNewPreset ("Kept", "Mine");
        else
            presets.tryRenamePreset ("Kept", "Mine", PresetManagerLumora::getUserPresetsFolder().getChildFile ("p1.xml"));

        return 0;
    });
}

namespace
{
    /** A host whose drive refuses every removal (an I/O error) renames its preset in effect, p1,
        to Kept, as OK of the Rename dialog does; prints the titles of the dialogs that follow. */
    const testing_support::ChildRoutine renamesWhileRemovalsFail ("renamesWhileRemovalsFail", []
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        PresetManagerLumora::setRootFolders (juce::File (std::getenv ("PRESET_COMMON")), juce::File (std::getenv ("PRESET_DOCS")));
        CorvaneAudioProcessor plugin;
        const auto p1 = PresetManagerLumora::getUserPresetsFolder().getChildFile ("p1.xml");
        PresetManagerComponentLumora presets (plugin);

        if (! testing_support::loadPreset (plugin.apvts, p1) || ! testing_support::pumpUntil ([&] { return presets.isListed(); }, 10000)
             || ! testing_support::refuseSystemCall ("unlinkat", EIO) || ! testing_support::refuseSystemCall ("unlink", EIO))
            return 1;

        presets.tryRenamePreset ("Kept", "Mine", p1);
        testing_support::pumpUntil ([&] { return ! DialogLauncher::dialogsAround (presets).isEmpty(); }, 60000);

        for (auto* dialog : DialogLauncher::dialogsAround (presets))
            std::printf ("dialog: %s\n", dialog->getName().toRawUTF8());

        std::printf ("in effect: %s\n", plugin.apvts.state.getProperty ("presetFullPath").toString().toRawUTF8());
        return 0;
    });
}

TEST_F (PresetBrowserTest, ARenameWhoseOldFileCannotGoSaysItIsIncomplete)
{
    // Every removal fails, as on a failing drive: the rename of the preset in effect writes its
    // knobs under the new name, which it takes, and says that the old file is still listed.
    writePreset (userFolder(), "p1", 2.0f);

    const auto run = testing_support::runChild ("renamesWhileRemovalsFail", {
        { "PRESET_COMMON", home.folder().getChildFile ("common").getFullPathName().toStdString() },
        { "PRESET_DOCS", home.folder().getChildFile ("docs").getFullPathName().toStdString() } });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (juce::String (run.output).fromFirstOccurrenceOf ("dialog: ", true, false),
               "dialog: Rename Incomplete\nin effect: " + userFolder().getChildFile ("Kept.xml").getFullPathName() + "\n") << run.output;
    EXPECT_NEAR (releaseIn (userFolder().getChildFile ("p1.xml")), 2.0f, 0.01f);
    EXPECT_NEAR (releaseIn (userFolder().getChildFile ("Kept.xml")), 2.0f, 0.01f);
    EXPECT_EQ (PresetManagerLumora::findPresetFiles (userFolder()).size(), 2);
}

TEST_F (PresetBrowserTest, ASaveOrRenameConfirmedJustBeforeTheHostQuitsStillLands)
{
    // Every operation answered after a fifth of a second: the listing outlasts the host's way out.
    const auto fast = home.folder().getChildFile ("fast");
    ASSERT_TRUE (fast.createDirectory());
    const testing_support::SlowFolder slow (fast, userFolder(), 200);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    for (auto* action : { "save", "rename" })
    {
        fast.getChildFile ("Kept.xml").deleteFile();
        writePreset (fast, "p1", 2.0f);

        const auto run = testing_support::runChild ("confirmsAndQuits", {
            { "PRESET_COMMON", home.folder().getChildFile ("common").getFullPathName().toStdString() },
            { "PRESET_DOCS", home.folder().getChildFile ("docs").getFullPathName().toStdString() },
            { "ACTION", std::string (action) } });

        EXPECT_EQ (run.exitCode, 0) << action << "\n" << run.output;
        EXPECT_TRUE (fast.getChildFile ("Kept.xml").existsAsFile()) << action;
        EXPECT_NE (fast.getChildFile ("p1.xml").exists(), juce::String (action) == "rename") << action;
    }
}

TEST_F (PresetBrowserTest, APressAndTheQuestionItLeadsToAskASlowHomeAHandfulOfTimes)
{
    // Documents on a folder that answers no look-up from memory, as a network home, the presets
    // five folders deep. A Rename or Delete press opens the preset's folder once and reads the
    // preset; OK onto a taken name asks only about that name before the question.
    const auto fast = home.folder().getChildFile ("fast"), docs = home.folder().getChildFile ("docs");
    const auto fastUser = fast.getChildFile ("[Orvik] Lumora/Presets/Vantrel Cut/User");

    for (auto* name : { "p1", "p2" })
        writePreset (fastUser, name, 2.0f, "Me");   // of one size

    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (fast, docs, 0, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    selectPreset ("p1");

    // What the preset file thread asked since the last step, once the browser has nothing left to do.
    const auto askedSince = [&]
    {
        EXPECT_TRUE (pumpUntil ([&] { return browser->isListed() && testing_support::showsEveryCreator (*browser); }, 10000));
        EXPECT_TRUE (testing_support::finishPresetFileWork());
        juce::StringArray asked;
        for (const auto& request : testing_support::SlowFolder::requestsIn (log))
            if (request.thread != (int) gettid())
                asked.add (request.operation + " " + request.path);
        EXPECT_EQ (truncate (log.getFullPathName().toRawUTF8(), 0), 0);
        return asked;
    };

    const auto expectAtMost = [&] (int bound, const char* what)
    {
        const auto asked = askedSince();
        EXPECT_GT (asked.size(), 0) << what;
        EXPECT_LE (asked.size(), bound) << what << ":\n" << asked.joinIntoString ("\n");
    };

    for (auto* button : { &browser->deleteButton, &browser->renameButton })
    {
        askedSince();
        clickForSelected (*button);
        ASSERT_NE (waitForDialog (button == &browser->renameButton ? "Rename Preset" : "Delete Preset"), nullptr);
        expectAtMost (20, "a press");

        if (button == &browser->deleteButton)
            answer (dialogs().getLast(), "Cancel");
    }

    auto* rename = dialogs().getLast();
    contentOf<PresetNameDialog> (rename)->nameEditor.setText ("p2");
    click (contentOf<PresetNameDialog> (rename)->okButton);
    ASSERT_NE (waitForDialog ("Replace Existing Preset"), nullptr);
    expectAtMost (5, "OK onto a taken name, to its question");

    answer (dialogs().getLast(), "Replace");
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename); }, 10000));
    EXPECT_EQ (xmlFilesUnder (fastUser), juce::StringArray (fastUser.getChildFile ("p2.xml").getFullPathName()));
}

namespace
{
    /** A host whose preset window lists the library or reads its creators from a slow folder when
        the person closes the editor and quits: once the folder was asked for QUIT_WHEN, the window
        goes, then a look at QUIT_MARK tells the folder when, then the plug-in, JUCE and the process end. */
    const testing_support::ChildRoutine readsAndQuits ("readsAndQuits", []
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        PresetManagerLumora::setRootFolders (juce::File (std::getenv ("PRESET_COMMON")), juce::File (std::getenv ("PRESET_DOCS")));
        CorvaneAudioProcessor plugin;
        const juce::File log (std::getenv ("FOLDER_LOG"));

        {
            PresetManagerComponentLumora presets (plugin);
            presets.setSize (520, 340);

            if (! testing_support::pumpUntil ([&] { return log.loadFileAsString().contains (std::getenv ("QUIT_WHEN")); }, 60000))
                return 1;
        }

        struct stat info;
        return stat (std::getenv ("QUIT_MARK"), &info) == 0 ? 2 : 0;
    });
}

TEST_F (PresetBrowserTest, AQuitLeavesTheReadsNobodyWillSeeAtTheirNextFileOperation)
{
    // The whole Documents folder answers every operation after 100 ms, so that each file operation
    // on a preset looks its folders up one by one, as on a network home. The presets are links
    // (to a folder beside), which the listing looks at one by one, and large, so that a creator is
    // read in several parts.
    const auto fast = home.folder().getChildFile ("fast"), docs = home.folder().getChildFile ("docs");
    const auto user = fast.getChildFile ("[Orvik] Lumora/Presets/Vantrel Cut/User"), store = user.getSiblingFile ("Store");
    ASSERT_TRUE (user.createDirectory());

    for (int i = 0; i < 6; ++i)
    {
        const auto name = "p" + juce::String (i) + ".xml";
        const auto file = writePreset (store, "p" + juce::String (i), 2.0f, "Me");
        ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("</lumoraAPVTS>", "<!--" + juce::String::repeatedString ("x", 600000) + "--></lumoraAPVTS>")));
        ASSERT_EQ (symlink (("../Store/" + name).toRawUTF8(), user.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    }

    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (fast, docs, 100, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    // Quit while the library is listed (its folder read, its presets still to look at), and while
    // a creator is read (its file just opened).
    for (auto* quitWhen : { "readdir /[Orvik] Lumora/Presets/Vantrel Cut/User", "open /" })
    {
        ASSERT_EQ (truncate (log.getFullPathName().toRawUTF8(), 0), 0);   // the folder appends to it
        const auto run = testing_support::runChild ("readsAndQuits", {
            { "PRESET_COMMON", home.folder().getChildFile ("common").getFullPathName().toStdString() },
            { "PRESET_DOCS", docs.getFullPathName().toStdString() },
            { "FOLDER_LOG", log.getFullPathName().toStdString() },
            { "QUIT_WHEN", quitWhen },
            { "QUIT_MARK", docs.getChildFile ("quit-mark").getFullPathName().toStdString() } });

        ASSERT_EQ (run.exitCode, 0) << quitWhen << "\n" << run.output;

        // What the folder was asked for presets from the look at the mark on: at most the file
        // operation under way (a look through a link reaches its file in four requests), not the
        // rest of the file or the other presets.
        const auto requests = testing_support::SlowFolder::requestsIn (log);
        const auto mark = std::find_if (requests.begin(), requests.end(), [] (const auto& r) { return r.path == "/quit-mark"; });
        ASSERT_NE (mark, requests.end()) << quitWhen << "\n" << log.loadFileAsString();

        juce::StringArray afterQuit;
        for (auto r = mark + 1; r < requests.end(); ++r)
            if (r->path.endsWith (".xml"))
                afterQuit.add (r->operation + " " + r->path);

        EXPECT_LE (afterQuit.size(), 4) << quitWhen << "\n" << afterQuit.joinIntoString ("\n");
    }
}

namespace
{
    const juce::String savedOverText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumoraAPVTS presetName=\"p1\" Author=\"New\"/>\n");

    /** A host whose person confirmed Replace on a save over PRESET_FILE just before quitting, on a
        folder that answers every operation after seconds: the plug-in, JUCE and the process end. */
    const testing_support::ChildRoutine savesOverAndQuits ("savesOverAndQuits", []
    {
        const juce::File preset (std::getenv ("PRESET_FILE"));
        CorvaneAudioProcessor plugin;

        // Posted as the browser posts it once Replace is pressed, holding all it uses: the work may
        // outlive whatever the process ends.
        PresetFileWorker files;
        files.post ([preset, bytes = juce::MemoryBlock (savedOverText.toRawUTF8(), savedOverText.getNumBytesAsUTF8())] (const PresetFileWorker::Task&)
        {
            PresetManagerLumora::savePreset (preset, bytes, true);
        });

        std::printf ("quit at %lld\n", (long long) std::chrono::steady_clock::now().time_since_epoch().count());
        std::fflush (stdout);
        return 0;
    });
}

TEST_F (PresetBrowserTest, AQuitWaitsForConfirmedWorkSecondsAtMost)
{
    // Every operation answered after five seconds: the save would take a minute and more. The quit
    // waits for it only so long, then leaves it to finish without the host: the host ends cleanly,
    // and the preset is the old one or the new one, whole.
    const auto fast = home.folder().getChildFile ("fast");
    const auto preset = fast.getChildFile ("p1.xml");
    writePreset (fast, "p1", 2.0f, "Old");
    const auto old = preset.loadFileAsString();
    const testing_support::SlowFolder slow (fast, userFolder(), 5000);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    const auto run = testing_support::runChild ("savesOverAndQuits", {
        { "PRESET_FILE", userFolder().getChildFile ("p1.xml").getFullPathName().toStdString() } });
    const auto ended = std::chrono::steady_clock::now().time_since_epoch().count();

    ASSERT_EQ (run.exitCode, 0) << run.output;
    long long quitAt = 0;
    ASSERT_EQ (std::sscanf (run.output.c_str() + run.output.find ("quit at "), "quit at %lld", &quitAt), 1) << run.output;

    // The bound, the operation under way when it passed, and the process's own end.
    const auto tookSeconds = std::chrono::duration<double> (std::chrono::steady_clock::duration (ended - quitAt)).count();
    EXPECT_LT (tookSeconds, (double) PresetFileWorker::longestWaitAtEnd.count() + 20.0);

    const auto left = preset.loadFileAsString();
    EXPECT_TRUE (left == old || left == savedOverText) << left;
}

namespace
{
    /** Runs a function among the ends of the process's static objects: one made before the preset
        file thread is first used ends after the thread's end, one made after it ends before. */
    struct AtProcessEnd
    {
        std::function<void()> run;
        ~AtProcessEnd()   { run(); }
    };

    /** A host that quits while a read under way goes on without end, as a read inside one long call
        to a slow drive does: the folder (SLOW_FOLDER) is asked about "/end-begins" as the preset
        file thread's end begins, and about "/end-done" once it has run. */
    const testing_support::ChildRoutine quitsDuringARead ("quitsDuringARead", []
    {
        const std::string folder (std::getenv ("SLOW_FOLDER"));
        const auto look = [folder] (const char* name) { struct stat info; stat ((folder + name).c_str(), &info); };
        static const AtProcessEnd endDone { [look] { look ("/end-done"); } };

        const auto reading = std::make_shared<std::atomic<bool>> (false);
        auto files = std::make_unique<PresetFileWorker>();
        files->postLatest (1, { [look, reading] (const PresetFileWorker::Task&)
        {
            for (*reading = true;;)
                look ("/p.xml");
        } });

        static const AtProcessEnd endBegins { [look] { look ("/end-begins"); } };

        if (! testing_support::pumpUntil ([&] { return reading->load(); }, 60000))
            return 1;

        files.reset();
        return 0;
    });

    /** A host that makes a preset worker before the plug-in's first file work and ends it from its
        own static objects' end, after the plug-in's: what it asks then does nothing. */
    const testing_support::ChildRoutine hostEndsAWorkerLast ("hostEndsAWorkerLast", []
    {
        static std::unique_ptr<PresetFileWorker> hostsWorker;
        static const AtProcessEnd hostsEnd { []
        {
            hostsWorker->post ([] (const PresetFileWorker::Task&) {});
            hostsWorker->postLatest (1, { [] (const PresetFileWorker::Task&) {} });
            hostsWorker->cancel (1);
            hostsWorker.reset();
            std::printf ("host's end done\n");
            std::fflush (stdout);
        } };

        hostsWorker = std::make_unique<PresetFileWorker>();
        return testing_support::finishPresetFileWork() ? 0 : 1;
    });
}

TEST_F (PresetBrowserTest, AQuitDoesNotWaitForAReadUnderWay)
{
    // Every operation answered after half a second. What the read asked between the two marks is
    // what the end waited for it: what it asked while the first mark was looked at, a look or two,
    // not the dozen and more it asks in the end's 10 seconds.
    const auto fast = home.folder().getChildFile ("fast"), mount = home.folder().getChildFile ("slow");
    ASSERT_TRUE (fast.createDirectory() && fast.getChildFile ("p.xml").replaceWithText ("<lumoraAPVTS/>"));
    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (fast, mount, 500, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    const auto run = testing_support::runChild ("quitsDuringARead", { { "SLOW_FOLDER", mount.getFullPathName().toStdString() } });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto requests = testing_support::SlowFolder::requestsIn (log);
    const auto at = [&] (const char* path) { return std::find_if (requests.begin(), requests.end(), [path] (const auto& r) { return r.path == path; }); };
    const auto begins = at ("/end-begins"), done = at ("/end-done");
    ASSERT_LT (begins, done) << log.loadFileAsString();
    EXPECT_LE (std::count_if (begins, done, [] (const auto& r) { return r.path == "/p.xml"; }), 4) << log.loadFileAsString();
}

TEST_F (PresetBrowserTest, AWorkerEndedAfterThePluginsEndDoesNothing)
{
    const auto run = testing_support::runChild ("hostEndsAWorkerLast", {});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find ("host's end done"), std::string::npos) << run.output;
}

TEST_F (PresetBrowserTest, ASaveConfirmedWhileTheCreatorsAreReadIsWrittenBeforeTheirRest)
{
    // Sixty presets; the Save dialog is opened, the folder stops answering while a creator is
    // read, and OK is pressed then. Once it answers again, the save waits for the creators' job
    // under way at most (four files), then the creators go on.
    const auto fast = home.folder().getChildFile ("fast");

    for (int i = 0; i < 60; ++i)
        writePreset (fast, "p" + juce::String (i).paddedLeft ('0', 2), 2.0f, "By " + juce::String (i));

    const auto log = home.folder().getChildFile ("folder.log");
    const testing_support::SlowFolder slow (fast, userFolder(), 20, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    relist();
    ASSERT_TRUE (pumpUntil ([&] { return log.loadFileAsString().contains ("open /p"); }, 60000));
    click (browser->saveButton);
    auto* dialog = contentOf<PresetNameDialog> (waitForDialog ("Save"));
    ASSERT_NE (dialog, nullptr);
    dialog->nameEditor.setText ("Kept");
    dialog->authorEditor.setText ("Mine");
    slow.stall();
    ASSERT_TRUE (pumpUntil ([&] { return log.loadFileAsString().contains (" stalled "); }, 60000));
    click (dialog->okButton);
    slow.answerAgain();

    ASSERT_TRUE (pumpUntil ([&] { return fast.getChildFile ("Kept.xml").existsAsFile(); }, 60000));
    const auto requests = testing_support::SlowFolder::requestsIn (log);
    const auto stalled = std::find_if (requests.begin(), requests.end(), [] (const auto& r) { return r.operation == "stalled"; });
    const auto saving = std::find_if (stalled, requests.end(), [] (const auto& r) { return r.path.contains ("Kept") || r.path.contains (".vantrel-"); });
    ASSERT_NE (saving, requests.end());
    // The files of the job under way, not the other creators.
    std::set<juce::String> readFirst;

    for (auto r = stalled; r != saving; ++r)
        if (r->path.startsWith ("/p"))
            readFirst.insert (r->path);

    EXPECT_LE (readFirst.size(), 4u) << "creators read before the save\n" << log.loadFileAsString();

    // Every row, the saved one too, ends with its own creator.
    EXPECT_NE (waitForDialog ("Preset Saved"), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return browser->isListed() && testing_support::showsEveryCreator (*browser); }, 60000));
    EXPECT_EQ (browser->presetList.rows.size(), 61);

    for (auto* row : browser->presetList.rows)
        EXPECT_EQ (row->author, row->name == "Kept" ? juce::String ("Mine") : "By " + juce::String (row->name.substring (1).getIntValue())) << row->name;
}

TEST_F (PresetBrowserTest, SelectionFollowsThePathThenTheNameAndClicksLoad)
{
    const auto warm = writePreset (factoryFolder ("Warm"), "Punch", 6.0f, "Studio");
    const auto curated = writePreset (factoryFolder ("curated"), "Punch", 7.0f);
    writePreset (factoryFolder ("curated"), "Fresh Start", 8.0f);

    processor->apvts.state.setProperty ("presetName", "Other", nullptr);
    processor->apvts.state.setProperty ("presetFullPath", warm.getFullPathName(), nullptr);
    sync();
    EXPECT_EQ (browser->currentFolder, warm.getParentDirectory());
    EXPECT_EQ (browser->selectedPresetIndex, 0);

    // A path that differs in letter case falls back to the name, found in the first category in order.
    processor->apvts.state.setProperty ("presetName", "Punch", nullptr);
    processor->apvts.state.setProperty ("presetFullPath", warm.getFullPathName().toUpperCase(), nullptr);
    sync();
    EXPECT_EQ (browser->currentFolder, curated.getParentDirectory());
    EXPECT_EQ (browser->presetList.rows[0]->name, "Fresh Start");   // first in a curated folder
    EXPECT_EQ (browser->selectedPresetIndex, 1);

    // A click on a category row, then on a preset row, loads it.
    browser->categoryList.rows[1]->mouseUp (releaseOn (*browser->categoryList.rows[1]));
    EXPECT_EQ (browser->currentFolder, warm.getParentDirectory());
    setRelease (0.5f);
    presetChanges = 0;
    browser->presetList.rows[0]->mouseUp (releaseOn (*browser->presetList.rows[0]));
    EXPECT_TRUE (testing_support::finishPresetFileWork());
    EXPECT_NEAR (release(), 6.0f, 0.01f);
    EXPECT_EQ (state ("presetName"), "Punch");
    EXPECT_EQ (state ("presetFullPath"), warm.getFullPathName());
    EXPECT_EQ (presetChanges, 1);

    // A row whose file has gone says so and loads nothing.
    warm.deleteFile();
    browser->itemClicked (browser->presetList.rows[0]);
    auto* missing = waitForDialog ("File Not Found");
    ASSERT_NE (missing, nullptr);
    EXPECT_EQ (contentOf<LumoraMessageDialog> (missing)->messagePane.text.getText(), "Preset file 'Punch.xml' could not be found.");
    EXPECT_EQ (presetChanges, 1);

    // An empty name marks nothing.
    processor->apvts.state.setProperty ("presetName", "", nullptr);
    browser->syncPresetSelection();   // at once: nothing to look for
    EXPECT_EQ (browser->selectedFolderIndex, -1);
    for (auto* row : browser->categoryList.rows)
        EXPECT_FALSE (row->selected);
}

TEST_F (PresetBrowserTest, OfTwoClicksBeforeTheFilesAreReadTheNewerLoads)
{
    writePreset (userFolder(), "First", 1.5f);
    writePreset (userFolder(), "Second", 2.5f);
    relist();
    ASSERT_EQ (browser->presetList.rows.size(), 2);

    setRelease (0.5f);
    browser->itemClicked (browser->presetList.rows[0]);
    clickRow (browser->presetList.rows[1]);
    EXPECT_EQ (presetChanges, 1);
    EXPECT_EQ (state ("presetName"), "Second");
    EXPECT_NEAR (release(), 2.5f, 0.01f);
    EXPECT_EQ (browser->presetList.selectedIndex, 1);
}

TEST_F (PresetBrowserTest, AnUpperCaseExtensionLoadsRenamesAndDeletesLikeAnyOther)
{
    const auto upper = userFolder().getChildFile ("Aupper.XML");
    ASSERT_TRUE (writePreset (userFolder(), "Aupper", 6.0f, "Studio").moveFileTo (upper));
    relist();
    ASSERT_EQ (browser->presetList.rows.size(), 1);
    EXPECT_TRUE (pumpUntil ([&] { return testing_support::showsEveryCreator (*browser); }));
    EXPECT_EQ (browser->presetList.rows[0]->author, "Studio");

    // A click loads the file and marks its row as the current preset.
    setRelease (0.5f);
    clickRow (browser->presetList.rows[0]);
    EXPECT_NEAR (release(), 6.0f, 0.01f);
    EXPECT_EQ (state ("presetName"), "Aupper");
    EXPECT_EQ (state ("presetFullPath"), upper.getFullPathName());
    EXPECT_EQ (presetChanges, 1);
    sync();
    EXPECT_EQ (browser->presetList.selectedIndex, 0);
    EXPECT_TRUE (dialogs().isEmpty());

    clickForSelected (browser->renameButton);
    auto* rename = waitForDialog ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    contentOf<PresetNameDialog> (rename)->nameEditor.setText ("Bupper");
    click (contentOf<PresetNameDialog> (rename)->okButton);
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (rename); }));
    const auto renamed = userFolder().getChildFile ("Bupper.xml");
    EXPECT_FALSE (upper.exists());
    EXPECT_TRUE (renamed.existsAsFile());

    // Delete, on a file named in upper case again.
    ASSERT_TRUE (renamed.moveFileTo (upper));
    relist();
    clickRow (browser->presetList.rows[0]);
    clickForSelected (browser->deleteButton);
    answer (waitForDialog ("Delete Preset"), "Delete");
    EXPECT_TRUE (pumpUntil ([&] { return ! upper.exists() && browser->isListed() && browser->presetList.rows.isEmpty(); }));
}

TEST_F (PresetBrowserTest, AnUnreadablePresetIsListedButLoadsNothingAndKeepsTheName)
{
    const auto good = writePreset (userFolder(), "A Good", 1.5f);
    ASSERT_TRUE (userFolder().getChildFile ("B bad.xml").replaceWithText ("not a preset"));
    selectPreset ("A Good");
    ASSERT_EQ (browser->presetList.rows.size(), 2);
    EXPECT_EQ (browser->presetList.rows[1]->name, "B bad");

    presetChanges = 0;
    setRelease (4.0f);
    clickRow (browser->presetList.rows[1]);

    auto* failed = waitForDialog ("Load Failed");
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (contentOf<LumoraMessageDialog> (failed)->messagePane.text.getText(), "Preset file 'B bad.xml' could not be read.");
    EXPECT_NEAR (release(), 4.0f, 0.01f);
    EXPECT_EQ (state ("presetName"), "A Good");
    EXPECT_EQ (state ("presetFullPath"), good.getFullPathName());
    EXPECT_EQ (presetChanges, 0);
    EXPECT_EQ (browser->selectedPresetIndex, 1);   // still selected, so it can be renamed or deleted
}

/** While it lives, whoever waits to read the pipe is let go at once (a writer comes and goes), and
    it tells whether anyone ever did: a reader that opens a pipe waits until a writer comes. */
class PipeReaderCatcher
{
public:
    explicit PipeReaderCatcher (const juce::File& pipe)
        : path (pipe.getFullPathName().toStdString()), thread ([this] { run(); }) {}

    ~PipeReaderCatcher()
    {
        stop = true;
        thread.join();
    }

    bool caughtAReader() const   { return caught; }

private:
    void run()
    {
        // A writer's open that does not wait succeeds only while a reader has the pipe open.
        while (! stop)
        {
            if (const auto fd = open (path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
            {
                caught = true;
                close (fd);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    const std::string path;
    std::atomic<bool> stop { false }, caught { false };
    std::thread thread;
};

TEST_F (PresetBrowserTest, APipeNamedAsAPresetIsNeitherListedNorOpenedNorReplaced)
{
    const auto alpha = writePreset (userFolder(), "Alpha", 1.0f, "A");
    const auto pipe = userFolder().getChildFile ("x.xml");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    // A link to the pipe is a link among the folder's entries: only what it leads to tells.
    ASSERT_EQ (symlink ("x.xml", userFolder().getChildFile ("y.xml").getFullPathName().toRawUTF8()), 0);
    const PipeReaderCatcher catcher (pipe);

    selectPreset ("Alpha");
    EXPECT_TRUE (pumpUntil ([&] { return testing_support::showsEveryCreator (*browser); }));
    juce::StringArray rows;
    for (auto* row : browser->presetList.rows)
        rows.add (row->name);
    EXPECT_EQ (rows, juce::StringArray ("Alpha"));

    const auto isStillThePipe = [&]
    {
        struct stat info;
        return lstat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    };

    // Renamed to its name: the name is taken, so Replace is asked; the pipe stays and the rename fails.
    clickForSelected (browser->renameButton);
    auto* rename = waitForDialog ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    contentOf<PresetNameDialog> (rename)->nameEditor.setText ("x");
    click (contentOf<PresetNameDialog> (rename)->okButton);
    answer (waitForDialog ("Replace Existing Preset"), "Replace");
    EXPECT_NE (waitForDialog ("Rename Failed"), nullptr);
    EXPECT_TRUE (isStillThePipe());

    for (auto* window : dialogs())
        window->exitModalState (0);

    pumpUntil ([&] { return dialogs().isEmpty(); });

    // Saved under its name: asked, and Replace leaves the pipe as it is.
    saveAs ("x", "");
    answer (waitForDialog ("Preset Already Exists"), "Replace");
    EXPECT_NE (waitForDialog ("Save Failed"), nullptr);
    EXPECT_TRUE (isStillThePipe());

    EXPECT_FALSE (catcher.caughtAReader());
    EXPECT_TRUE (alpha.existsAsFile());
    EXPECT_EQ (state ("presetName"), "Alpha");
}

TEST_F (PresetBrowserTest, ASaveIntoAUserFolderThatAnswersAnIoErrorSaysTheSaveFailed)
{
    // The user folder is there, but every look at it fails (an I/O error): Save says it could not
    // save there, not that a folder could not be made.
    const auto fast = home.folder().getChildFile ("fast");
    ASSERT_TRUE (fast.getChildFile ("User").createDirectory());
    const testing_support::SlowFolder slow (fast, userFolder().getParentDirectory(), 0, testing_support::SlowFolder::Links::kept, {}, { "eio=/User" });

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    auto* saveDialog = saveAs ("Kept", "Me");
    ASSERT_NE (saveDialog, nullptr);
    auto* failed = waitForDialog ("Save Failed");
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (contentOf<LumoraMessageDialog> (failed)->messagePane.text.getText(),
               "Could not save preset to:\n" + userFolder().getChildFile ("Kept.xml").getFullPathName());
    answer (failed, "OK");
    EXPECT_TRUE (pumpUntil ([&] { return ! isOpen (failed); }, 60000));
    click (contentOf<PresetNameDialog> (saveDialog)->cancelButton);
    EXPECT_TRUE (pumpUntil ([&] { return dialogs().isEmpty(); }, 60000));
}

TEST_F (PresetBrowserTest, ShowFolderCreatesTheChainAndOpensIt)
{
    ASSERT_FALSE (userFolder().exists());
    browser->mouseUp (releaseOn (browser->showFolderLabel));
    EXPECT_TRUE (pumpUntil ([&] { return ! revealed.isEmpty(); }));
    EXPECT_TRUE (userFolder().isDirectory());
    EXPECT_EQ (revealed, juce::Array<juce::File> { userFolder() });
}

TEST_F (PresetBrowserTest, SaveAndShowFolderFindTheUserFolderOffTheHostsThread)
{
    // No injected documents root: the user folder is found as the product finds it, JUCE reading
    // the home's user-dirs.dirs and looking at the documents folder it names. The home answers
    // every operation after 80 ms, as a network home on a slow link does; the host's thread asks
    // it nothing while a preset is saved and its folder shown.
    const auto homeSource = home.folder().getChildFile ("homeSource"), slowHome = home.folder().getChildFile ("slowHome");
    const auto log = home.folder().getChildFile ("home.log");
    ASSERT_TRUE (homeSource.getChildFile ("Documents").createDirectory());
    ASSERT_TRUE (homeSource.getChildFile (".config").createDirectory());
    ASSERT_TRUE (homeSource.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"));
    const testing_support::SlowFolder slow (homeSource, slowHome, 80, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    // Moved while no file work is under way: the worker reads HOME too.
    waitListed (*browser);
    ASSERT_TRUE (testing_support::finishPresetFileWork());
    const ScopedHome slowHomeInUse (slowHome);
    PresetManagerLumora::setRootFolders (home.folder().getChildFile ("common"), {});
    ASSERT_EQ (truncate (log.getFullPathName().toRawUTF8(), 0), 0);

    const auto user = juce::String ("Documents/[Orvik] Lumora/Presets/Vantrel Cut/User");
    ASSERT_NE (saveAs ("Kept", "Mine"), nullptr);
    EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
    auto* saved = waitForDialog ("Preset Saved");
    ASSERT_NE (saved, nullptr);
    answer (saved, "OK");
    EXPECT_TRUE (homeSource.getChildFile (user + "/Kept.xml").existsAsFile());

    browser->mouseUp (releaseOn (browser->showFolderLabel));
    EXPECT_TRUE (pumpUntil ([&] { return ! revealed.isEmpty(); }, 60000));
    EXPECT_EQ (revealed, juce::Array<juce::File> { slowHome.getChildFile (user) });
    EXPECT_TRUE (testing_support::finishPresetFileWork (60000));

    // The X cursor library looks in the home's .icons for a cursor theme as the dialogs take
    // their cursors: the windowing system's look, not the plug-in's.
    juce::StringArray asked;
    for (const auto& request : askedByThisThread (log))
        if (request != "getattr /" && ! request.contains (" /.icons"))
            asked.add (request);

    EXPECT_FALSE (testing_support::SlowFolder::requestsIn (log).empty());
    EXPECT_TRUE (asked.isEmpty()) << asked.joinIntoString ("\n");
}

TEST_F (PresetBrowserTest, ClosingTheBrowserClosesItsDialogsFirst)
{
    writePreset (userFolder(), "Taken", 1.0f);
    auto* nameWindow = saveAs ("Taken", "");
    ASSERT_NE (waitForDialog ("Preset Already Exists"), nullptr);
    ASSERT_EQ (dialogs().size(), 2);

    const juce::Component::SafePointer<juce::DialogWindow> name (nameWindow), question (dialogs().getLast());
    browser.reset();

    EXPECT_EQ (name, nullptr);
    EXPECT_EQ (question, nullptr);
    testing_support::pumpMessages (400);   // the name field's delayed focus calls find nothing
}

TEST_F (PresetBrowserTest, DeletingThePresetWindowClosesANameDialogAndItsPendingFocus)
{
    // The main panel deletes its preset window when the editor closes.
    auto window = std::make_unique<PresetWindow> (*processor, 1.0f, 1.0f);
    auto* windowBrowser = window->getBrowser();
    click (windowBrowser->saveButton);
    ASSERT_TRUE (pumpUntil ([&] { return DialogLauncher::dialogsAround (*windowBrowser).size() == 1; }, 10000)) << "no Save dialog";

    // Deleted at once, while the name field's delayed focus calls are still pending.
    const juce::Component::SafePointer<juce::DialogWindow> nameWindow (DialogLauncher::dialogsAround (*windowBrowser)[0]);
    window.reset();
    EXPECT_EQ (nameWindow, nullptr);
    testing_support::pumpMessages (400);
}

TEST_F (PresetBrowserTest, ThePluginCanGoWhileItsPresetWindowAsksAQuestion)
{
    // A plug-in of its own, torn down as a host does: its preset window (with the editor), then itself.
    auto plugin = std::make_unique<CorvaneAudioProcessor>();
    auto window = std::make_unique<PresetWindow> (*plugin, 1.0f, 1.0f);
    auto* windowBrowser = window->getBrowser();
    writePreset (userFolder(), "Taken", 1.0f);
    relist (*windowBrowser);
    windowBrowser->itemClicked (windowBrowser->presetList.rows[0]);
    click (windowBrowser->deleteButton);
    ASSERT_TRUE (pumpUntil ([&] { return DialogLauncher::dialogsAround (*windowBrowser).size() == 1; }, 10000)) << "no question";

    const auto open = DialogLauncher::dialogsAround (*windowBrowser);
    ASSERT_EQ (open[0]->getName(), "Delete Preset");

    const juce::Component::SafePointer<juce::DialogWindow> question (open[0]);
    window.reset();
    plugin.reset();
    EXPECT_EQ (question, nullptr);
    testing_support::pumpMessages (100);
    EXPECT_TRUE (userFolder().getChildFile ("Taken.xml").existsAsFile());   // nothing was answered
}

TEST_F (PresetBrowserTest, ThePresetWindowScalesItsContentsUpToTwo)
{
    PresetWindow window (*processor, 1.5f, 2.0f);
    EXPECT_EQ (window.getWidth(), 1560);
    EXPECT_EQ (window.getHeight(), 1020);
    EXPECT_FLOAT_EQ (window.getBrowser()->scale, 2.0f);

    window.setScale (1.0f, 1.0f);
    EXPECT_EQ (window.getBrowser()->getBounds(), juce::Rectangle<int> (0, 0, 520, 340));
    const auto* browserOfWindow = window.getBrowser();
    EXPECT_EQ (browserOfWindow->saveButton.getBounds(), juce::Rectangle<int> (390, 300, 120, 30));
    EXPECT_EQ (browserOfWindow->deleteButton.getBounds(), juce::Rectangle<int> (130, 300, 120, 30));
    EXPECT_EQ (browserOfWindow->presetList.getBounds(), juce::Rectangle<int> (130, 40, 380, 250));

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
}

TEST_F (PresetBrowserTest, CategoriesThatDoNotFitScrollAndEveryOneCanBeChosen)
{
    // Few categories: rows where they always were, nothing to scroll.
    for (auto* category : { "Bass", "Curated", "Drums" })
        factoryFolder (category);

    relist();
    auto& list = browser->categoryList;
    ASSERT_EQ (list.rows.size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (browser->getLocalArea (list.rows[i], list.rows[i]->getLocalBounds()), juce::Rectangle<int> (10, 40 + 36 * i, 112, 36)) << i;

    EXPECT_FALSE (list.viewport.getVerticalScrollBar().isVisible());
    writeSnapshot (*browser, "preset-window-3-categories");

    // Eleven factory categories and the user's folder: the list ends above "Show Folder" and scrolls.
    for (auto* category : { "Electronic", "Guitar", "Hip Hop", "Keys", "Mastering", "Mixing", "Pop", "Vocals" })
        factoryFolder (category);

    writePreset (userFolder(), "Mine", 2.5f);
    relist();
    ASSERT_EQ (list.rows.size(), 12);
    ASSERT_EQ (list.rows[10]->name, "User");   // below the list's area until it scrolls
    EXPECT_LE (list.getBottom(), browser->showFolderLabel.getY());
    EXPECT_TRUE (list.viewport.getVerticalScrollBar().isVisible());
    writeSnapshot (*browser, "preset-window-12-categories");

    const juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };
    list.rows[3]->mouseWheelMove (releaseOn (*list.rows[3]), down);
    EXPECT_GT (list.viewport.getViewPositionY(), 0);

    for (int turns = 0; turns < 20; ++turns)
        list.rows[3]->mouseWheelMove (releaseOn (*list.rows[3]), down);

    auto* last = list.rows.getLast();
    const auto lastOnScreen = browser->getLocalArea (last, last->getLocalBounds());
    EXPECT_GE (lastOnScreen.getY(), list.getY());
    EXPECT_LE (lastOnScreen.getBottom(), list.getBottom());

    last->mouseUp (releaseOn (*last));
    EXPECT_EQ (browser->selectedFolderIndex, 11);
    EXPECT_EQ (browser->currentFolder, factoryFolder ("Vocals"));

    auto* user = list.rows[10];
    user->mouseUp (releaseOn (*user));
    writeSnapshot (*browser, "preset-window-12-categories-scrolled");
    EXPECT_EQ (browser->selectedFolderIndex, 10);
    EXPECT_EQ (browser->currentFolder, userFolder());
    EXPECT_TRUE (list.rows[10]->selected);
    ASSERT_EQ (browser->presetList.rows.size(), 1);
    EXPECT_EQ (browser->presetList.rows[0]->name, "Mine");

    // The current preset's category is scrolled into view when the window opens on it.
    list.viewport.setViewPosition (0, 0);
    processor->apvts.state.setProperty ("presetName", "Mine", nullptr);
    browser->syncPresetSelection();
    user = list.rows[10];
    EXPECT_TRUE (user->selected);
    EXPECT_LE (browser->getLocalArea (user, user->getLocalBounds()).getBottom(), list.getBottom());
}

TEST_F (PresetBrowserTest, TheListScrollsASelectedRowIntoViewWithAMargin)
{
    auto& list = browser->presetList;
    list.setBounds (0, 0, 116, 100);

    for (int i = 0; i < 10; ++i)
        list.addLabel (new PresetItemLabel ("P" + juce::String (i), {}, i, false));

    list.layoutLabels();
    EXPECT_EQ (list.rows[0]->getWidth(), 100);   // never narrower, even in a narrow list
    EXPECT_EQ (list.content.getHeight(), 10 + 10 * 36 + 8);

    list.setSelectedIndex (5);                    // bottom 226 below the view: ends 8 above its bottom
    EXPECT_EQ (list.viewport.getViewPositionY(), 226 - 100 + 8);
    list.setSelectedIndex (1);                    // top 46 above the view: starts 8 below its top
    EXPECT_EQ (list.viewport.getViewPositionY(), 38);
    list.setSelectedIndex (0);
    EXPECT_EQ (list.viewport.getViewPositionY(), 2);
    list.setSelectedIndex (-1);
    EXPECT_EQ (list.viewport.getViewPositionY(), 2);
    for (auto* row : list.rows)
        EXPECT_FALSE (row->selected);
}

TEST_F (PresetBrowserTest, PicturesOfAFactoryAndUserLibraryAtEachScale)
{
    // A small factory library and a few user presets, as a person's own machine holds them; with
    // VANTREL_SNAPSHOT_DIR set the pictures are kept for scripts/compare-screenshots.sh.
    writePreset (factoryFolder ("Curated"), "Fresh Start", 1.0f, "Vantrel");
    writePreset (factoryFolder ("Curated"), "Broadcast Safe", 2.0f, "Vantrel");
    writePreset (factoryFolder ("Curated"), "Loud And Clear", 3.0f, "Vantrel");
    writePreset (factoryFolder ("Mastering"), "Gentle Glue", 4.0f, "Mastering Room");
    writePreset (factoryFolder ("Mastering"), "Streaming Ready", 5.0f);
    const auto mine = writePreset (userFolder(), "My Master", 6.0f, "Me");
    writePreset (userFolder(), "A Rather Long Preset Name That Does Not Fit", 7.0f, "Somebody With A Long Name");
    writePreset (userFolder(), "Club Night", 8.0f, "Me");

    for (float scale : { 0.6f, 1.0f, 2.0f })
    {
        browser->setScale (scale);
        browser->setSize (PanelGeometry::scaled (520.0f, scale), PanelGeometry::scaled (340.0f, scale));

        for (const auto& current : { juce::String ("Broadcast Safe"), juce::String ("My Master") })
        {
            processor->apvts.state.setProperty ("presetName", current, nullptr);
            processor->apvts.state.setProperty ("presetFullPath", current == "My Master" ? mine.getFullPathName() : juce::String(), nullptr);
            browser->refreshPresetSubfolders();
            sync();
            ASSERT_GE (browser->selectedPresetIndex, 0) << current;
            ASSERT_TRUE (pumpUntil ([&] { return testing_support::showsEveryCreator (*browser); }));
            writeSnapshot (*browser, "preset-browser-" + current.removeCharacters (" ").toLowerCase() + "-" + juce::String (scale, 1));
        }
    }
}

//==============================================================================
/** A user library of thousands of presets, each with its own creator. */
class LargePresetLibraryTest : public PresetBrowserTest
{
protected:
    static constexpr int presetCount = 4000;

    void SetUp() override
    {
        PresetBrowserTest::SetUp();

        if (IsSkipped())
            return;

        userFolder().createDirectory();

        for (int i = 0; i < presetCount; ++i)
        {
            const auto name = "Preset " + juce::String (i).paddedLeft ('0', 4);
            userFolder().getChildFile (name + ".xml")
                .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumoraAPVTS Author=\"By " + name
                                  + "\" presetName=\"" + name + "\">\n  <PARAM id=\"release\" value=\"5\"/>\n</lumoraAPVTS>\n");
        }
    }

    static int rowsWithCreator (const PresetListWrapper& list)
    {
        int count = 0;
        for (auto* row : list.rows)
            count += row->author.isNotEmpty() ? 1 : 0;
        return count;
    }

    static int rowsShown (const PresetListWrapper& list)
    {
        int count = 0;
        for (auto* row : list.rows)
            count += row->getBounds().intersects (list.viewport.getViewArea()) ? 1 : 0;
        return count;
    }
};

TEST_F (LargePresetLibraryTest, TheRowsInViewAreReadFirstAndTheRestFillsIn)
{
    relist();
    auto& list = browser->presetList;
    ASSERT_EQ (list.rows.size(), presetCount);
    EXPECT_GT (rowsShown (list), 0);

    // Scrolled far down: what comes into view is read next.
    list.viewport.setViewPosition (0, list.rows[3000]->getY());
    EXPECT_TRUE (pumpUntil ([&] { return list.rows[3001]->authorRead; }, 30000));
    EXPECT_EQ (list.rows[3001]->author, "By Preset 3001");

    // The rest arrives through the message loop, each row with its own creator.
    EXPECT_TRUE (pumpUntil ([&] { return rowsWithCreator (list) == presetCount; }, 60000)) << rowsWithCreator (list);

    for (auto* row : list.rows)
        ASSERT_EQ (row->author, "By " + row->name);

    // The current preset is found and marked in the full list.
    processor->apvts.state.setProperty ("presetName", "Preset 2500", nullptr);
    sync();
    EXPECT_EQ (browser->selectedPresetIndex, 2500);
    EXPECT_TRUE (list.rows[2500]->selected);
    EXPECT_EQ (list.rows[2500]->author, "By Preset 2500");
}

TEST_F (LargePresetLibraryTest, ClosingThePresetWindowWhileItReadsIsClean)
{
    // As the editor closes: the window and its browser go while the library is listed, while the
    // creators are read or wait to be handed over.
    for (const int stage : { 0, 1, 2 })
    {
        auto window = std::make_unique<PresetWindow> (*processor, 1.0f, 1.0f);
        auto& list = window->getBrowser()->presetList;

        if (stage > 0)
            waitListed (*window->getBrowser());

        if (stage > 1)
            ASSERT_TRUE (pumpUntil ([&] { return rowsWithCreator (list) > rowsShown (list); }, 30000));

        window.reset();

        // Whatever the worker does next, and whatever it had handed over, reaches no browser.
        EXPECT_TRUE (testing_support::finishPresetFileWork (30000));
    }
}

//==============================================================================
/** The user's presets on a folder that answers every operation after 100 ms, as a network home on
    a bad link does. */
class SlowPresetFolderTest : public PresetBrowserTest
{
protected:
    static constexpr int presetCount = 8;   // more than the list shows at once

    void SetUp() override
    {
        PresetBrowserTest::SetUp();

        if (IsSkipped())
            return;

        // Written where it is fast, then seen through the slow folder at the user folder's place.
        for (int i = 0; i < presetCount; ++i)
            writePreset (fastFolder(), "Preset " + juce::String (i).paddedLeft ('0', 2), 1.0f + 0.5f * (float) i, "By " + juce::String (i));

        slow = std::make_unique<testing_support::SlowFolder> (fastFolder(), userFolder(), 100, testing_support::SlowFolder::Links::kept, log());

        if (! slow->isMounted())
            GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

        // From here on: this thread looked at the mount point to see it in place.
        ASSERT_EQ (truncate (log().getFullPathName().toRawUTF8(), 0), 0);
    }

    void TearDown() override
    {
        PresetBrowserTest::TearDown();
        slow.reset();
    }

    juce::File fastFolder() const   { return home.folder().getChildFile ("fast"); }
    juce::File log() const          { return home.folder().getChildFile ("folder.log"); }

    /** The operations the folder was asked by the host's own thread (the message thread). */
    juce::StringArray askedByTheHostsThread() const   { return askedByThisThread (log()); }

    std::unique_ptr<testing_support::SlowFolder> slow;
};

TEST_F (SlowPresetFolderTest, TheHostsThreadAnswersWhileTheBrowserOpensScrollsAndLoads)
{
    // The host's thread is never held by the folder: it asks it nothing, whatever the browser does.
    // Opened as the main panel opens it, on the current preset.
    processor->apvts.state.setProperty ("presetName", "Preset 01", nullptr);
    auto window = std::make_unique<PresetWindow> (*processor, 1.0f, 1.0f);
    auto* slowBrowser = window->getBrowser();
    slowBrowser->refreshPresetSubfolders();
    slowBrowser->syncPresetSelection();
    auto& list = slowBrowser->presetList;
    ASSERT_TRUE (pumpUntil ([&] { return list.rows.size() == presetCount; }, 60000));

    // Three notches down, each bringing rows into view whose creators are to be read.
    const juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };

    for (int notch = 0; notch < 3; ++notch)
    {
        auto* row = list.rows[list.rowsInView().getStart()];
        row->mouseWheelMove (releaseOn (*row), down);
        testing_support::pumpMessages (50);
    }

    EXPECT_GT (list.viewport.getViewPositionY(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return testing_support::showsEveryCreator (*slowBrowser); }, 60000));
    EXPECT_EQ (list.rows.getLast()->author, "By 7");

    // A click on a row loads its preset once the file has been read.
    slowBrowser->itemClicked (list.rows.getLast());
    EXPECT_TRUE (pumpUntil ([&] { return state ("presetName") == "Preset 07"; }, 60000));
    EXPECT_NEAR (release(), 4.5f, 0.01f);

    window.reset();
    EXPECT_GT (testing_support::SlowFolder::requestsIn (log()).size(), (size_t) presetCount);
    EXPECT_TRUE (askedByTheHostsThread().isEmpty()) << askedByTheHostsThread().joinIntoString ("\n");
}

TEST_F (SlowPresetFolderTest, ClosingTheWindowWaitsForNoFile)
{
    // Closed as the editor closes, while the creators are being read from a folder that has just
    // stopped answering: closing must not wait for it. Should it wait, the folder answers again
    // after a minute and the test says so.
    auto window = std::make_unique<PresetWindow> (*processor, 1.0f, 1.0f);
    auto& list = window->getBrowser()->presetList;
    ASSERT_TRUE (pumpUntil ([&] { return list.rows.size() == presetCount; }, 60000));
    ASSERT_FALSE (testing_support::showsEveryCreator (*window->getBrowser()));

    slow->stall();
    ASSERT_TRUE (pumpUntil ([&] { return testing_support::SlowFolder::stallsIn (log()) > 0; }, 60000));

    std::atomic<bool> closed { false }, answeredAgainForTheHost { false };
    std::thread lastResort ([&]
    {
        for (int i = 0; i < 60000 && ! closed; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        answeredAgainForTheHost = ! closed;
        slow->answerAgain();
    });

    window.reset();
    closed = true;
    lastResort.join();
    EXPECT_FALSE (answeredAgainForTheHost);
    EXPECT_TRUE (askedByTheHostsThread().isEmpty()) << askedByTheHostsThread().joinIntoString ("\n");
}

TEST_F (SlowPresetFolderTest, ASaveConfirmedJustBeforeTheBrowserGoesStillLands)
{
    // OK pressed, then the window closed at once, while the folder is still being read: the
    // preset asked for is written all the same; only its answer has nobody left to see it.
    browser->refreshPresetSubfolders();
    ASSERT_NE (saveAs ("Kept", "Mine"), nullptr);
    browser.reset();

    EXPECT_TRUE (pumpUntil ([&] { return fastFolder().getChildFile ("Kept.xml").existsAsFile(); }, 60000));
}

TEST_F (SlowPresetFolderTest, ANewPresetNeverReplacesOneSavedMeanwhile)
{
    // Another instance saves the same new name while this one writes its file: as soon as anything
    // but the presets appears in the folder (this save under way), the other's preset lands.
    const auto othersPreset = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumoraAPVTS Author=\"Other\"/>\n");
    std::atomic<bool> landed { false };

    std::thread otherInstance ([&]
    {
        for (const auto giveUp = juce::Time::getMillisecondCounter() + 30000; juce::Time::getMillisecondCounter() < giveUp;)
        {
            if (fastFolder().getNumberOfChildFiles (juce::File::findFiles, "*") > presetCount)
            {
                landed = fastFolder().getChildFile ("Shared.xml").replaceWithText (othersPreset, false, false, "\n");
                return;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    auto* nameWindow = saveAs ("Shared", "Mine");
    pumpUntil ([&] { return dialogs().size() > 1; }, 60000);
    otherInstance.join();

    EXPECT_TRUE (landed);
    EXPECT_NE (waitForDialog ("Preset Already Exists"), nullptr);
    EXPECT_TRUE (isOpen (nameWindow));
    EXPECT_EQ (fastFolder().getChildFile ("Shared.xml").loadFileAsString(), othersPreset);

    for (auto* window : dialogs())
        EXPECT_NE (window->getName(), "Preset Saved");
}

TEST_F (SlowPresetFolderTest, APressWhoseWindowClosedMeanwhileAsksNothing)
{
    // Save, Rename or Delete pressed while the folder holds the load of the row clicked just
    // before, or Rename or Delete while it holds the press's look at the preset; the preset window
    // is closed before that lands. Nobody is there to be asked.
    const std::pair<const char*, bool> presses[] = { { "Save", false }, { "Rename", false }, { "Delete", false }, { "Rename", true }, { "Delete", true } };

    for (const auto& [pressed, duringTheLook] : presses)
    {
        PresetWindow window (*processor, 1.0f, 1.0f);
        auto* windowBrowser = window.getBrowser();
        windowBrowser->refreshPresetSubfolders();
        ASSERT_TRUE (pumpUntil ([&] { return windowBrowser->presetList.rows.size() == presetCount; }, 60000));

        if (duringTheLook)
        {
            windowBrowser->itemClicked (windowBrowser->presetList.rows[2]);
            EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
        }

        auto& button = juce::String (pressed) == "Save" ? windowBrowser->saveButton : juce::String (pressed) == "Rename" ? windowBrowser->renameButton
                                                                                                                      : windowBrowser->deleteButton;
        const auto stallsBefore = testing_support::SlowFolder::stallsIn (log());
        slow->stall();

        if (duringTheLook)
            click (button);
        else
            windowBrowser->itemClicked (windowBrowser->presetList.rows[2]);

        ASSERT_TRUE (pumpUntil ([&] { return testing_support::SlowFolder::stallsIn (log()) > stallsBefore; }, 60000)) << pressed;

        if (! duringTheLook)
            click (button);

        window.closeButtonPressed();
        slow->answerAgain();

        EXPECT_TRUE (pumpUntil ([&] { return state ("presetName") == "Preset 02"; }, 60000)) << pressed;
        EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
        EXPECT_TRUE (testing_support::finishPresetFileWork (60000));
        EXPECT_TRUE (DialogLauncher::dialogsAround (*windowBrowser).isEmpty()) << pressed << ": " << DialogLauncher::dialogsAround (*windowBrowser)[0]->getName();
    }
}

TEST_F (SlowPresetFolderTest, DeleteAndRenameTakeOnePressWhileTheyLookOrAsk)
{
    // Three presses, of one button or two, while the folder still holds the look at the selected
    // preset, or the load of the row clicked just before: the first press counts, with one
    // question, one deletion or rename, and no failure after it. Each dialog that opens is
    // answered as a person would: Delete, a new name, OK.
    struct Case { juce::Button* button; juce::Button* then; juce::String preset, question, renamedTo; bool behindItsLoad = false; };
    const Case cases[] = {
        { &browser->deleteButton, &browser->deleteButton, "Preset 03", "Delete Preset", {} },
        { &browser->renameButton, &browser->renameButton, "Preset 05", "Rename Preset", "Renamed" },
        { &browser->deleteButton, &browser->renameButton, "Preset 01", "Delete Preset", {} },
        { &browser->renameButton, &browser->deleteButton, "Preset 06", "Rename Preset", "Renamed too", true },
        { &browser->deleteButton, &browser->renameButton, "Preset 02", "Delete Preset", {}, true },
    };

    const auto stalls = [this] { return testing_support::SlowFolder::stallsIn (log()); };

    SeenDialogs seen;

    for (const auto& c : cases)
    {
        const auto listedBefore = xmlFilesUnder (fastFolder()).size();

        if (! c.behindItsLoad)
            selectPreset (c.preset);

        const auto stallsBefore = stalls();
        slow->stall();

        if (c.behindItsLoad)
        {
            for (auto* row : browser->presetList.rows)
                if (row->name == c.preset)
                    browser->itemClicked (row);
        }
        else
        {
            click (*c.button);
        }

        ASSERT_TRUE (pumpUntil ([&] { return stalls() > stallsBefore; }, 60000)) << c.question;

        if (c.behindItsLoad)
            click (*c.button);

        click (*c.then);
        click (*c.then);
        slow->answerAgain();

        const auto shown = answerNewDialogs (seen, [&] (juce::DialogWindow* next)
        {
            if (auto* nameDialog = contentOf<PresetNameDialog> (next))
            {
                nameDialog->nameEditor.setText (c.renamedTo);
                click (nameDialog->okButton);
            }
            else
            {
                answer (next, next->getName() == "Delete Preset" ? "Delete" : "OK");
            }
        });

        EXPECT_EQ (shown, juce::StringArray (c.question)) << shown.joinIntoString (", ");
        EXPECT_FALSE (fastFolder().getChildFile (c.preset + ".xml").exists()) << c.question;
        EXPECT_EQ (xmlFilesUnder (fastFolder()).size(), listedBefore - (c.renamedTo.isEmpty() ? 1 : 0)) << c.question;

        if (c.renamedTo.isNotEmpty())
            EXPECT_TRUE (fastFolder().getChildFile (c.renamedTo + ".xml").existsAsFile());
    }

    EXPECT_TRUE (askedByTheHostsThread().isEmpty()) << askedByTheHostsThread().joinIntoString ("\n");
}
