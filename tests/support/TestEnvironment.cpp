/*
 * Gives each test run a private home and a working message loop. ScopedTemporaryHome points HOME
 * and the XDG variables at a fresh temporary folder, then restores every variable and deletes the
 * folder when it goes. ScopedHomeWithoutASettingsStore builds a folder chain inside a given home
 * so deep that the settings file sits just under the path limit, and moves HOME there for its
 * lifetime. pumpMessages runs the JUCE loop and then hands on X events Xlib has already queued;
 * pumpUntil repeats it in short slices, and settingOnDisk reads one value back from a settings
 * file.
 */
#include "TestEnvironment.h"
#include "platform/x11/StrandedXEvents.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testing_support
{
    namespace
    {
        // The constructor and the destructor walk this same list, so every variable set is also
        // restored.
        const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" };

        // Maps each variable to its folder below the temporary home; HOME, and any name not
        // listed, gets "", so it points at the temporary folder itself.
        const char* subfolderFor (const juce::String& variable)
        {
            if (variable == "XDG_CONFIG_HOME")   return ".config";
            if (variable == "XDG_DATA_HOME")     return ".local/share";
            if (variable == "XDG_CACHE_HOME")    return ".cache";
            if (variable == "XDG_DOCUMENTS_DIR") return "Documents";
            return "";
        }
    }

    // createTempFile names a file that does not exist yet; createDirectory below turns that name
    // into the folder.
    ScopedTemporaryHome::ScopedTemporaryHome()
        : home (juce::File::createTempFile ("home"))
    {
        home.createDirectory();

        for (auto* variable : variables)
        {
            // Only a variable that was set is recorded, so the destructor can tell "was unset"
            // from "was set" and unset the first kind again.
            if (auto* value = std::getenv (variable))
                previous.set (variable, value);

            auto folder = home.getChildFile (subfolderFor (variable));
            folder.createDirectory();
            setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
        }
    }

    ScopedTemporaryHome::~ScopedTemporaryHome()
    {
        for (auto* variable : variables)
        {
            if (previous.containsKey (variable))
                setenv (variable, previous[variable].toRawUTF8(), 1);
            else
                unsetenv (variable);
        }

        // Deleted only after the variables point back at their old folders.
        removeFolder (home);
    }

    void removeFolder (const juce::File& folder)
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of a destructor; the
        // error is ignored.
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
    }

    ScopedHomeWithoutASettingsStore::ScopedHomeWithoutASettingsStore (const juce::File& home)
        : previous (std::getenv ("HOME"))
    {
        const juce::String settingsPath ("/Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
        // longestPath is the longest path string PATH_MAX leaves room for; setAsideSuffix is how
        // many characters a set-aside copy's name adds to the settings file's path.
        const auto longestPath = PATH_MAX - 1, setAsideSuffix = (int) std::strlen (".20250131-235959.damaged");

        // Folders of 200 characters, then one that brings the settings file's path within a few
        // characters of the limit.
        auto deep = home.getChildFile ("deep");
        // Adds 200-character folders (201 with the separator) while one more still keeps the
        // settings path, plus the suffix, under the limit. With PATH_MAX 4096 the settings path is
        // 46 and the suffix 24 characters long, so the loop stops once deep reaches 3824
        // characters, and below 4025.
        while (deep.getFullPathName().length() + 201 + settingsPath.length() < longestPath - setAsideSuffix)
            deep = deep.getChildFile (juce::String::repeatedString ("d", 200));
        // Sized so the settings path comes out exactly 4 characters under longestPath: with deep
        // at 3824, the folder has 220 "e"s, deep becomes 4045 and the settings path 4091.
        deep = deep.getChildFile (juce::String::repeatedString ("e", longestPath - 4 - settingsPath.length() - deep.getFullPathName().length() - 1));

        const auto settings = juce::File (deep.getFullPathName() + settingsPath);
        // 4091 + 24 passes 4095, so the copy's path could not be made.
        jassert (settings.getFullPathName().length() + setAsideSuffix > longestPath);
        settings.getParentDirectory().createDirectory();
        // Truncated XML that cannot be parsed, written in place through a stream so no second,
        // longer file name is needed.
        juce::FileOutputStream (settings).writeText ("<PROPERTIES><VAL", false, false, nullptr);   // replaceWithText needs a longer name beside it
        setenv ("HOME", deep.getFullPathName().toRawUTF8(), 1);
    }

    ScopedHomeWithoutASettingsStore::~ScopedHomeWithoutASettingsStore()
    {
        // HOME goes back to what it was; the deep folders stay inside the given home.
        setenv ("HOME", previous.toRawUTF8(), 1);
    }

    void pumpMessages (int milliseconds)
    {
        // Runs on the calling thread, which must be the message thread, for the given
        // milliseconds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);

        // As the editor's refresh does, which the components tested alone lack: JUCE's repaint
        // reads its completion events with XCheckTypedWindowEvent, which takes every event waiting
        // on the socket into Xlib's queue. A dialog's MapNotify, by which it becomes modal, would
        // wait there for the next input.
        StrandedXEvents::deliver();
    }

    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        // The deadline is fixed once; the condition is tested before any pumping, so one that
        // already holds returns true at once, even with a time-out of 0.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            // Checked only after a false condition, so the last result after the final pump still
            // decides.
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pumpMessages (5);
        }

        return true;
    }

    juce::String settingOnDisk (const juce::File& settingsFile, const juce::String& key)
    {
        // A missing or unparseable file gives a null parse and so an empty result, as does a
        // missing key; the first VALUE element with the name wins.
        if (auto xml = juce::parseXML (settingsFile))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                if (e->getStringAttribute ("name") == key)
                    return e->getStringAttribute ("val");
        return {};
    }
}
