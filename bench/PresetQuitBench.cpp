// Times a host's quit while the preset window works over a Documents folder that answers every
// operation after a delay (vantrel-slowfs; needs root and /dev/fuse), as a network home on a slow
// link does. Each quit runs in a process of its own, as a host's does: the editor opens with its
// preset window, the person does one thing, then the editor closes, the plug-in goes and the
// process ends. It prints the time from the editor having closed to the process having ended (a
// look at a mark file that tells the folder's log where that is, left out of it), and what the
// folder was asked in that time. A Save over waits for the browser's question and answers Replace.
// A save waited for is confirmed while the window reads its creators, and timed from OK to
// "Preset Saved", with what the folder was asked before its first write. A row clicked while the
// window reads its creators is timed from the click to its preset in effect.
// Run it through scripts/with-display.sh.

#include "ChildProcess.h"
#include "SlowFolder.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "editor/MainComponentLumora.h"
#include "panels/DialogLauncher.h"
#include "panels/MessageDialogs.h"
#include "panels/PresetNameDialog.h"
#include "panels/PresetWindow.h"
#include "processor/CorvaneAudioProcessor.h"
#include "services/PresetManagerLumora.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    bool pumpUntil (const std::function<bool()>& done)
    {
        for (const auto giveUp = juce::Time::getMillisecondCounter() + 3600000; ! done();)
        {
            if (juce::Time::getMillisecondCounter() > giveUp)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    /** The content of the browser's newest dialog once it has the title and is modal; null when
        none came. */
    template <typename Content>
    Content* waitForDialog (PresetManagerComponentLumora& browser, const juce::String& title)
    {
        Content* content = nullptr;

        pumpUntil ([&]
        {
            const auto open = DialogLauncher::dialogsAround (browser);
            auto* window = open.isEmpty() ? nullptr : open.getLast();
            content = window != nullptr && window->getName() == title && window->isCurrentlyModal (false)
                          ? dynamic_cast<Content*> (window->getContentComponent()) : nullptr;
            return content != nullptr;
        });

        return content;
    }

    /** Saves the preset under a name that is taken, as a person does: Save, then Replace once the
        browser asks. */
    bool replaceWhenAsked (PresetManagerComponentLumora& browser)
    {
        browser.trySaveNewPreset ("p002", "Bench");
        auto* question = waitForDialog<LumoraMessageDialog> (browser, "Preset Already Exists");

        if (question == nullptr)
            return false;

        question->firstButton.triggerClick();
        return pumpUntil ([&] { return DialogLauncher::dialogsAround (browser).isEmpty(); });
    }

    /** Renames the first preset as a person does: its row clicked, Rename pressed (which finds the
        preset), then the new name confirmed once the dialog is there. */
    bool renameWhenAsked (PresetManagerComponentLumora& browser)
    {
        browser.itemClicked (browser.presetList.rows[0]);
        browser.renameButton.triggerClick();
        auto* dialog = waitForDialog<PresetNameDialog> (browser, "Rename Preset");

        if (dialog == nullptr)
            return false;

        // As OK does, at once: a click is delivered later, when the editor may have gone.
        dialog->onSave ("Renamed", dialog->authorEditor.getText());
        return true;
    }

    /** Tells the folder's log where the quit begins (a look at the mark: on a slow folder it
        takes a few of its operations, which are the bench's own, not the host's), and says when. */
    void markQuit()
    {
        struct stat info;
        stat (std::getenv ("QUIT_MARK"), &info);
        std::printf ("quit at %lld\n", (long long) Clock::now().time_since_epoch().count());
        std::fflush (stdout);
    }

    /** The host: opens the editor and its preset window, waits until the folder is first asked
        about a preset (a creator's file about to be read), does what ACTION names, closes the
        editor and quits, saying when it began. With "exit" it ends the process at once instead,
        the window still open and reading, as a host that exits without deleting its plug-ins does. */
    const testing_support::ChildRoutine hostQuits ("hostQuits", []
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        PresetManagerLumora::setRootFolders (juce::File (std::getenv ("PRESET_COMMON")), juce::File (std::getenv ("PRESET_DOCS")));
        const juce::String action (std::getenv ("ACTION"));
        const juce::File log (std::getenv ("FOLDER_LOG"));
        CorvaneAudioProcessor plugin;

        {
            CorvaneAudioProcessorEditor editor (plugin, plugin.apvts);
            editor.getPanel().togglePresetWindow();
            auto* browser = editor.getPanel().getPresetWindow()->getBrowser();

            if (! pumpUntil ([&] { return browser->isListed() && log.loadFileAsString().contains ("/User/p"); }))
                return 1;

            if (action == "save")
                browser->trySaveNewPreset ("Saved", "Bench");
            else if (action == "rename" && ! renameWhenAsked (*browser))
                return 1;
            else if (action == "saveOver" && ! replaceWhenAsked (*browser))
                return 1;
            else if (action == "exit")
            {
                markQuit();
                std::exit (0);
            }
            else if (action == "saveWaited")
            {
                // A look at the save mark tells the folder's log where OK was pressed.
                struct stat info;
                stat (std::getenv ("SAVE_MARK"), &info);
                const auto ok = Clock::now();
                browser->trySaveNewPreset ("Saved", "Bench");

                if (! pumpUntil ([&] { return DialogLauncher::dialogsAround (*browser).size() > 0
                                              && DialogLauncher::dialogsAround (*browser).getLast()->getName() == "Preset Saved"; }))
                    return 1;

                std::printf ("saved after %.1f\n", std::chrono::duration<double> (Clock::now() - ok).count());
            }
            else if (action == "clickWaited")
            {
                // A row clicked while the creators are read, timed until its preset is in effect.
                auto* row = browser->presetList.rows[5];
                const auto clicked = Clock::now();
                browser->itemClicked (row);

                if (! pumpUntil ([&] { return plugin.apvts.state.getProperty ("presetName").toString() == row->name; }))
                    return 1;

                std::printf ("loaded after %.1f\n", std::chrono::duration<double> (Clock::now() - clicked).count());
            }
        }

        markQuit();
        return 0;
    });

    void timeQuit (const char* what, const char* action, int presets, int delayMs)
    {
        juce::TemporaryFile home;
        const auto fast = home.getFile().getChildFile ("fast"), docs = home.getFile().getChildFile ("docs");
        const auto user = fast.getChildFile ("[Orvik] Lumora/Presets/Vantrel Cut/User");
        user.createDirectory();
        docs.createDirectory();

        for (int i = 1; i <= presets; ++i)
        {
            const auto name = "p" + juce::String (i).paddedLeft ('0', 3);
            user.getChildFile (name + ".xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumoraAPVTS Author=\"Bench\" presetName=\""
                                                               + name + "\">\n  <PARAM id=\"release\" value=\"7.5\"/>\n</lumoraAPVTS>\n");
        }

        const auto log = home.getFile().getChildFile ("folder.log");
        auto slow = std::make_unique<testing_support::SlowFolder> (fast, docs, delayMs, testing_support::SlowFolder::Links::kept, log);
        const auto cleanUp = [&] { slow.reset(); home.getFile().deleteRecursively(); };

        if (! slow->isMounted())
        {
            std::printf ("  (no slow folder: needs root, /dev/fuse and vantrel-slowfs)\n");
            return cleanUp();
        }

        const auto run = testing_support::runChild ("hostQuits", {
            { "PRESET_COMMON", home.getFile().getChildFile ("common").getFullPathName().toStdString() },
            { "PRESET_DOCS", docs.getFullPathName().toStdString() },
            { "FOLDER_LOG", log.getFullPathName().toStdString() },
            { "QUIT_MARK", docs.getChildFile ("quit-mark").getFullPathName().toStdString() },
            { "SAVE_MARK", docs.getChildFile ("save-mark").getFullPathName().toStdString() },
            { "ACTION", std::string (action) } });
        const auto ended = Clock::now().time_since_epoch().count();

        long long quitAt = 0;
        const auto at = run.output.find ("quit at ");

        if (run.exitCode != 0 || at == std::string::npos || std::sscanf (run.output.c_str() + at, "quit at %lld", &quitAt) != 1)
        {
            std::printf ("  %-52s failed (%d): %s\n", what, run.exitCode, run.output.c_str());
            return cleanUp();
        }

        // What the folder was asked from the look at the mark on, presets apart.
        const auto requests = testing_support::SlowFolder::requestsIn (log);
        const auto mark = std::find_if (requests.begin(), requests.end(), [] (const auto& r) { return r.path == "/quit-mark"; });
        int asked = 0, presetFiles = 0;

        for (auto r = mark == requests.end() ? mark : mark + 1; r < requests.end(); ++r, ++asked)
            presetFiles += r->path.endsWith (".xml") ? 1 : 0;

        std::printf ("  %-52s %8.1f s   %4d operations after it, %4d on presets\n", what,
                     std::chrono::duration<double> (Clock::duration (ended - quitAt)).count(), asked, presetFiles);

        // A save waited for: from OK to "Preset Saved", and the operations from OK to its first write.
        double savedAfter = 0;
        const auto saved = run.output.find ("saved after ");

        if (saved != std::string::npos && std::sscanf (run.output.c_str() + saved, "saved after %lf", &savedAfter) == 1)
        {
            const auto ok = std::find_if (requests.begin(), requests.end(), [] (const auto& r) { return r.path == "/save-mark"; });
            const auto written = std::find_if (ok, requests.end(), [] (const auto& r) { return r.operation == "create"; });
            std::printf ("  %-52s %8.1f s   %4d operations before its first write\n", "   OK to \"Preset Saved\"", savedAfter,
                         (int) std::distance (ok, written) - 1);
        }

        if (const auto loaded = run.output.find ("loaded after "); loaded != std::string::npos)
            std::printf ("  %-52s %8.1f s\n", "   click to the preset in effect", std::atof (run.output.c_str() + loaded + 13));

        cleanUp();
    }
}

int main (int argc, char** argv)
{
    if (const auto child = testing_support::runChildRoutineIfAsked (argc, argv))
        return *child;

    std::printf ("A host's quit, from the editor having closed to the process having ended, with Documents on a slow folder\n");
    // An argument runs only the scenarios whose description holds it ("Save over", "5 s").
    const juce::String only (argc > 1 ? argv[1] : "");
    const auto scenario = [&only] (const char* what, const char* action, int presets, int delayMs)
    {
        if (juce::String (what).contains (only))
            timeQuit (what, action, presets, delayMs);
    };

    scenario ("5 presets, 200 ms: preset window open", "none", 5, 200);
    scenario ("5 presets, 200 ms: a new preset saved just before", "save", 5, 200);
    scenario ("5 presets, 200 ms: a rename just before", "rename", 5, 200);
    scenario ("5 presets, 200 ms: a Save over confirmed just before", "saveOver", 5, 200);
    scenario ("5 presets, 5 s: a Save over confirmed just before", "saveOver", 5, 5000);
    scenario ("5 presets, 5 s: preset window open, reads under way", "none", 5, 5000);
    scenario ("5 presets, 5 s: the host exits, reads under way", "exit", 5, 5000);
    scenario ("60 presets, 100 ms: a save waited for, creators read", "saveWaited", 60, 100);
    scenario ("60 presets, 100 ms: a preset clicked, creators read", "clickWaited", 60, 100);
    scenario ("200 presets, 1 s: preset window open", "none", 200, 1000);
    return 0;
}
