#include "ChildProcess.h"
#include "RefusedSystemCall.h"
#include "SlowFolder.h"
#include "TestEnvironment.h"
#include "io/EntryStatus.h"
#include "processor/CorvaneAudioProcessor.h"
#include "services/PresetManagerLumora.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // A kernel before 4.11 or a sandbox that knows no statx answers ENOSYS; an older container's
    // filter answers EPERM.
    const int statxRefusals[] = { ENOSYS, EPERM };

    const char* const savedNames[] = { "written", "nameTaken", "noFolder", "failed" };
    const char* const readingNames[] = { "read", "missing", "tooLarge", "unreadable" };

    struct Look
    {
        const char* what;
        int at;
        const char* name;
        Links links;
        Asked asked = Asked::asLookedUp;
    };

    /** All that lookAtEntry tells of an entry, or its error. */
    std::string lookedAt (const Look& look)
    {
        struct stat info;

        if (! lookAtEntry (look.at, look.name, look.links, info, look.asked))
            return strerrorname_np (errno);

        return "mode " + std::to_string (info.st_mode) + " inode " + std::to_string (info.st_ino) + " device " + std::to_string (info.st_dev)
             + " owner " + std::to_string (info.st_uid) + ":" + std::to_string (info.st_gid) + " size " + std::to_string (info.st_size)
             + " modified " + std::to_string (info.st_mtim.tv_sec) + "." + std::to_string (info.st_mtim.tv_nsec)
             + " changed " + std::to_string (info.st_ctim.tv_sec) + "." + std::to_string (info.st_ctim.tv_nsec);
    }

    /** Makes statx fail with the error REFUSED_ERROR names in this process, for good; false when
        the kernel itself still answers it (the C library stands in for a statx the kernel lacks). */
    bool refuseStatx()
    {
        const auto refused = std::atoi (std::getenv ("REFUSED_ERROR"));
        struct statx probe;
        return testing_support::refuseSystemCall ("statx", refused)
            && ::syscall (SYS_statx, AT_FDCWD, "/", 0, STATX_TYPE, &probe) != 0 && errno == refused;
    }

    /** Looks at entries of LOOK_FOLDER, then again without statx: prints each answer that changed. */
    const testing_support::ChildRoutine looksWithoutStatx ("looksWithoutStatx", []
    {
        const auto folder = ::open (std::getenv ("LOOK_FOLDER"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const auto file = ::openat (folder, "file", O_RDONLY | O_CLOEXEC);
        const Look looks[] = { { "file", folder, "file", Links::notFollowed }, { "link", folder, "link", Links::notFollowed },
                               { "link followed", folder, "link", Links::followed }, { "open file", file, "", Links::followed },
                               { "missing", folder, "none", Links::notFollowed }, { "below a file", folder, "file/none", Links::followed },
                               { "file asked of the drive", folder, "file", Links::notFollowed, Asked::ofTheDrive } };
        std::vector<std::string> withStatx;

        for (auto& look : looks)
            withStatx.push_back (lookedAt (look));

        if (! refuseStatx())
            return 2;

        int changed = 0;

        for (size_t i = 0; i < std::size (looks); ++i)
        {
            if (const auto without = lookedAt (looks[i]); without != withStatx[i])
            {
                std::printf ("%s: %s, without statx %s\n", looks[i].what, withStatx[i].c_str(), without.c_str());
                ++changed;
            }
        }

        std::fflush (stdout);
        return changed;
    });

    /** Without statx, looks at LOOK_FOLDER's file, then again as its look-up brought it and as
        asked of the drive; prints how many operations on the file FOLDER_LOG tells of for each. */
    const testing_support::ChildRoutine asksTheDriveWithoutStatx ("asksTheDriveWithoutStatx", []
    {
        const auto folder = ::open (std::getenv ("LOOK_FOLDER"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const juce::File log (std::getenv ("FOLDER_LOG"));
        struct stat info;

        if (! refuseStatx())
            return 2;

        if (! lookAtEntry (folder, "file", Links::followed, info))
            return 3;

        const auto asked = [&] (Asked how)
        {
            // The folder appends to its log.
            if (::truncate (log.getFullPathName().toRawUTF8(), 0) != 0 || ! lookAtEntry (folder, "file", Links::followed, info, how))
                return -1;

            const auto requests = testing_support::SlowFolder::requestsIn (log);
            return (int) std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r.path == "/file"; });
        };

        const auto asLookedUp = asked (Asked::asLookedUp);
        std::printf ("as looked up %d, of the drive %d\n", asLookedUp, asked (Asked::ofTheDrive));
        std::fflush (stdout);
        return 0;
    });

    /** Without statx, in a session of its own with no terminal, looks at a terminal as asked of the
        drive (a name in a preset folder may lead to one); prints whether the look told what it is
        and whether the terminal became the process's own. */
    const testing_support::ChildRoutine looksAtATerminalWithoutStatx ("looksAtATerminalWithoutStatx", []
    {
        const auto terminal = ::posix_openpt (O_RDWR | O_NOCTTY);

        if (::setsid() < 0 || terminal < 0 || ::grantpt (terminal) != 0 || ::unlockpt (terminal) != 0 || ! refuseStatx())
            return 2;

        struct stat info;
        const auto looked = lookAtEntry (AT_FDCWD, ::ptsname (terminal), Links::followed, info, Asked::ofTheDrive) && S_ISCHR (info.st_mode);
        std::printf ("looked %d, its own %d\n", (int) looked, (int) (::open ("/dev/tty", O_RDONLY | O_NOCTTY) >= 0));
        return 0;
    });

    /** Without statx, saves a new preset, saves over it and loads it back, then reads and saves the
        settings; prints what each step gave. */
    const testing_support::ChildRoutine savesAndLoadsWithoutStatx ("savesAndLoadsWithoutStatx", []
    {
        if (! refuseStatx())
            return 2;

        CorvaneAudioProcessor processor;
        testing_support::logToOutput();
        auto& tree = processor.apvts;
        auto* width = tree.getParameter ("width");
        const auto preset = juce::File (std::getenv ("PRESET_FOLDER")).getChildFile ("Warm.xml");

        const auto created = PresetManagerLumora::savePreset (preset, PresetManagerLumora::presetFileBytes (tree, "Ada", "Warm"), false);
        width->setValueNotifyingHost (0.25f);
        const auto saved = width->getValue();
        const auto replaced = PresetManagerLumora::savePreset (preset, PresetManagerLumora::presetFileBytes (tree, "Ada", "Warm"), true);
        width->setValueNotifyingHost (0.75f);
        const auto read = PresetManagerLumora::readPresetFile (preset, tree.state.getType());
        const auto loaded = read.preset != nullptr && PresetManagerLumora::loadPreset (tree, read, preset);

        auto* settings = processor.analytics.getSettings();
        const auto author = settings != nullptr ? settings->getValue ("presetLastAuthor", "(none)") : juce::String ("(no settings)");
        if (settings != nullptr)
            settings->setValue ("tooltipsEnabled", "false");
        const auto settingsSaved = settings != nullptr && settings->saveIfNeeded();

        std::printf ("new=%s over=%s read=%s loaded=%d width=%s author=%s saved=%d\n", savedNames[(int) created], savedNames[(int) replaced],
                     readingNames[(int) read.reading], loaded ? 1 : 0, width->getValue() == saved ? "kept" : "lost",
                     author.toRawUTF8(), settingsSaved ? 1 : 0);
        std::fflush (stdout);
        return 0;
    });
}

class EntryStatusTest : public MessageLoopTest
{
protected:
    juce::File settingsFile() const
    {
        return home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
    }
};

TEST_F (EntryStatusTest, WhereStatxIsRefusedALookTellsWhatStatxTold)
{
    const auto folder = home.folder().getChildFile ("looked at");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("file").replaceWithText ("seven b"));
    ASSERT_TRUE (folder.getChildFile ("file").createSymbolicLink (folder.getChildFile ("link"), true));
    const timespec modified[] = { { 1500000000, 123456789 }, { 1500000000, 123456789 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, folder.getChildFile ("file").getFullPathName().toRawUTF8(), modified, 0), 0);

    struct stat info;
    ASSERT_TRUE (lookAtEntry (AT_FDCWD, folder.getChildFile ("link").getFullPathName().toRawUTF8(), Links::followed, info));
    EXPECT_EQ (info.st_mtim.tv_sec, modified[1].tv_sec);
    EXPECT_EQ (info.st_mtim.tv_nsec, modified[1].tv_nsec);

    for (const auto refusal : statxRefusals)
    {
        const auto run = testing_support::runChild ("looksWithoutStatx", { { "REFUSED_ERROR", std::to_string (refusal) },
                                                                           { "LOOK_FOLDER", folder.getFullPathName().toStdString() } });
        EXPECT_EQ (run.exitCode, 0) << strerrorname_np (refusal) << "\n" << run.output;
    }
}

TEST_F (EntryStatusTest, WhereStatxIsRefusedALookAskedOfTheDriveOpensNothingButAFile)
{
    // Opened to be looked at, a terminal would become the host's own.
    for (const auto refusal : statxRefusals)
    {
        const auto run = testing_support::runChild ("looksAtATerminalWithoutStatx", { { "REFUSED_ERROR", std::to_string (refusal) } });
        EXPECT_EQ (run.exitCode, 0) << strerrorname_np (refusal) << "\n" << run.output;
        EXPECT_NE (run.output.find ("looked 1, its own 0"), std::string::npos) << strerrorname_np (refusal) << ": " << run.output;
    }
}

TEST_F (EntryStatusTest, WhereStatxIsRefusedPresetsAndSettingsStillSaveAndLoad)
{
    for (const auto refusal : statxRefusals)
    {
        const auto name = juce::String (strerrorname_np (refusal));
        const auto presets = home.folder().getChildFile ("presets " + name);
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                     "<PROPERTIES><VALUE name=\"presetLastAuthor\" val=\"Ada\"/></PROPERTIES>"));

        const auto run = testing_support::runChild ("savesAndLoadsWithoutStatx", { { "REFUSED_ERROR", std::to_string (refusal) },
                                                                                   { "PRESET_FOLDER", presets.getFullPathName().toStdString() },
                                                                                   { "DISPLAY", std::nullopt } });
        ASSERT_EQ (run.exitCode, 0) << name << "\n" << run.output;
        EXPECT_NE (run.output.find ("new=written over=written read=read loaded=1 width=kept author=Ada saved=1\n"), std::string::npos)
            << name << "\n" << run.output;
        EXPECT_EQ (testing_support::settingOnDisk (settingsFile(), "tooltipsEnabled"), "false") << name;
        EXPECT_EQ (testing_support::settingOnDisk (settingsFile(), "presetLastAuthor"), "Ada") << name;
    }
}

TEST_F (EntryStatusTest, WhereStatxIsRefusedALookAskedOfTheDriveStillReachesIt)
{
    // A network drive's client keeps what it was told for a while. Without statx, a look asked of
    // the drive must still reach it, not the client's memory, or a save another machine made
    // meanwhile goes unseen.
    const auto source = home.folder().getChildFile ("source"), seen = home.folder().getChildFile ("slow");
    const auto log = home.folder().getChildFile ("folder.log");
    ASSERT_TRUE (source.createDirectory());
    ASSERT_TRUE (source.getChildFile ("file").replaceWithText ("seven b"));
    const testing_support::SlowFolder cached (source, seen, 0, testing_support::SlowFolder::Links::kept, log, { "cache=30" });

    if (! cached.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    for (const auto refusal : statxRefusals)
    {
        const auto run = testing_support::runChild ("asksTheDriveWithoutStatx", { { "REFUSED_ERROR", std::to_string (refusal) },
                                                                                 { "LOOK_FOLDER", seen.getFullPathName().toStdString() },
                                                                                 { "FOLDER_LOG", log.getFullPathName().toStdString() } });
        ASSERT_EQ (run.exitCode, 0) << strerrorname_np (refusal) << "\n" << run.output;

        // As looked up, the client answers from memory; asked of the drive, it must not.
        int asLookedUp = -1, ofTheDrive = -1;
        ASSERT_EQ (std::sscanf (run.output.c_str(), "as looked up %d, of the drive %d", &asLookedUp, &ofTheDrive), 2) << run.output;
        EXPECT_EQ (asLookedUp, 0) << strerrorname_np (refusal);
        EXPECT_GT (ofTheDrive, 0) << strerrorname_np (refusal) << ": the drive was not asked";
    }
}
