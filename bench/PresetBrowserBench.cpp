// Times opening the preset browser over a large user library, as the preset name on the main panel
// opens it: the window built and shown, the categories listed and the current preset sought. For
// 20,000 small presets and for 1,000 presets of 1 MB it prints the time until the window is shown
// and the message thread is free again, and the time until every row holds its creator.
//
// Then, over 30 presets in a folder that answers every operation after 100 ms (vantrel-slowfs; needs
// root and /dev/fuse), the longest the message thread was held while the browser opens, scrolls,
// loads and saves and while the main panel's arrows step. Run it through scripts/with-display.sh
// (the preset window and its dialogs are real windows, under a window manager).

#include "MessageThreadWatch.h"
#include "PresetFileWork.h"
#include "SlowFolder.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "panels/DialogLauncher.h"
#include "panels/PresetWindow.h"
#include "processor/CorvaneAudioProcessor.h"
#include "services/PresetManagerLumora.h"

#include <chrono>
#include <cstdio>

namespace
{
    using Clock = std::chrono::steady_clock;

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    /** A preset as the browser writes it, its creator set; padding (in elements, as a large real
        preset carries them) makes it about that many bytes. */
    juce::String presetText (const juce::String& name, int paddingBytes)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<lumoraAPVTS Author=\"Bench\" PresetName=\"" + name
                           + "\" presetName=\"" + name + "\" pluginVersion=\"1.0.1\" pluginVersionCode=\"65537\">\n"
                           + "  <PARAM id=\"release\" value=\"7.5\"/>\n");

        const juce::String note ("  <NOTE>" + juce::String::repeatedString ("x", 100) + "</NOTE>\n");

        juce::MemoryOutputStream padding;
        for (int written = 0; written + note.length() < paddingBytes; written += note.length())
            padding << note;

        return text + padding.toString() + "</lumoraAPVTS>\n";
    }

    void writeLibrary (const juce::File& folder, int count, int paddingBytes)
    {
        folder.createDirectory();

        for (int i = 0; i < count; ++i)
        {
            const auto name = "Preset " + juce::String (i).paddedLeft ('0', 5);
            folder.getChildFile (name + ".xml").replaceWithText (presetText (name, paddingBytes));
        }
    }

    bool everyRowHasItsCreator (const PresetListWrapper& list, int expected)
    {
        if (list.rows.size() != expected)
            return false;

        for (auto* row : list.rows)
            if (row->author.isEmpty())
                return false;

        return true;
    }

    void timeOpening (const char* what, int count, int paddingBytes)
    {
        juce::TemporaryFile home;
        home.getFile().createDirectory();
        PresetManagerLumora::setRootFolders (home.getFile().getChildFile ("common"), home.getFile().getChildFile ("docs"));
        writeLibrary (PresetManagerLumora::getUserPresetsFolder(), count, paddingBytes);

        CorvaneAudioProcessor processor;
        const auto start = Clock::now();

        // As the main panel opens it.
        auto window = std::make_unique<PresetWindow> (processor, 1.0f, 1.0f);
        auto* browser = window->getBrowser();
        browser->refreshPresetSubfolders();
        browser->syncPresetSelection();
        const auto shown = millisecondsSince (start);

        while (! everyRowHasItsCreator (browser->presetList, count))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        const auto complete = millisecondsSince (start);
        std::printf ("%-28s shown, message thread free %9.1f ms   list complete %9.1f ms\n", what, shown, complete);

        window.reset();
        PresetManagerLumora::setRootFolders ({}, {});
        home.getFile().deleteRecursively();
    }

    void pumpUntil (const std::function<bool()>& done)
    {
        for (const auto giveUp = juce::Time::getMillisecondCounter() + 300000; ! done() && juce::Time::getMillisecondCounter() < giveUp;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** The longest hold of the message thread from the action until done() holds. */
    double longestHold (testing_support::MessageThreadWatch& watch, const std::function<void()>& action,
                        const std::function<bool()>& done)
    {
        watch.restart();
        action();
        pumpUntil (done);
        const auto answers = watch.answers();
        pumpUntil ([&] { return watch.answers() >= answers + 2; });
        return watch.longestHoldMs();
    }

    void holdsOverASlowFolder()
    {
        constexpr int count = 30;
        juce::TemporaryFile home;
        home.getFile().createDirectory();
        const auto fast = home.getFile().getChildFile ("fast");
        writeLibrary (fast, count, 0);

        PresetManagerLumora::setRootFolders (home.getFile().getChildFile ("common"), home.getFile().getChildFile ("docs"));
        const auto user = PresetManagerLumora::getUserPresetsFolder();
        auto slow = std::make_unique<testing_support::SlowFolder> (fast, user, 100);

        if (! slow->isMounted())
        {
            std::printf ("(no slow folder: needs root, /dev/fuse and vantrel-slowfs)\n");
            return;
        }

        CorvaneAudioProcessor processor;
        processor.apvts.state.setProperty ("presetName", "Preset 00001", nullptr);
        processor.apvts.state.setProperty ("presetFullPath", user.getChildFile ("Preset 00001.xml").getFullPathName(), nullptr);
        testing_support::MessageThreadWatch watch;
        std::unique_ptr<PresetWindow> window;
        PresetManagerComponentLumora* browser = nullptr;

        const auto presetName = [&] { return processor.apvts.state.getProperty ("presetName").toString(); };
        const auto rowsListed = [&] { return browser != nullptr && browser->presetList.rows.size() == count; };
        const auto dialogNamed = [&] (const juce::String& name)
        {
            for (auto* dialog : DialogLauncher::dialogsAround (*browser))
                if (dialog->getName() == name)
                    return true;

            return false;
        };

        std::printf ("Over %d presets in a folder that answers every operation after 100 ms, the message thread's longest hold:\n", count);

        const auto opening = longestHold (watch, [&]
        {
            window = std::make_unique<PresetWindow> (processor, 1.0f, 1.0f);
            browser = window->getBrowser();
            browser->refreshPresetSubfolders();
            browser->syncPresetSelection();
        }, rowsListed);
        std::printf ("  opening the browser      %9.1f ms\n", opening);

        // Three notches down while the creators are still being read.
        const auto scrolling = longestHold (watch, [&]
        {
            auto& list = browser->presetList;
            const juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };

            for (int notch = 0; notch < 3; ++notch)
            {
                auto* row = list.rows[list.rowsInView().getStart()];
                const juce::MouseEvent over { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                             row, row, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false };
                row->mouseWheelMove (over, down);
            }
        }, [&]
        {
            auto& list = browser->presetList;
            const auto inView = list.rowsInView();

            for (auto i = inView.getStart(); i < inView.getEnd(); ++i)
                if (! list.rows[i]->authorRead)
                    return false;

            return true;
        });
        std::printf ("  three notches of scrolling %7.1f ms\n", scrolling);

        pumpUntil ([&] { return testing_support::showsEveryCreator (*browser); });

        const auto loading = longestHold (watch, [&] { browser->itemClicked (browser->presetList.rows[count - 1]); },
                                          [&] { return presetName() == "Preset 00029"; });
        std::printf ("  loading a preset         %9.1f ms\n", loading);

        const auto saving = longestHold (watch, [&] { browser->trySaveNewPreset ("Bench Save", "Bench"); },
                                         [&] { return dialogNamed ("Preset Saved"); });
        std::printf ("  saving a new preset      %9.1f ms\n", saving);

        DialogLauncher::closeDialogsAround (*browser);
        window.reset();
        browser = nullptr;

        CorvaneAudioProcessorEditor editor (processor, processor.apvts);
        pumpUntil ([&] { return editor.getPanel().getPresetAuthorText().isNotEmpty(); });

        const auto stepping = longestHold (watch, [&] { editor.getPanel().selectNextPreset(); },
                                           [&] { return presetName() == "Preset 00000" && editor.getPanel().getPresetAuthorText().isNotEmpty(); });
        std::printf ("  a preset arrow           %9.1f ms\n", stepping);

        slow.reset();
        PresetManagerLumora::setRootFolders ({}, {});
        home.getFile().deleteRecursively();
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Opening the preset browser over a user library\n");
    timeOpening ("20,000 presets of 400 bytes", 20000, 0);
    timeOpening ("1,000 presets of 1 MB", 1000, 1000000);
    holdsOverASlowFolder();
    return 0;
}
