/*
 * Finds the user's home folder without trusting HOME blindly: an absolute HOME wins, and otherwise
 * this user's entry in the password database is used. The special locations and the settings file
 * path are built from that folder only when HOME is unusable; when HOME is usable, JUCE's own
 * answers are returned unchanged.
 */
#include "UserFolders.h"

#include <pwd.h>
#include <unistd.h>

namespace
{
    juce::File absoluteFolder (const char* path)
    {
        // A null, empty or relative path gives an empty File, which callers read as no folder.
        return path != nullptr && path[0] == '/' ? juce::File (juce::CharPointer_UTF8 (path)) : juce::File();
    }

    /** HOME, when it names a folder by its absolute path. */
    juce::File homeFromEnvironment()
    {
        return absoluteFolder (std::getenv ("HOME"));
    }

    juce::File homeFromPasswordDatabase()
    {
        // getpwuid shares one static record between threads; the reentrant form fills ours.
        auto size = sysconf (_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when it has no limit to report, so a 16 KiB buffer is used instead.
        std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
        passwd entry {};
        passwd* found = nullptr;

        // ERANGE means the record did not fit: the buffer doubles and the call is retried, up to 1
        // MiB; with no entry or any other error, found stays null.
        while (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
            buffer.resize (buffer.size() * 2);

        return found != nullptr ? absoluteFolder (found->pw_dir) : juce::File();
    }
}

juce::File UserFolders::home()
{
    if (auto fromEnvironment = homeFromEnvironment(); fromEnvironment != juce::File())
        return fromEnvironment;

    return homeFromPasswordDatabase();
}

juce::File UserFolders::specialLocation (juce::File::SpecialLocationType type)
{
    const auto isBelowHome = type == juce::File::userHomeDirectory || type == juce::File::userDocumentsDirectory
                          || type == juce::File::userApplicationDataDirectory;

    if (! isBelowHome || homeFromEnvironment() != juce::File())
        return juce::File::getSpecialLocation (type);

    const auto folder = home();

    if (folder == juce::File() || type == juce::File::userHomeDirectory)
        return folder;

    // Only the documents and application data folders reach here, named "Documents" and ".config"
    // beneath the home folder.
    return folder.getChildFile (type == juce::File::userDocumentsDirectory ? "Documents" : ".config");
}

juce::File UserFolders::settingsFile (const juce::PropertiesFile::Options& options)
{
   #if JUCE_LINUX || JUCE_BSD
    // JUCE's form of a per-user file: "~/<folderName>/<applicationName>.<suffix>".
    if (! options.commonToAllUsers && homeFromEnvironment() == juce::File())
    {
        const auto folder = home();

        if (folder == juce::File())
            return {};

        // For example, applicationName "Synth" with suffix "settings" and no folderName gives
        // "<home>/.Synth/Synth.settings"; a suffix ".settings" gives the same name.
        const auto fileName = options.filenameSuffix.startsWithChar ('.') ? options.applicationName + options.filenameSuffix
                                                                         : options.applicationName + "." + options.filenameSuffix;
        return folder.getChildFile (options.folderName.isNotEmpty() ? options.folderName : "." + options.applicationName)
                     .getChildFile (fileName);
    }
   #endif

    return options.getDefaultFile();
}
