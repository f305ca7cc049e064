/*
 * Tests the plug-in's file writers (OpenedFolder writes and moves, the settings store and the
 * preset writer) where writing goes wrong: a file-size limit that cuts writes short, replacing
 * through a symbolic link, creating a new file where the name is taken, a user-space folder that
 * refuses hard links, and moves whose source cannot leave. Risky conditions are set up inside
 * child routines that runChild starts as separate processes; the parent tells them where to work
 * through environment variables and searches the line they print. SetUp gives each test a fresh
 * "written" folder under the test home.
 */
#include "ChildProcess.h"
#include "RefusedSystemCall.h"
#include "SavedPreset.h"
#include "SlowFolder.h"
#include "TestEnvironment.h"
#include "io/OpenedFolder.h"
#include "processor/CorvaneAudioProcessor.h"
#include "services/PresetManagerLumora.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Used as both the soft and the hard limit in the child, so the child cannot raise it again;
    // every file made beforehand is asserted to be larger than this.
    constexpr rlim_t fileSizeLimit = 4096;
    const juce::MemoryBlock threeBytes ("new", 3);
    // The existing files must hold this text so that they exceed fileSizeLimit, which the check in
    // the loop below asserts.
    const juce::String longAuthor = juce::String::repeatedString (juce::String::charToString (0xe9), 1200);   // 7 KB written

    // Set by the parent for the child; when unset, this is an empty File.
    juce::File shortWriteFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("SHORT_WRITE_FOLDER", {}));
    }

    /** Every writer of the plug-in's files, where no file may grow past 4 KB (a full disk, a quota):
        each prints what it was told. */
    const testing_support::ChildRoutine writesPastAFileSizeLimit ("writesPastAFileSizeLimit", []
    {
        // The limit's signal would end the process; the write then fails with EFBIG instead.
        std::signal (SIGXFSZ, SIG_IGN);
        // The soft limit equals the hard limit, so no writer in this process can lift it.
        const rlimit limit { fileSizeLimit, fileSizeLimit };
        if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
            return 2;

        // 3 × 4096 = 12288 bytes, three times the limit, so this write must stop short.
        juce::MemoryBlock bytes (3 * fileSizeLimit);
        bytes.fillWith ('n');
        const auto written = OpenedFolder::writeFile (shortWriteFolder().getChildFile ("plain.bin"), bytes);

        // Built after the limit is in place, so the settings store writes under it. Its log goes
        // to the output, where the parent looks for the "settings file is not saved" message.
        CorvaneAudioProcessor processor;
        testing_support::logToOutput();
        auto* settings = processor.analytics.getSettings();
        // Exit code 3 tells a missing settings store apart from a refused limit, which is exit
        // code 2.
        if (settings == nullptr)
            return 3;
        settings->setValue ("tooltipsEnabled", "false");
        const auto settingsSaved = settings->saveIfNeeded();
        const auto presetSaved = testing_support::savePresetAsXML (processor.apvts, shortWriteFolder().getChildFile ("Warm.preset"), longAuthor, "Warm");

        // This single line is what the parent searches: the writer's described result, then 1 or 0
        // for the settings and the preset.
        std::printf ("writer=%s settings=%d preset=%d\n", written.describe().toRawUTF8(), settingsSaved ? 1 : 0, presetSaved ? 1 : 0);
        std::fflush (stdout);
        return 0;
    });

    // If the file cannot be read, the result is an empty block.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Lists the folder without recursing and without following links, sorted case-sensitively, so
    // it can be compared with literal arrays and shows any temporary file left behind.
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (child.getFileName());
        names.sort (false);
        return names;
    }

    /** Writes a file by its path as a new one. */
    OpenedFolder::Result writeNew (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // createNew must refuse any name that already exists; the tests expect
        // Outcome::targetExists for that.
        return OpenedFolder (file.getParentDirectory()).write (file.getFileName(), bytes, OpenedFolder::Mode::createNew);
    }

    /** Moves MOVE_FOLDER's p1.xml to q1.xml while that name is free; where RENAMES_REFUSED is set,
        renameat2 is unknown, as to a kernel before 3.15, and renameat refused, as by a filter.
        Prints what the move said. */
    const testing_support::ChildRoutine movesIfFree ("movesIfFree", []
    {
        // With RENAMES_REFUSED set, renameat fails with EPERM and renameat2 with ENOSYS. If either
        // refusal cannot be installed, the child exits with 2 rather than test the wrong thing.
        if (std::getenv ("RENAMES_REFUSED") != nullptr
             && ! (testing_support::refuseSystemCall ("renameat", EPERM) && testing_support::refuseSystemCall ("renameat2", ENOSYS)))
            return 2;

        std::printf ("%s\n", OpenedFolder (juce::File (std::getenv ("MOVE_FOLDER"))).moveIfFree ("p1.xml", "q1.xml").describe().toRawUTF8());
        return 0;
    });

    mode_t modeOf (const juce::File& file)
    {
        // Zero-initialised, so a failed stat gives a mode of 0. The mask keeps the permission,
        // setuid, setgid and sticky bits.
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    }
}

class FileWriteTest : public MessageLoopTest
{
protected:
    juce::File folder() const   { return home.folder().getChildFile ("written"); }
    // Runs before each test; a failed assertion here aborts that test.
    void SetUp() override       { ASSERT_TRUE (folder().createDirectory()); }
};

TEST_F (FileWriteTest, AShortWriteLeavesEveryOldFileAsItWasAndTellsTheCaller)
{
    // The writer, the settings store and the preset writer each replace a file of 7 KB.
    const auto settingsFile = home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
    {
        // Scoped so that the settings and preset are saved, and the processor gone, before the
        // child runs.
        CorvaneAudioProcessor processor;
        processor.analytics.getSettings()->setValue ("presetLastAuthor", longAuthor);
        processor.analytics.getSettings()->setValue ("pluginSizeScaler", "1.6");
        ASSERT_TRUE (processor.analytics.getSettings()->saveIfNeeded());
        ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, folder().getChildFile ("Warm.preset"), longAuthor, "Warm"));
    }
    // 7000 bytes, so the plain writer also has a file over the limit to replace.
    ASSERT_TRUE (folder().getChildFile ("plain.bin").replaceWithText (juce::String::repeatedString ("o", 7000)));

    const juce::File files[] = { folder().getChildFile ("plain.bin"), settingsFile, folder().getChildFile ("Warm.preset") };
    std::vector<juce::MemoryBlock> before;
    // Takes each file's bytes before the child runs; each must exceed the limit, so any
    // replacement must come out short.
    for (auto& file : files)
    {
        before.push_back (bytesOf (file));
        ASSERT_GT (file.getSize(), (juce::int64) fileSizeLimit) << file.getFileName();
    }
    const auto namesBefore = namesIn (folder()), settingsNamesBefore = namesIn (settingsFile.getParentDirectory());

    // DISPLAY is given as nullopt, so the child runs without that variable.
    const auto run = testing_support::runChild ("writesPastAFileSizeLimit", { { "SHORT_WRITE_FOLDER", folder().getFullPathName().toStdString() },
                                                                               { "DISPLAY", std::nullopt } });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find ("writer=no space left on the device"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("settings=0 preset=0"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("settings file is not saved: no space left on the device"), std::string::npos) << run.output;

    // Every old file must match its earlier bytes exactly: a short write must not have replaced or
    // truncated it.
    for (size_t i = 0; i < std::size (files); ++i)
        EXPECT_TRUE (bytesOf (files[i]) == before[i]) << files[i].getFileName() << " holds " << files[i].getSize() << " bytes";

    EXPECT_EQ (namesIn (folder()), namesBefore) << "a temporary file stayed behind";
    EXPECT_EQ (namesIn (settingsFile.getParentDirectory()), settingsNamesBefore) << "a temporary file stayed behind";
}

TEST_F (FileWriteTest, ReplacingKeepsTheTargetsPermissionsAndItsSymbolicLink)
{
    // The link is relative and the real file has mode 0640, so the test can check that a
    // replacement keeps the mode and does not turn the link into a plain file.
    const auto real = folder().getChildFile ("real.settings"), link = folder().getChildFile ("link.settings");
    ASSERT_TRUE (real.replaceWithText ("old"));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_EQ (::symlink ("real.settings", link.getFullPathName().toRawUTF8()), 0);

    // Written once by the file's own name and once through the link; both times the real file must
    // change and the link must stay a link.
    for (auto& target : { real, link })
    {
        const auto text = "new through " + target.getFileName();
        EXPECT_TRUE (OpenedFolder::writeFile (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())).wasWritten());
        EXPECT_EQ (real.loadFileAsString(), text);
        EXPECT_EQ (modeOf (real), 0640u) << target.getFileName();
        EXPECT_TRUE (link.isSymbolicLink()) << target.getFileName();
    }

    // Exactly the two names remain, so no temporary file was left behind.
    EXPECT_EQ (namesIn (folder()), juce::StringArray ({ "link.settings", "real.settings" }));
}

TEST_F (FileWriteTest, CreatingANewFileRefusesANameThatIsTaken)
{
    // Three ways a name can be taken: a file, a dangling symbolic link, and a folder.
    const auto file = folder().getChildFile ("file"), dangling = folder().getChildFile ("dangling"), subfolder = folder().getChildFile ("folder");
    ASSERT_TRUE (file.replaceWithText ("kept"));
    ASSERT_EQ (::symlink ("nowhere", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (subfolder.createDirectory());

    // The dangling link counts as taken too, and writing must not create its target "nowhere"
    // through it.
    for (auto& taken : { file, dangling, subfolder })
    {
        const auto result = writeNew (taken, threeBytes);
        EXPECT_EQ (result.outcome, OpenedFolder::Outcome::targetExists) << taken.getFileName() << ": " << result.describe();
    }

    EXPECT_EQ (file.loadFileAsString(), "kept");
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_FALSE (folder().getChildFile ("nowhere").exists());
    EXPECT_EQ (namesIn (folder()), juce::StringArray ({ "dangling", "file", "folder" }));

    // A free name must still be written, showing the refusals above came from the taken names.
    const auto free = folder().getChildFile ("free");
    EXPECT_TRUE (writeNew (free, threeBytes).wasWritten());
    EXPECT_EQ (free.loadFileAsString(), "new");
}

TEST_F (FileWriteTest, WhereLinksAreRefusedANewNameIsStillTakenOnlyWhileFree)
{
    // As user-space file systems without hard links answer: a link as on a read-only drive, a
    // rename that must not replace as unknown. A look finds the name free, then a plain rename
    // takes it: no empty file ever claims it.
    const auto source = home.folder().getChildFile ("linkless");
    ASSERT_TRUE (source.createDirectory());
    // Mounts source at folder() with hard links refused; every write made through folder() lands
    // in source, which the list near the end checks.
    const testing_support::SlowFolder linkless (source, folder(), 0, testing_support::SlowFolder::Links::refused);

    if (! linkless.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    const auto taken = folder().getChildFile ("taken"), moving = folder().getChildFile ("moving");
    ASSERT_TRUE (taken.replaceWithText ("kept"));
    ASSERT_TRUE (moving.replaceWithText ("moved"));

    // With no hard links available, the taken name must still be refused, both for a new file and
    // for a move.
    EXPECT_EQ (writeNew (taken, threeBytes).outcome, OpenedFolder::Outcome::targetExists);
    EXPECT_EQ (OpenedFolder (folder()).moveIfFree ("moving", "taken").outcome, OpenedFolder::Outcome::targetExists);
    EXPECT_TRUE (writeNew (folder().getChildFile ("new"), threeBytes).wasWritten());
    EXPECT_TRUE (OpenedFolder (folder()).moveIfFree ("moving", "free").wasWritten());

    // "moving" is gone and "free" holds its text, so the move was a rename and not a copy.
    EXPECT_EQ (namesIn (source), juce::StringArray ({ "free", "new", "taken" }));
    EXPECT_EQ (taken.loadFileAsString(), "kept");
    EXPECT_EQ (folder().getChildFile ("free").loadFileAsString(), "moved");
}

TEST_F (FileWriteTest, AMoveWhoseSourceCannotGoFailsAndLeavesOnlyTheSource)
{
    // The source is set aside before anything bears the new name: where it cannot go, the move
    // fails and nothing else is left. In a sticky folder an ordinary user may not move someone
    // else's file (though a link to it would be allowed, as fs.protected_hardlinks asks); elsewhere
    // no rename goes through at all.
    struct Case
    {
        const char* what;
        std::optional<unsigned> asUser;
        bool renamesRefused;
        const char* listed;
    };

    // The first case has root's 0666 file in a 01777 folder, moved by user 65534. The second has
    // renames refused, run as the current user.
    const Case cases[] = {
        { "a sticky folder, the file root's", 65534u, false, "p1.xml" },
        { "renames refused", std::nullopt, true, "p1.xml" },
    };

    // Only root can start the child as another user.
    const auto asAnotherUser = geteuid() == 0;

    for (const auto& c : cases)
    {
        // Without root, the sticky-folder case is skipped and the other still runs.
        if (c.asUser.has_value() && ! asAnotherUser)
            continue;

        // A fresh folder for each case, so one case's leftovers cannot affect the next.
        testing_support::removeFolder (folder());
        ASSERT_TRUE (folder().createDirectory());
        ASSERT_EQ (::chmod (folder().getFullPathName().toRawUTF8(), c.asUser.has_value() ? 01777 : 0755), 0);
        const auto p1 = folder().getChildFile ("p1.xml");
        ASSERT_TRUE (p1.replaceWithText ("p1"));
        ASSERT_EQ (::chmod (p1.getFullPathName().toRawUTF8(), 0666), 0);

        std::map<std::string, std::optional<std::string>> environment { { "MOVE_FOLDER", folder().getFullPathName().toStdString() } };
        if (c.renamesRefused)
            environment["RENAMES_REFUSED"] = "1";

        const auto run = testing_support::runChild ("movesIfFree", environment, c.asUser);
        ASSERT_EQ (run.exitCode, 0) << c.what << "\n" << run.output;
        // Both cases must fail with the same message, leave only p1.xml and keep its contents.
        EXPECT_NE (run.output.find ("the folder or the file is not writable"), std::string::npos) << c.what << ": " << run.output;
        EXPECT_EQ (namesIn (folder()).joinIntoString (", "), juce::String (c.listed)) << c.what;
        EXPECT_EQ (p1.loadFileAsString(), "p1") << c.what;
    }

    // Reports the skipped case only after the other has run and passed.
    if (! asAnotherUser)
        GTEST_SKIP() << "the sticky folder's row needs root, to act as another user; the other passed";
}
