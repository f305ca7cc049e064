// Times opening the preset browser over a large user library, as the preset name on the main panel
// opens it: the window built and shown, the categories listed and the current preset sought. For
// 20,000 small presets and for 1,000 presets of 1 MB it prints the time until the window is shown
// and the message thread is free again, and the time until every row holds its creator. Run it
// through scripts/with-display.sh (the preset window is a real window).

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
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Opening the preset browser over a user library\n");
    timeOpening ("20,000 presets of 400 bytes", 20000, 0);
    timeOpening ("1,000 presets of 1 MB", 1000, 1000000);
    return 0;
}
