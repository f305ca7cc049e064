#include "ChildProcess.h"
#include "SavedPreset.h"
#include "DisplayTurn.h"
#include "ExfatFolder.h"
#include "RefusedSystemCall.h"
#include "SlowFolder.h"
#include "TestEnvironment.h"
#include "io/OpenedFolder.h"
#include "io/SetAsideCopies.h"
#include "services/PresetManagerLumora.h"

#include <climits>
#include <ctime>
#include <fstream>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* A save, a rename and a delete of preset files on the drives presets live on, as one rule has
   them: bytes are written once, beside their name, and moved onto it in one step; the old entry
   goes last, and only while it is what the rename started from. */

namespace
{
    using Renamed = PresetManagerLumora::Renamed;
    using Saved = PresetManagerLumora::Saved;

    juce::MemoryBlock bytesOf (const juce::String& text)                { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }
    PresetManagerLumora::Digest digestOf (const juce::String& text)     { return PresetManagerLumora::digestOf (bytesOf (text)); }

    juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
        return file;
    }

    /** The presets a new start lists in a folder, each as "name: text", sorted; the work nobody
        will finish there is tidied first, as in the user folder. */
    juce::String presetsIn (const juce::File& folder)
    {
        const OpenedFolder opened (folder);
        auto listed = opened.entries();
        opened.tidyAbandonedWork (listed);
        juce::StringArray found;
        for (const auto& file : PresetManagerLumora::findPresetFiles (folder))
            found.add (file.getFileName() + ": " + file.loadFileAsString());
        found.sort (false);
        return found.joinIntoString (", ");
    }

    /** Every entry of a folder, hidden ones too. */
    juce::StringArray entriesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : OpenedFolder (folder).entries())
            names.add (entry.name);
        names.sort (false);
        return names;
    }

    void emptyFolder (const juce::File& folder)
    {
        const OpenedFolder opened (folder);
        for (const auto& entry : opened.entries())
            opened.fileOf (entry.name).deleteRecursively();
    }

    /** A preset name that fits no hidden name whole: 120 "é", 244 bytes with its extension. */
    const juce::String longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xC3\xA9"), 120);
    const juce::String longPreset = "<lumoraAPVTS PresetName=\"" + longName + "\"/>";

    /** What a host does to the presets p1 ("p1") and p2 ("p2") of a folder, as the preset browser's
        Save, Replace, Rename and Delete do: the new bytes are "new", and this host last loaded p1
        as "p1". True when it reports success. */
    bool act (const juce::String& action, const juce::File& folder)
    {
        const auto p1 = folder.getChildFile ("p1.xml"), p2 = folder.getChildFile ("p2.xml");
        const auto knobs = bytesOf ("new");

        if (action == "save")                  return PresetManagerLumora::savePreset (folder.getChildFile ("New.xml"), knobs, false) == Saved::written;
        if (action == "save over")             return PresetManagerLumora::savePreset (p1, knobs, true) == Saved::written;
        if (action == "rename")                return testing_support::renamePresetFile (p1, folder.getChildFile ("q1.xml"), knobs, digestOf ("p1"), false) == Renamed::toNewName;
        if (action == "rename onto another")   return testing_support::renamePresetFile (p1, p2, knobs, digestOf ("p1"), true) == Renamed::toNewName;
        if (action == "rename case")           return testing_support::renamePresetFile (p1, folder.getChildFile ("P1.xml"), knobs, digestOf ("p1"), false) == Renamed::toNewName;
        if (action == "rename in place")       return testing_support::renamePresetFile (p1, p1, knobs, digestOf ("p1"), false) == Renamed::inPlace;
        if (action == "delete")                return PresetManagerLumora::deletePreset (PresetManagerLumora::findPreset (p2));
        if (action == "rename long")           return testing_support::renamePresetFile (folder.getChildFile (longName + ".xml"), folder.getChildFile ("q1.xml"), knobs,
                                                                                          digestOf (longPreset), false) == Renamed::toNewName;
        return false;
    }

    /** What a new start may list after the action was cut short at any step: before, after, or
        (a rename cut before the old entry went) both names, each file whole; the old entry of a
        rename that keeps its name, cut once the new file is in, beside it. */
    juce::StringArray allowedAfter (const juce::String& action)
    {
        const juce::String before ("p1.xml: p1, p2.xml: p2");

        if (action == "save")                  return { before, "New.xml: new, p1.xml: p1, p2.xml: p2" };
        if (action == "save over")             return { before, "p1.xml: new, p2.xml: p2" };
        if (action == "rename")                return { before, "p1.xml: p1, p2.xml: p2, q1.xml: new", "p2.xml: p2, q1.xml: new" };
        if (action == "rename onto another")   return { before, "p1.xml: p1, p2.xml: new", "p2.xml: new" };
        if (action == "rename case")           return { before, "P1.xml: new, p1.xml: p1, p2.xml: p2", "P1.xml: new, p2.xml: p2", "p1.xml: new, p2.xml: p2",
                                                        "P1.xml: new, p1 (2).xml: p1, p2.xml: p2" };
        if (action == "rename in place")       return { before, "p1.xml: new, p2.xml: p2", "p1 (2).xml: p1, p1.xml: new, p2.xml: p2" };
        if (action == "delete")                return { before, "p1.xml: p1" };
        return {};
    }

    const testing_support::ChildRoutine actsOnPresets ("actsOnPresets", []
    {
        return act (std::getenv ("PRESET_ACTION"), juce::File (std::getenv ("PRESET_FOLDER"))) ? 0 : 1;
    });

    /** A folder listed while the system fails its second read of the entries. */
    const testing_support::ChildRoutine listsWithASecondReadFailing ("listsWithASecondReadFailing", []
    {
        const OpenedFolder folder (juce::File (std::getenv ("LISTED_FOLDER")));

        if (! testing_support::refuseSystemCall ("getdents64", EIO, 1))
            return 2;

        std::printf ("listed %d\n", (int) folder.entries().size());
        return 0;
    });

    /** The preset abc renamed to ABC, with new bytes and as it is, on a drive the kernel's own FAT
        driver serves, each outcome and what the folder then lists printed. */
    const testing_support::ChildRoutine renamesOnKernelFat ("renamesOnKernelFat", []
    {
        const juce::File folder (std::getenv ("PRESET_FOLDER"));
        const auto abc = write (folder.getChildFile ("abc.xml"), "old"), upper = folder.getChildFile ("ABC.xml");
        const auto withBytes = testing_support::renamePresetFile (abc, upper, bytesOf ("new"), digestOf ("old"), false);
        const auto asItIs = testing_support::renamePresetFile (abc, upper, bytesOf ("newer"), std::nullopt, false);
        std::printf ("%d %d %s\n", (int) withBytes, (int) asItIs, presetsIn (folder).toRawUTF8());
        return 0;
    });

    int requestsOfOtherProcesses (const juce::File& log)
    {
        // This process looks at the mount point to see it in place: the rest is the host's.
        const auto requests = testing_support::SlowFolder::requestsIn (log);
        return (int) std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r.thread != (int) gettid() && r.operation != "stalled"; });
    }

    /** The bytes this process has read so far, through any call that reads (rchar). */
    juce::int64 bytesReadSoFar()
    {
        std::ifstream io ("/proc/self/io");
        for (std::string line; std::getline (io, line);)
            if (line.rfind ("rchar:", 0) == 0)
                return std::stoll (line.substr (6));
        return -1;
    }

    /** Writes a temporary under this process's own hidden name into PRESET_FOLDER, as a save
        begins; with HOLD set it then holds on until its standard input ends. */
    const testing_support::ChildRoutine holdsATemporary ("holdsATemporary", []
    {
        const auto name = OpenedFolder::temporaryName();
        std::ofstream (juce::File (std::getenv ("PRESET_FOLDER")).getChildFile (name).getFullPathName().toStdString()) << "theirs";
        char byte;
        return std::getenv ("HOLD") == nullptr || read (STDIN_FILENO, &byte, 1) == 0 ? 0 : 1;
    });

    /** Prints a hidden name of this process, as its work would be named. */
    const testing_support::ChildRoutine namesItsWork ("namesItsWork", []
    {
        std::printf ("%s\n", OpenedFolder::temporaryName().toRawUTF8());
        return 0;
    });

    /** Moves p1 of PRESET_FOLDER aside as a rename or a removal does, and ends there, as a kill
        would end it; prints its process number. */
    const testing_support::ChildRoutine leavesACopyAside ("leavesACopyAside", []
    {
        const juce::File folder (std::getenv ("PRESET_FOLDER"));
        const auto aside = OpenedFolder::temporaryName().upToLastOccurrenceOf (".tmp", false, false) + "~p1.xml.tmp";
        std::printf ("%d\n", (int) getpid());
        return std::rename (folder.getChildFile ("p1.xml").getFullPathName().toRawUTF8(), folder.getChildFile (aside).getFullPathName().toRawUTF8());
    });

    /** Prints the presets a new start lists in PRESET_FOLDER. */
    const testing_support::ChildRoutine listsPresets ("listsPresets", []
    {
        std::printf ("listed: %s\n", presetsIn (juce::File (std::getenv ("PRESET_FOLDER"))).toRawUTF8());
        return 0;
    });

    /** Looks at REMOVED_NAME in PRESET_FOLDER, has it saved over in SOURCE_FOLDER (the drive
        itself) meanwhile, then removes it only while unchanged; prints how that ended. */
    const testing_support::ChildRoutine removesAPresetSavedOver ("removesAPresetSavedOver", []
    {
        const juce::String name (std::getenv ("REMOVED_NAME"));
        const OpenedFolder folder (juce::File (std::getenv ("PRESET_FOLDER")));
        const auto found = folder.look (name);

        if (! (std::ofstream (juce::File (std::getenv ("SOURCE_FOLDER")).getChildFile (name).getFullPathName().toStdString()) << "theirs"))
            return 2;

        const auto removal = folder.removeIfUnchanged (name, found);
        std::printf ("%s\n", removal.wasWritten() ? "removed" : removal.outcome == OpenedFolder::Outcome::changed ? "changed" : "refused");
        return 0;
    });

    /** Deletes p1 of PRESET_FOLDER, renames p2 to q2 and p3 keeping its name, both with new bytes,
        and p4 to q4 as it is, while the system refuses every removal with an I/O error, as a
        failing drive may; prints how each ended, then every entry the folder holds, hidden too. */
    const testing_support::ChildRoutine actsWhileRemovalsFail ("actsWhileRemovalsFail", []
    {
        const juce::File folder (std::getenv ("PRESET_FOLDER"));
        const auto renamed = [&folder] (const char* from, const char* to, bool inEffect = true)
        {
            auto oldKept = false;
            const auto digest = inEffect ? std::optional (digestOf (juce::String (from).upToFirstOccurrenceOf (".", false, false))) : std::nullopt;
            const auto done = PresetManagerLumora::renamePresetFile (PresetManagerLumora::findPreset (folder.getChildFile (from)), to, bytesOf ("new"),
                                                                     digest, false, &oldKept);
            return juce::String ((int) done) + (oldKept ? " old kept" : "");
        };

        if (! testing_support::refuseSystemCall ("unlinkat", EIO) || ! testing_support::refuseSystemCall ("unlink", EIO))
            return 2;

        const auto deleted = PresetManagerLumora::deletePreset (PresetManagerLumora::findPreset (folder.getChildFile ("p1.xml")));
        const auto toQ2 = renamed ("p2.xml", "q2.xml"), inPlace = renamed ("p3.xml", "p3.xml"), asItIs = renamed ("p4.xml", "q4.xml", false);
        std::printf ("deleted %d; renamed %s; in place %s; as it is %s; %s\n", (int) deleted, toQ2.toRawUTF8(), inPlace.toRawUTF8(),
                     asItIs.toRawUTF8(), entriesIn (folder).joinIntoString (", ").toRawUTF8());
        return 0;
    });

    /** Sets p1 of PRESET_FOLDER aside as a damaged settings file is. */
    const testing_support::ChildRoutine setsADamagedFileAside ("setsADamagedFileAside", []
    {
        return SetAsideCopies (juce::File (std::getenv ("PRESET_FOLDER")).getChildFile ("p1.xml"), 5).setAside() != juce::File() ? 0 : 1;
    });

    /** 1, for tests that go through every step of an action: under a sanitizer, whose hosts start
        many times slower, the stride given. */
    constexpr int everyStepOrUnderASanitizer ([[maybe_unused]] int stride)
    {
       #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
        return stride;
       #else
        return 1;
       #endif
    }

    /** A process id nobody here uses, near the top of the range, where new ids come last. */
    pid_t unusedProcessId()
    {
        auto id = (pid_t) juce::File ("/proc/sys/kernel/pid_max").loadFileAsString().getIntValue() - 2;
        while (id > 2 && (juce::File ("/proc/" + juce::String (id)).exists() || juce::File ("/proc/" + juce::String (id - 1)).exists()))
            --id;
        return id;
    }
}

class PresetFileWritesTest : public MessageLoopTest
{
protected:
    juce::File folder() const   { return home.folder().getChildFile ("presets"); }
};

TEST_F (PresetFileWritesTest, ARenameWritesOnlyWhereTheNewNameAllowsAndRemovesOnlyWhatItRenamed)
{
    // Where letter case counts, "abc" and "ABC" are two presets. A link to the preset is the
    // preset; a name that is no preset (a dangling link, a folder, a pipe) is never replaced.
    struct Case
    {
        const char* what;
        const char* to;
        bool replace;
        Renamed outcome;
        const char* listed;
        std::function<void (const juce::File&)> setUp = {};
    };

    const auto linkTo = [] (const char* name) { return [name] (const juce::File& f) { ASSERT_EQ (link (f.getChildFile ("abc.xml").getFullPathName().toRawUTF8(), f.getChildFile (name).getFullPathName().toRawUTF8()), 0); }; };
    const auto symbolicTo = [] (const char* target) { return [target] (const juce::File& f) { ASSERT_EQ (symlink (target, f.getChildFile ("X.xml").getFullPathName().toRawUTF8()), 0); }; };
    const auto noPreset = [] (const juce::File& f)
    {
        ASSERT_EQ (mkfifo (f.getChildFile ("X.xml").getFullPathName().toRawUTF8(), 0644), 0);
    };

    const Case cases[] = {
        { "a free name", "Free.xml", false, Renamed::toNewName, "ABC.xml: other, Free.xml: new" },
        { "another preset, unasked", "ABC.xml", false, Renamed::nameTaken, "ABC.xml: other, abc.xml: old" },
        { "another preset, replaced", "ABC.xml", true, Renamed::toNewName, "ABC.xml: new" },
        { "a hard link of it", "Linked.xml", false, Renamed::inPlace, "ABC.xml: other, Linked.xml: old, abc.xml: new", linkTo ("Linked.xml") },
        { "a link to it", "X.xml", false, Renamed::inPlace, "ABC.xml: other, X.xml: new, abc.xml: new", symbolicTo ("abc.xml") },
        { "a dangling link, unasked", "X.xml", false, Renamed::nameTaken, "ABC.xml: other, abc.xml: old", symbolicTo ("gone.xml") },
        { "a dangling link, replaced", "X.xml", true, Renamed::failed, "ABC.xml: other, abc.xml: old", symbolicTo ("gone.xml") },
        { "a pipe, replaced", "X.xml", true, Renamed::failed, "ABC.xml: other, abc.xml: old", noPreset },
        { "a folder, replaced", "X.xml", true, Renamed::failed, "ABC.xml: other, abc.xml: old", [] (const juce::File& f) { f.getChildFile ("X.xml").createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        emptyFolder (folder());
        const auto abc = write (folder().getChildFile ("abc.xml"), "old");
        write (folder().getChildFile ("ABC.xml"), "other");

        if (c.setUp)
            c.setUp (folder());

        EXPECT_EQ (testing_support::renamePresetFile (abc, folder().getChildFile (c.to), bytesOf ("new"), digestOf ("old"), c.replace), c.outcome) << c.what;
        EXPECT_EQ (presetsIn (folder()), c.listed) << c.what;
    }
}

TEST_F (PresetFileWritesTest, AFileChangedSinceThisInstanceSawItMovesAsItIs)
{
    // p1 was loaded; then another instance saved over it, or another build wrote it. A rename
    // moves what it holds now, never the knobs over it.
    const auto p1 = write (folder().getChildFile ("p1.xml"), "<lumoraAPVTS2 presetName=\"p1\"/>");

    EXPECT_EQ (testing_support::renamePresetFile (p1, folder().getChildFile ("q1.xml"), bytesOf ("knobs"), digestOf ("p1"), false),
               Renamed::movedAsItIs);
    EXPECT_EQ (presetsIn (folder()), "q1.xml: <lumoraAPVTS2 presetName=\"p1\"/>");

    // Unchanged since, it takes the knobs; never seen at all, it moves as it is.
    write (folder().getChildFile ("p2.xml"), "p2");
    EXPECT_EQ (testing_support::renamePresetFile (folder().getChildFile ("p2.xml"), folder().getChildFile ("r2.xml"), bytesOf ("knobs"), digestOf ("p2"), false),
               Renamed::toNewName);
    EXPECT_EQ (testing_support::renamePresetFile (folder().getChildFile ("r2.xml"), folder().getChildFile ("s2.xml"), bytesOf ("more"), std::nullopt, false),
               Renamed::movedAsItIs);
    EXPECT_EQ (presetsIn (folder()), "q1.xml: <lumoraAPVTS2 presetName=\"p1\"/>, s2.xml: knobs");
}

TEST_F (PresetFileWritesTest, ARenameOntoAHugeSparseFileNeverReadsIt)
{
    // The name it replaces holds 64 GB that take no room: nothing of it is read.
    const auto p1 = write (folder().getChildFile ("p1.xml"), "p1");
    const auto huge = folder().getChildFile ("p2.xml");
    ASSERT_TRUE (huge.create());
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), (off_t) 64 << 30), 0);
    const auto readBefore = bytesReadSoFar();

    EXPECT_EQ (testing_support::renamePresetFile (p1, huge, bytesOf ("new"), digestOf ("p1"), true), Renamed::toNewName);

    ASSERT_GE (readBefore, 0);
    EXPECT_LT (bytesReadSoFar() - readBefore, 4 << 20);
    EXPECT_EQ (presetsIn (folder()), "p2.xml: new");
}

TEST_F (PresetFileWritesTest, ANameThatCannotBeLookedAtIsNoTakenName)
{
    // An I/O error looking at the name: a failure, not the Replace question.
    const auto source = home.folder().getChildFile ("source"), slowFolder = home.folder().getChildFile ("slow");
    write (source.getChildFile ("p1.xml"), "p1");
    write (source.getChildFile ("p2.xml"), "p2");
    const testing_support::SlowFolder slow (source, slowFolder, 0, testing_support::SlowFolder::Links::kept, {}, { "eio=/p1.xml" });

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    EXPECT_EQ (PresetManagerLumora::savePreset (slowFolder.getChildFile ("p1.xml"), bytesOf ("new"), false), Saved::failed);
    EXPECT_EQ (testing_support::renamePresetFile (slowFolder.getChildFile ("p2.xml"), slowFolder.getChildFile ("p1.xml"), bytesOf ("new"),
                                                      digestOf ("p2"), false),
               Renamed::failed);
    EXPECT_EQ (presetsIn (source), "p1.xml: p1, p2.xml: p2");
}

TEST_F (PresetFileWritesTest, AListingRemovesOnlyTheTemporariesOfEndedProcesses)
{
    // A temporary is someone's save under way while its process runs, however old its time. Only
    // where that process is known (this machine, this pid namespace) can its end be told; any
    // other, a day old, is nobody's work any more. An old name, which says nothing of where its
    // process ran, waits the day.
    enum class Writer { ended, running, otherNamespace, self, oldName };
    struct Row
    {
        const char* whose;
        Writer writer;
        bool dayOld, kept;
    };

    const auto canMakeANamespace = geteuid() == 0
                                && testing_support::runCommand ({ "unshare", "--pid", "--fork", "--mount-proc", "true" }, false).exitCode == 0;
    std::vector<Row> rows {
        { "a process here that has ended", Writer::ended, false, false },
        { "a process here still running", Writer::running, false, true },
        { "a process here still running, a day old", Writer::running, true, true },
        { "this process", Writer::self, false, true },
        { "an old name of a process that has ended", Writer::oldName, false, true },
        { "an old name, a day old", Writer::oldName, true, false },
    };

    if (canMakeANamespace)
        rows.push_back ({ "a process in a pid namespace of its own, its number unused here", Writer::otherNamespace, false, true });

    ASSERT_TRUE (folder().createDirectory());
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::StringPairArray environment;
    environment.set ("PRESET_FOLDER", folder().getFullPathName());
    environment.set ("HOLD", "1");

    const auto endedChild = fork();
    if (endedChild == 0)
        _exit (0);
    ASSERT_GT (endedChild, 0);
    ASSERT_EQ (waitpid (endedChild, nullptr, 0), endedChild);

    // A holder runs until the pipe to its standard input closes.
    std::vector<std::pair<int, int>> holders;
    const auto hold = [&] (const juce::StringArray& command)
    {
        int input[2];
        ASSERT_EQ (pipe2 (input, O_CLOEXEC), 0);
        holders.push_back ({ testing_support::spawnProcess (command, environment, input[0], -1, -1), input[1] });
        close (input[0]);
    };

    std::vector<juce::String> names;

    for (const auto& row : rows)
    {
        // A temporary counts once it holds its bytes: the writer's write would undo a day-old
        // time given to a file that was only created.
        const auto before = entriesIn (folder());
        const auto appeared = [&]
        {
            for (const auto& entry : entriesIn (folder()))
                if (! before.contains (entry) && folder().getChildFile (entry).getSize() > 0)
                    return true;

            return false;
        };

        if (row.writer == Writer::ended)
            ASSERT_EQ (testing_support::runChild ("holdsATemporary", { { "PRESET_FOLDER", folder().getFullPathName().toStdString() } }).exitCode, 0);
        else if (row.writer == Writer::running)
            hold ({ self, "--child", "holdsATemporary" });
        else if (row.writer == Writer::otherNamespace)
            hold ({ "unshare", "--pid", "--fork", "--mount-proc", "sh", "-c",
                    "echo " + juce::String (unusedProcessId() - 1) + " > /proc/sys/kernel/ns_last_pid && \"$0\" --child holdsATemporary; exit $?", self });
        else if (row.writer == Writer::self)
            write (folder().getChildFile (OpenedFolder::temporaryName()), "mine");
        else
            write (folder().getChildFile (".vantrel-" + juce::String::toHexString ((int) endedChild) + "-" + juce::String ((int) names.size()) + ".tmp"), "old");

        ASSERT_TRUE (testing_support::pumpUntil (appeared, 30000)) << row.whose;
        juce::String name;
        for (const auto& entry : entriesIn (folder()))
            if (! before.contains (entry))
                name = entry;
        names.push_back (name);

        if (row.dayOld)
        {
            const timespec twoDaysAgo[] = { { time (nullptr) - 2 * 86400, 0 }, { time (nullptr) - 2 * 86400, 0 } };
            ASSERT_EQ (utimensat (AT_FDCWD, folder().getChildFile (name).getFullPathName().toRawUTF8(), twoDaysAgo, 0), 0);
        }
    }

    write (folder().getChildFile (".vantrel-notes.tmp"), "someone's");
    write (folder().getChildFile ("p1.xml"), "p1");
    EXPECT_EQ (presetsIn (folder()), "p1.xml: p1");

    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (folder().getChildFile (names[i]).existsAsFile(), rows[i].kept) << "the temporary of " << rows[i].whose << ", " << names[i];

    EXPECT_TRUE (folder().getChildFile (".vantrel-notes.tmp").existsAsFile());

    for (auto& [pid, input] : holders)
    {
        close (input);
        EXPECT_EQ (testing_support::waitForExit (pid, 30000), 0);
    }

    if (! canMakeANamespace)
        GTEST_SKIP() << "the row of a process in a pid namespace of its own needs root and unshare --pid; the other rows passed";
}

TEST_F (PresetFileWritesTest, ProcessesThatCannotTellWhereTheyRunNeverNameTheirWorkAlike)
{
    // Without /proc (a sandbox that hides it) a process knows neither the boot nor its pid
    // namespace. Two such processes, which may bear one number in namespaces of their own, still
    // name their work apart: a listing in one never takes the other's save under way for work of
    // its own namespace whose process has ended.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime reads /proc as the process starts: this runs in the release suite";
   #endif

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto withoutProc = [] (const juce::String& then) -> juce::StringArray
    {
        return { "unshare", "--mount", "sh", "-c", "mount -t tmpfs none /proc && ! test -e /proc/self && " + then };
    };

    if (geteuid() != 0 || testing_support::runCommand (withoutProc ("true"), false).exitCode != 0)
        GTEST_SKIP() << "needs root, unshare --mount and a tmpfs mounted over /proc in a mount namespace of its own";

    juce::StringArray places;

    for (int run = 0; run < 2; ++run)
    {
        auto command = withoutProc ("exec \"$0\" --child namesItsWork");
        command.add (self);
        const auto named = testing_support::runCommand (command);
        ASSERT_EQ (named.exitCode, 0) << named.output;

        // ".vantrel-<where>-<process>-<call>.tmp"
        const auto fields = juce::StringArray::fromTokens (named.output.fromFirstOccurrenceOf (".vantrel-", false, false)
                                                                       .upToFirstOccurrenceOf (".tmp", false, false), "-", "");
        ASSERT_EQ (fields.size(), 3) << named.output;
        places.add (fields[0]);
    }

    EXPECT_NE (places[0], places[1]) << "both named their work .vantrel-" << places[0] << "-...";
}

TEST_F (PresetFileWritesTest, AListingThatFailsPartWayIsNoListing)
{
    // More entries than one read of the folder brings: the second read fails. A shorter list
    // would read as presets that are not there.
    for (int i = 0; i < 2000; ++i)
        write (folder().getChildFile ("preset " + juce::String (i) + ".xml"), "p");

    ASSERT_EQ (OpenedFolder (folder()).entries().size(), 2000u);
    const auto run = testing_support::runChild ("listsWithASecondReadFailing", { { "LISTED_FOLDER", folder().getFullPathName().toStdString() } });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output, "listed 0\n");
}

TEST_F (PresetFileWritesTest, AListingTidiesOnlyTheUserFolderAndNeverThroughALink)
{
    // The user folder holds a hidden folder of the old form, two days old, with a file in it. As
    // the listing reaches it, someone who can write the folder puts a link to another folder of
    // the user's in its place, dated back too: nothing is removed through the link. The factory
    // folders, which the plug-in never writes, are not tidied at all.
    struct Roots
    {
        Roots (const juce::File& root)   { PresetManagerLumora::setRootFolders (root.getChildFile ("common"), root.getChildFile ("docs")); }
        ~Roots()                          { PresetManagerLumora::setRootFolders ({}, {}); }
    } roots (home.folder());

    const auto source = home.folder().getChildFile ("source"), other = home.folder().getChildFile ("other");
    const auto hidden = source.getChildFile (".vantrel-1-1.tmp"), log = home.folder().getChildFile ("folder.log");
    write (hidden.getChildFile ("a"), "a");
    write (source.getChildFile ("p1.xml"), "p1");
    write (other.getChildFile ("mix.wav"), "mine");
    const auto factoryWork = write (PresetManagerLumora::getFactoryPresetsFolder().getChildFile ("Bass/.vantrel-1-2.tmp"), "theirs");
    const timespec twoDaysAgo[] = { { time (nullptr) - 2 * 86400, 0 }, { time (nullptr) - 2 * 86400, 0 } };

    for (const auto& old : { hidden, factoryWork })
        ASSERT_EQ (utimensat (AT_FDCWD, old.getFullPathName().toRawUTF8(), twoDaysAgo, 0), 0);

    const auto user = PresetManagerLumora::getUserPresetsFolder();
    ASSERT_TRUE (user.createDirectory());
    const testing_support::SlowFolder slow (source, user, 0, testing_support::SlowFolder::Links::kept, log, { "stallat=/.vantrel-1-1.tmp" });

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    std::thread listing ([] { PresetManagerLumora::listLibrary(); });
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return testing_support::SlowFolder::stallsIn (log) > 0; }, 60000));
    EXPECT_EQ (rename (hidden.getFullPathName().toRawUTF8(), source.getChildFile ("kept").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (symlink (other.getFullPathName().toRawUTF8(), hidden.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (utimensat (AT_FDCWD, hidden.getFullPathName().toRawUTF8(), twoDaysAgo, AT_SYMLINK_NOFOLLOW), 0);
    slow.answerAgain();
    listing.join();

    EXPECT_EQ (other.getChildFile ("mix.wav").loadFileAsString(), "mine");
    EXPECT_TRUE (factoryWork.existsAsFile());
}

TEST_F (PresetFileWritesTest, AnEntryMovedAsideNeverReplacesACopyWaitingUnderTheSameHiddenName)
{
    // An ended process of this number left a copy aside, which waits there until a listing puts it
    // back; this process makes the same hidden names. p1, moved aside to go, takes another one.
    const auto p1 = write (folder().getChildFile ("p1.xml"), "p1");
    const OpenedFolder opened (folder());
    const auto found = opened.look ("p1.xml");

    // ".vantrel-<where>-<process>-<call>.tmp": the next call's name for p1.
    const auto own = OpenedFolder::temporaryName().upToLastOccurrenceOf (".tmp", false, false);
    const auto call = own.fromLastOccurrenceOf ("-", false, false).getHexValue32();
    const auto waiting = write (folder().getChildFile (own.upToLastOccurrenceOf ("-", true, false) + juce::String::toHexString (call + 1) + "~p1.xml.tmp"),
                                "waiting");

    EXPECT_TRUE (opened.removeIfUnchanged ("p1.xml", found).wasWritten());
    EXPECT_FALSE (p1.exists());
    EXPECT_EQ (waiting.loadFileAsString(), "waiting");
}

TEST_F (PresetFileWritesTest, ACopyAsideComesBackOnceItsProcessEndedWhoeverHoldsItsNumberSince)
{
    // A host moved p1 aside and was killed there; since, another process was given its number
    // (numbers wrap). That process began after the copy was made: the next listing puts p1 back.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto canMakeANamespace = geteuid() == 0
                                && testing_support::runCommand ({ "unshare", "--pid", "--fork", "--mount-proc", "true" }, false).exitCode == 0;

    if (! canMakeANamespace)
        GTEST_SKIP() << "needs root and unshare --pid, to hand a number out again";

    write (folder().getChildFile ("p1.xml"), "p1");
    write (folder().getChildFile ("p2.xml"), "p2");

    // In a pid namespace of its own, so that the number can be asked for: the holder takes it.
    const auto listed = testing_support::runCommand ({ "unshare", "--pid", "--fork", "--mount-proc", "env", "PRESET_FOLDER=" + folder().getFullPathName(), "sh", "-c",
        "pid=$(\"$0\" --child leavesACopyAside) || exit 2; echo $((pid - 1)) > /proc/sys/kernel/ns_last_pid || exit 3; "
        "sleep 600 & holder=$!; [ \"$holder\" = \"$pid\" ] || exit 4; \"$0\" --child listsPresets; status=$?; kill $holder; exit $status", self });

    EXPECT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_TRUE (listed.output.contains ("listed: p1.xml: p1, p2.xml: p2")) << listed.output;
}

TEST_F (PresetFileWritesTest, ACopyAsideWhoseNameJustFitsComesBackUnderIt)
{
    // A preset name that just fits whole beside a copy's hidden name, in a file that names the
    // preset longer (saved as "S v2", then renamed S): its copy aside, left by an ended process,
    // comes back as S. A copy named by an older build, which did not say whether it cut the name,
    // is taken as cut where its name is that long, as that build took it.
    const auto named = testing_support::runChild ("namesItsWork", {});
    ASSERT_EQ (named.exitCode, 0) << named.output;
    const auto own = ".vantrel-" + juce::String (named.output).fromFirstOccurrenceOf (".vantrel-", false, false).upToFirstOccurrenceOf (".tmp", false, false);
    const auto olderBuilds = juce::StringArray::fromTokens (own, "-", "");   // ".vantrel", where, process, start, call
    ASSERT_EQ (olderBuilds.size(), 5) << own;

    ASSERT_TRUE (folder().createDirectory());
    juce::StringArray listed;

    for (const auto& hidden : { own, olderBuilds.joinIntoString ("-", 0, 3) + "-" + olderBuilds[4] })
    {
        const auto stem = juce::String::repeatedString ("s", NAME_MAX - (int) (hidden + "~.xml.tmp").length());
        const auto preset = "<lumoraAPVTS PresetName=\"" + stem + " v2\"/>";
        // Written in place: JUCE's writer would put a longer name beside it first.
        std::ofstream (folder().getChildFile (hidden + "~" + stem + ".xml.tmp").getFullPathName().toStdString()) << preset;
        listed.add ((hidden == own ? stem : stem + " v2") + ".xml: " + preset);
    }

    listed.sort (false);
    EXPECT_EQ (presetsIn (folder()), listed.joinIntoString (", "));
}

TEST_F (PresetFileWritesTest, ARenameOfAPresetChangedSinceThePressWritesNothing)
{
    // A's Rename press finds p1, the preset in effect; before its OK, another instance renames p1
    // away, deletes it or saves over it. A's OK, keeping the name or to q1, fails and writes
    // nothing: what the other instance did stays.
    const std::tuple<const char*, std::function<void (const juce::File&)>, const char*> meanwhile[] = {
        { "renamed to z1", [] (const juce::File& p1) { EXPECT_TRUE (p1.moveFileTo (p1.getSiblingFile ("z1.xml"))); }, "p2.xml: p2, z1.xml: p1" },
        { "deleted", [] (const juce::File& p1) { EXPECT_TRUE (p1.deleteFile()); }, "p2.xml: p2" },
        { "saved over", [] (const juce::File& p1) { EXPECT_EQ (PresetManagerLumora::savePreset (p1, bytesOf ("theirs"), true), Saved::written); },
          "p1.xml: theirs, p2.xml: p2" },
    };

    for (const auto* to : { "p1.xml", "q1.xml" })
    {
        for (const auto& [what, act, listed] : meanwhile)
        {
            emptyFolder (folder());
            const auto p1 = write (folder().getChildFile ("p1.xml"), "p1");
            write (folder().getChildFile ("p2.xml"), "p2");
            const auto pressed = PresetManagerLumora::findPreset (p1);

            act (p1);
            EXPECT_EQ (PresetManagerLumora::renamePresetFile (pressed, to, bytesOf ("new"), digestOf ("p1"), false), Renamed::failed) << what << ", to " << to;
            EXPECT_EQ (presetsIn (folder()), listed) << what << ", to " << to;
        }
    }
}

TEST_F (PresetFileWritesTest, ARemovalWhoseCopyCannotGoBackUnderItsNameComesBackCutToFit)
{
    // A delete moves a preset aside to remove it and finds it saved over since it was found; as it
    // puts the copy back, the name was saved again, and "<name> (2).xml" would pass what a file
    // name may hold. The copy comes back under the name cut to make room for " (2)", and the
    // removal says the preset changed.
    const auto source = home.folder().getChildFile ("source"), seen = home.folder().getChildFile ("slow");
    const auto log = home.folder().getChildFile ("folder.log");
    const auto name = juce::String::repeatedString ("p", NAME_MAX - 4) + ".xml";
    const auto preset = source.getChildFile (name);
    const auto save = [&] (const char* text) { ASSERT_TRUE (std::ofstream (preset.getFullPathName().toStdString()) << text); };
    const std::map<std::string, std::optional<std::string>> environment { { "REMOVED_NAME", name.toStdString() },
                                                                          { "PRESET_FOLDER", seen.getFullPathName().toStdString() },
                                                                          { "SOURCE_FOLDER", source.getFullPathName().toStdString() } };
    ASSERT_TRUE (source.createDirectory());
    save ("p1");
    int movedAside = 0;

    {
        const testing_support::SlowFolder whole (source, seen, 0, testing_support::SlowFolder::Links::kept, log);

        if (! whole.isMounted())
            GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

        const auto run = testing_support::runChild ("removesAPresetSavedOver", environment);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // The operation that moves it aside, counted as the folder counts them.
        auto requests = testing_support::SlowFolder::requestsIn (log);
        requests.erase (std::remove_if (requests.begin(), requests.end(), [] (const auto& r) { return r.thread == (int) gettid(); }), requests.end());
        const auto aside = std::find_if (requests.begin(), requests.end(), [&] (const auto& r) { return r.operation == "rename" && r.path == "/" + name; });
        ASSERT_NE (aside, requests.end()) << log.loadFileAsString();
        movedAside = (int) (aside - requests.begin()) + 1;
    }

    testing_support::removeFolder (source);
    ASSERT_TRUE (source.createDirectory());
    save ("p1");
    log.deleteFile();

    // Stalled at the look at the copy, the first operation after the move aside.
    const testing_support::SlowFolder stalling (source, seen, 0, testing_support::SlowFolder::Links::kept, log,
                                                { "stall=" + juce::String (movedAside + 1) });
    ASSERT_TRUE (stalling.isMounted());
    testing_support::ChildResult run;
    std::thread removing ([&] { run = testing_support::runChild ("removesAPresetSavedOver", environment); });

    EXPECT_TRUE (testing_support::pumpUntil ([&] { return testing_support::SlowFolder::stallsIn (log) > 0; }, 60000));
    save ("again");
    stalling.answerAgain();
    removing.join();

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output, "changed\n");
    EXPECT_EQ (preset.loadFileAsString(), "again");
    EXPECT_EQ (entriesIn (source), juce::StringArray (name.substring (0, NAME_MAX - 8) + " (2).xml", name));
    EXPECT_EQ (source.getChildFile (name.substring (0, NAME_MAX - 8) + " (2).xml").loadFileAsString(), "theirs");
}

TEST_F (PresetFileWritesTest, ACopyAsideOfANameAtTheLimitComesBackCutWhereItsNameIsTaken)
{
    // A preset whose name is 255 bytes with ".xml", renamed keeping its name by a host killed once
    // the new file was in: its copy aside, whose hidden name holds the name cut, comes back beside
    // the new file, cut to make room for " (2)".
    const auto named = testing_support::runChild ("namesItsWork", {});
    ASSERT_EQ (named.exitCode, 0) << named.output;
    const auto own = ".vantrel-" + juce::String (named.output).fromFirstOccurrenceOf (".vantrel-", false, false).upToFirstOccurrenceOf (".tmp", false, false);
    const auto stem = juce::String::repeatedString ("s", NAME_MAX - 4);
    const auto preset = "<lumoraAPVTS PresetName=\"" + stem + "\"/>";

    ASSERT_TRUE (folder().createDirectory());
    std::ofstream (folder().getChildFile (stem + ".xml").getFullPathName().toStdString()) << "new";
    std::ofstream (folder().getChildFile (own + "^" + stem.substring (0, NAME_MAX - (int) (own + "^.xml.tmp").length()) + ".xml.tmp")
                       .getFullPathName().toStdString()) << preset;

    EXPECT_EQ (presetsIn (folder()), stem.substring (0, NAME_MAX - 8) + " (2).xml: " + preset + ", " + stem + ".xml: new");
    EXPECT_FALSE (entriesIn (folder()).joinIntoString (", ").contains (".vantrel-"));
}

TEST_F (PresetFileWritesTest, AnEntryThatCannotBeRemovedIsListedAgainAndThePressSaysSo)
{
    // Every removal fails (an I/O error, as a failing network or user-space drive answers): a
    // Delete fails and leaves p1 listed; a rename whose new file is in keeps the old one listed
    // too, beside it where it kept its name, and says so; one that moves the file as it is needs
    // no removal and is done. Nothing stays hidden.
    for (const auto* name : { "p1", "p2", "p3", "p4" })
        write (folder().getChildFile (juce::String (name) + ".xml"), name);

    const auto run = testing_support::runChild ("actsWhileRemovalsFail", { { "PRESET_FOLDER", folder().getFullPathName().toStdString() } });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output, juce::String ("deleted 0; renamed ") + juce::String ((int) Renamed::toNewName) + " old kept; in place "
                               + juce::String ((int) Renamed::inPlace) + " old kept; as it is " + juce::String ((int) Renamed::movedAsItIs)
                               + "; p1.xml, p2.xml, p3 (2).xml, p3.xml, q2.xml, q4.xml\n");
    EXPECT_EQ (presetsIn (folder()), "p1.xml: p1, p2.xml: p2, p3 (2).xml: p3, p3.xml: new, q2.xml: new, q4.xml: p4");
}

TEST_F (PresetFileWritesTest, APresetTakingNewBytesUnderItsOwnNameKeepsItsModeAndOwner)
{
    // p1 of mode 600 and, where this runs as root (a host under sudo), another user's: a Save over
    // it and a Rename keeping its name with new bytes both leave it so.
    for (const auto* action : { "save over", "rename in place" })
    {
        emptyFolder (folder());
        const auto p1 = write (folder().getChildFile ("p1.xml"), "p1");
        const auto path = p1.getFullPathName().toRawUTF8();
        ASSERT_EQ (::chmod (path, 0600), 0);
        const auto otherOwner = geteuid() == 0 && ::chown (path, 4321, 4321) == 0;

        ASSERT_TRUE (act (action, folder())) << action;
        struct stat info;
        ASSERT_EQ (::stat (path, &info), 0) << action;
        EXPECT_EQ (p1.loadFileAsString(), "new") << action;
        EXPECT_EQ (info.st_mode & 07777, 0600u) << action;

        if (otherOwner)
        {
            EXPECT_EQ (info.st_uid, 4321u) << action;
        }
    }
}

TEST_F (PresetFileWritesTest, OnTheKernelsFatDriverACaseOnlyRenameKeepsTheSpellingTheFolderLists)
{
    // The kernel's vfat driver takes "ABC" for the entry "abc", one file, and keeps the old
    // spelling: the preset takes the new bytes under its listed name (as inPlace tells), and as it
    // is nothing changes. Shown in a user-mode kernel, which has the driver as a module.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit the user-mode kernel: this runs in the release suite";
   #endif

    const juce::File kernel ("/usr/bin/linux.uml"), modules ("/usr/lib/uml/modules");
    const auto version = modules.findChildFiles (juce::File::findDirectories, false);

    if (geteuid() != 0 || ! kernel.existsAsFile() || version.size() != 1 || ! juce::File ("/sbin/insmod").existsAsFile()
         || ! juce::File ("/sbin/mkfs.vfat").existsAsFile())
        GTEST_SKIP() << "needs root, user-mode-linux, kmod and dosfstools";

    const auto image = home.folder().getChildFile ("fat.img"), script = home.folder().getChildFile ("init.sh");
    const auto result = home.folder().getChildFile ("result"), mounted = home.folder().getChildFile ("fat");
    ASSERT_TRUE (image.create() && truncate (image.getFullPathName().toRawUTF8(), 32 << 20) == 0 && mounted.createDirectory());
    ASSERT_EQ (testing_support::runCommand ({ "/sbin/mkfs.vfat", image.getFullPathName() }, false).exitCode, 0);

    juce::String loads;
    for (const auto* module : { "nls/nls_cp437.ko", "nls/nls_iso8859-1.ko", "fat/fat.ko", "fat/vfat.ko" })
        loads << "/sbin/insmod " << version[0].getChildFile ("kernel/fs").getChildFile (module).getFullPathName().quoted() << "\n";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nmount -t proc proc /proc\n" + loads
                                         + "mount -t vfat /dev/ubda " + mounted.getFullPathName().quoted() + " || exit\n"
                                         + "PRESET_FOLDER=" + mounted.getFullPathName().quoted() + " " + self.quoted()
                                         + " --child renamesOnKernelFat > " + result.getFullPathName().quoted() + " 2>&1\n"
                                         + "umount " + mounted.getFullPathName().quoted() + "\necho o > /proc/sysrq-trigger\n",
                                         false, false, "\n"));
    ASSERT_EQ (chmod (script.getFullPathName().toRawUTF8(), 0755), 0);

    testing_support::runCommand ({ kernel.getFullPathName(), "mem=256M", "root=/dev/root", "rootfstype=hostfs", "rootflags=/", "rw",
                                   "ubd0=" + image.getFullPathName(), "init=" + script.getFullPathName(), "con=null" }, false);

    const auto inPlace = juce::String ((int) Renamed::inPlace), failed = juce::String ((int) Renamed::failed);
    EXPECT_EQ (result.loadFileAsString().trim(), inPlace + " " + failed + " abc.xml: new");
}

//==============================================================================
/** The drives presets live on: a folder that refuses links, as many network and user-space file
    systems do, and exFAT (a card or a stick formatted for every system), each seen through a folder
    that can kill the host or stall at any of its operations. */
class PresetFileDriveTest : public PresetFileWritesTest,
                            public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        if (isExfat())
        {
            exfatDrive.emplace (home.folder().getChildFile ("exfat.img"), home.folder().getChildFile ("exfat"));

            if (! exfatDrive->isMounted())
                GTEST_SKIP() << "needs root, loop devices, exfatprogs and exfat-fuse";
        }

        drive().createDirectory();

        if (! slowFolder ({}).isMounted())
            GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";
    }

    bool isExfat() const            { return juce::String (GetParam()) == "exFAT"; }
    /** A drive whose renames can refuse to replace: the others refuse that rename and new links. */
    bool isPlain() const            { return juce::String (GetParam()) == "plain"; }

    /** Where the presets are, as the drive holds them. */
    juce::File drive() const        { return home.folder().getChildFile (isExfat() ? "exfat" : "drive"); }
    /** The same, as the host sees it. */
    juce::File seenByHost() const   { return home.folder().getChildFile ("slow"); }
    juce::File log() const          { return home.folder().getChildFile ("folder.log"); }

    testing_support::SlowFolder slowFolder (const juce::StringArray& faults) const
    {
        return { drive(), seenByHost(), 0, isExfat() || isPlain() ? testing_support::SlowFolder::Links::kept : testing_support::SlowFolder::Links::refused,
                 log(), faults };
    }

    void startWithTwoPresets() const
    {
        emptyFolder (drive());
        write (drive().getChildFile ("p1.xml"), "p1");
        write (drive().getChildFile ("p2.xml"), "p2");
        log().deleteFile();
    }

    /** A host doing the action behind the slow folder, in a process of its own; its exit code. */
    int hostActs (const juce::String& action) const
    {
        return testing_support::runChild ("actsOnPresets", { { "PRESET_ACTION", action.toStdString() },
                                                             { "PRESET_FOLDER", seenByHost().getFullPathName().toStdString() } }).exitCode;
    }

    std::optional<testing_support::ExfatFolder> exfatDrive;
};

INSTANTIATE_TEST_SUITE_P (Drives, PresetFileDriveTest, ::testing::Values ("plain", "without links", "exFAT"),
                          [] (const auto& info) { return std::string (info.param) == "without links" ? "WithoutLinks" : info.param; });

TEST_P (PresetFileDriveTest, AKillAtAnyStepOfAnyActionLeavesEveryListedPresetWhole)
{
    // Under a sanitizer every fifth step, each action still whole.
    constexpr int killStride = everyStepOrUnderASanitizer (5);

    // The host is killed as it asks each of the action's operations in turn (that one is still
    // done, as a drive does what it was sent). A new start lists every preset whole, under the
    // old or the new name, and removes what the killed host left under hidden names.
    for (const auto* action : { "save", "save over", "rename", "rename onto another", "rename case", "rename in place", "delete" })
    {
        startWithTwoPresets();
        int steps = 0;

        {
            const auto whole = slowFolder ({});
            ASSERT_EQ (hostActs (action), 0) << action;
            steps = requestsOfOtherProcesses (log());
        }

        ASSERT_GT (steps, 0) << action;
        EXPECT_TRUE (allowedAfter (action).contains (presetsIn (drive()))) << action << ": " << presetsIn (drive());

        for (int step = 1; step <= steps; step += killStride)
        {
            startWithTwoPresets();
            juce::String asked;

            {
                const auto killing = slowFolder ({ "kill=" + juce::String (step) });
                EXPECT_EQ (hostActs (action), 128 + SIGKILL) << action << " " << step;
                const auto requests = testing_support::SlowFolder::requestsIn (log());
                asked = requests.empty() ? juce::String() : requests.back().operation + " " + requests.back().path;
            }

            const auto listed = presetsIn (drive());
            const auto left = entriesIn (drive()).joinIntoString (", ");
            EXPECT_TRUE (allowedAfter (action).contains (listed)) << action << ", killed at " << step << " of " << steps << " (" << asked << "): " << listed;
            EXPECT_FALSE (left.contains (".vantrel-")) << action << ", killed at " << step << ", left after a listing: " << left;
        }
    }
}

TEST_P (PresetFileDriveTest, AKillWhileADamagedFileIsSetAsideLeavesItUnderAName)
{
    // Nothing tidies the settings folder: a damaged settings file set aside by a host killed at
    // any step is under its own name or its copy's, never only under a hidden one.
    const auto setAside = [this]
    {
        return testing_support::runChild ("setsADamagedFileAside", { { "PRESET_FOLDER", seenByHost().getFullPathName().toStdString() } }).exitCode;
    };
    int steps = 0;
    startWithTwoPresets();

    {
        const auto whole = slowFolder ({});
        ASSERT_EQ (setAside(), 0);
        steps = requestsOfOtherProcesses (log());
    }

    for (int step = 1; step <= steps; ++step)
    {
        startWithTwoPresets();

        {
            const auto killing = slowFolder ({ "kill=" + juce::String (step) });
            EXPECT_EQ (setAside(), 128 + SIGKILL) << step;
        }

        const auto left = entriesIn (drive());
        const auto holdsP1 = std::count_if (left.begin(), left.end(), [this] (const juce::String& name)
        {
            return (name == "p1.xml" || name.endsWith (".damaged")) && drive().getChildFile (name).loadFileAsString() == "p1";
        });
        EXPECT_EQ (holdsP1, 1) << "killed at " << step << " of " << steps << ": " << left.joinIntoString (", ");
        EXPECT_FALSE (left.joinIntoString (", ").contains (".vantrel-")) << "killed at " << step << ": " << left.joinIntoString (", ");
    }
}

TEST_P (PresetFileDriveTest, AListingPutsACopyLeftAsideBackUnderAListedName)
{
    // A host renaming p1 to q1 is killed as it moves p1 aside, before q1 is in place. The next
    // listing puts the copy back: under p1 while free, beside a p1 saved since, and only where p1
    // holds the same bytes does the copy go.
    struct Row
    {
        const char* p1Since;
        const char* listed;
    };

    const Row rows[] = {
        { nullptr, "p1.xml: p1, p2.xml: p2" },
        { "other", "p1 (2).xml: p1, p1.xml: other, p2.xml: p2" },
        { "p1", "p1.xml: p1, p2.xml: p2" },
    };

    startWithTwoPresets();
    int movedAside = 0;

    {
        const auto whole = slowFolder ({});
        ASSERT_EQ (hostActs ("rename"), 0);
        const auto requests = testing_support::SlowFolder::requestsIn (log());
        // The last rename of p1 moves it: one that must not replace is refused on these drives.
        const auto aside = std::find_if (requests.rbegin(), requests.rend(), [] (const auto& r) { return r.operation == "rename" && r.path == "/p1.xml"; });
        ASSERT_NE (aside, requests.rend()) << log().loadFileAsString();
        movedAside = (int) std::count_if (requests.begin(), aside.base(), [] (const auto& r) { return r.thread != (int) gettid(); });
    }

    for (const auto& row : rows)
    {
        startWithTwoPresets();

        {
            const auto killing = slowFolder ({ "kill=" + juce::String (movedAside) });
            ASSERT_EQ (hostActs ("rename"), 128 + SIGKILL);
        }

        if (row.p1Since != nullptr)
            write (drive().getChildFile ("p1.xml"), row.p1Since);

        EXPECT_EQ (presetsIn (drive()), row.listed) << (row.p1Since != nullptr ? row.p1Since : "p1 free");
        EXPECT_FALSE (entriesIn (drive()).joinIntoString (", ").contains (".vantrel-")) << entriesIn (drive()).joinIntoString (", ");
    }
}

TEST_P (PresetFileDriveTest, ACopyLeftAsideWhoseNameWasCutGoesBackUnderItsWholeName)
{
    // The hidden name of a copy moved aside holds a long preset name cut: a host renaming the
    // preset to q1, killed once q1 is in place, before the copy goes, leaves it. The next listing puts it back
    // under the name the preset holds, whole.
    const auto start = [&]
    {
        // Written in place: JUCE's writer would put a longer name beside it first.
        startWithTwoPresets();
        std::ofstream (drive().getChildFile (longName + ".xml").getFullPathName().toStdString()) << longPreset;
    };

    start();
    int movedAside = 0;

    {
        const auto whole = slowFolder ({});
        ASSERT_EQ (hostActs ("rename long"), 0);
        const auto requests = testing_support::SlowFolder::requestsIn (log());
        const auto aside = std::find_if (requests.rbegin(), requests.rend(), [] (const auto& r) { return r.operation == "rename"; });
        ASSERT_NE (aside, requests.rend()) << log().loadFileAsString();
        movedAside = (int) std::count_if (requests.begin(), aside.base(), [] (const auto& r) { return r.thread != (int) gettid(); });
    }

    start();

    {
        const auto killing = slowFolder ({ "kill=" + juce::String (movedAside) });
        ASSERT_EQ (hostActs ("rename long"), 128 + SIGKILL);
    }

    EXPECT_EQ (presetsIn (drive()), "p1.xml: p1, p2.xml: p2, q1.xml: new, " + longName + ".xml: " + longPreset);
}

TEST_P (PresetFileDriveTest, ASaveOverAPresetBeingRenamedIsNeverLost)
{
    // Two hosts share the folder. One renames p1 with its knobs, to q1 or keeping its name; the
    // other, on another machine, saves over p1 on the drive itself, and its save lands between any
    // two of the rename's operations. Whatever the order, what it saved is in a listed preset once
    // the folder is listed again: also where the renaming host's kernel keeps names and attributes
    // for a while, as a network drive's client does, and where that host is killed as the save
    // lands. A host that fails writes no preset. On a drive that refuses a rename that never
    // replaces, and new links, a free name can only be asked of the drive and then taken: a save
    // landing between the two, as a rename keeping its name moves its new file in, is replaced.
    struct Way
    {
        const char* what;
        juce::StringArray options;
        bool killed;
    };

    const Way ways[] = { { "", {}, false }, { "names and attributes cached, ", { "cache=30" }, false }, { "killed as it lands, ", {}, true } };

    // Under a sanitizer every third landing: every one took some 400 of CTest's 600 seconds there.
    constexpr int landingStride = everyStepOrUnderASanitizer (3);

    for (const auto* action : { "rename", "rename in place" })
    {
        for (const auto& way : ways)
        {
            startWithTwoPresets();
            int steps = 0, lookBeforeMoveIn = 0, moveIn = 0;

            {
                const auto whole = slowFolder (way.options);
                ASSERT_EQ (hostActs (action), 0) << action << ", " << way.what;
                steps = requestsOfOtherProcesses (log());

                // The look at p1 after the last link refused, and the last rename.
                int step = 0;
                for (const auto& r : testing_support::SlowFolder::requestsIn (log()))
                {
                    if (r.thread == (int) gettid())
                        continue;

                    ++step;
                    if (r.operation == "link")
                        lookBeforeMoveIn = -1;
                    else if (lookBeforeMoveIn < 0 && r.operation == "getattr" && r.path == "/p1.xml")
                        lookBeforeMoveIn = step;
                    else if (r.operation == "rename")
                        moveIn = step;
                }
            }

            // Only where the new file moves in after a link was refused.
            const auto mayBeReplaced = [&] (int step)
            {
                return ! isPlain() && juce::String (action) == "rename in place" && lookBeforeMoveIn > 0 && step > lookBeforeMoveIn && step <= moveIn;
            };

            for (int step = 1; step <= steps; step += landingStride)
            {
                startWithTwoPresets();
                auto options = way.options;
                options.add ("stall=" + juce::String (step));

                if (way.killed)
                    options.add ("kill=" + juce::String (step));

                const auto stalling = slowFolder (options);
                std::atomic<int> renamed { -1 };
                std::thread renaming ([&] { renamed = hostActs (action); });

                const auto stalled = [&] { return testing_support::SlowFolder::stallsIn (log()) > 0; };

                EXPECT_TRUE (testing_support::pumpUntil ([&] { return stalled() || renamed >= 0; }, 60000)) << action << ", " << way.what << step;
                const auto saved = PresetManagerLumora::savePreset (drive().getChildFile ("p1.xml"), bytesOf ("theirs"), true);
                stalling.answerAgain();
                renaming.join();

                const auto listed = presetsIn (drive());
                const auto where = juce::String (action) + ", " + way.what + "landing before operation " + juce::String (step) + " of " + juce::String (steps) + ": " + listed;
                EXPECT_EQ (saved, Saved::written) << where;
                EXPECT_TRUE (listed.contains (": theirs") || mayBeReplaced (step)) << "their save was lost, " << where;
                EXPECT_TRUE (way.killed || renamed == 0 || ! listed.contains (": new")) << "failed, " << where;
            }
        }
    }
}

//==============================================================================
class ExfatPresetFileTest : public PresetFileWritesTest
{
protected:
    void SetUp() override
    {
        if (! drive.isMounted())
            GTEST_SKIP() << "needs root, loop devices, exfatprogs and exfat-fuse";
    }

    juce::File exfat() const   { return home.folder().getChildFile ("exfat"); }
    juce::File named (const char* utf8) const   { return exfat().getChildFile (juce::String::fromUTF8 (utf8) + ".xml"); }

    const testing_support::ExfatFolder drive { home.folder().getChildFile ("exfat.img"), exfat() };
};

TEST_F (ExfatPresetFileTest, TheDriveSaysWhichSpellingIsThePresetsOwnEntry)
{
    // exFAT through its FUSE driver answers each spelling with an inode of its own and folds
    // letters of every script one to one, as its table of capitals has them: "ß" is no "SS" there.
    // A spelling it folds onto the preset is the preset's own entry: no question, nothing removed.
    const std::pair<const char*, const char*> ownSpellings[] = {
        { "abc", "ABC" },
        { "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89" },                                                 // été, ÉTÉ
        { "Ma\xC3\x9F", "MA\xC3\x9F" },                                                                 // Maß, MAß
        { "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91" },       // σοφία, ΣΟΦΊΑ
        { "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90" },                       // ёлка, ЁЛКА
        { "\xC3\xA9" "cho", "echo" },                                                                     // écho, echo: two names
        { "stra\xC3\x9F" "e", "STRASSE" },                                                                // straße, STRASSE: two names
    };

    for (const auto& [name, other] : ownSpellings)
    {
        emptyFolder (exfat());
        write (named (name), "old");
        EXPECT_EQ (testing_support::renamePresetFile (named (name), named (other), bytesOf ("new"), digestOf ("old"), false), Renamed::toNewName) << name;
        EXPECT_EQ (presetsIn (exfat()), named (other).getFileName() + ": new") << name;
    }

    // Another preset to the drive, also one of equal bytes: Replace is asked, and only then is it
    // replaced. "strasse" opens STRASSE, not straße, whatever a fuller folding says.
    const std::tuple<const char*, const char*, const char*> others[] = {
        { "stra\xC3\x9F" "e", "strasse", "STRASSE" },
        { "Warm", "bright", "Bright" },
    };

    for (const auto& [name, other, holder] : others)
    {
        emptyFolder (exfat());
        write (named (name), "old");
        write (named (holder), "old");
        EXPECT_EQ (testing_support::renamePresetFile (named (name), named (other), bytesOf ("new"), digestOf ("old"), false), Renamed::nameTaken) << name;
        juce::StringArray both { named (name).getFileName() + ": old", named (holder).getFileName() + ": old" };
        both.sort (false);
        EXPECT_EQ (presetsIn (exfat()), both.joinIntoString (", ")) << name;
        EXPECT_EQ (testing_support::renamePresetFile (named (name), named (other), bytesOf ("new"), digestOf ("old"), true), Renamed::toNewName) << name;
        EXPECT_EQ (PresetManagerLumora::findPresetFiles (exfat()).size(), 1) << name << ": " << presetsIn (exfat());
        EXPECT_TRUE (presetsIn (exfat()).endsWith (": new")) << name << ": " << presetsIn (exfat());
    }
}

TEST_F (ExfatPresetFileTest, ANewSpellingOfAFileThatChangedPastAPresetsSizeMovesItWhole)
{
    // "abc" was loaded; then something wrote over a megabyte in its place. Renamed to "ABC", it
    // is the preset's own entry: no question, and the folder keeps its bytes.
    const auto large = juce::String::repeatedString ("x", (int) PresetManagerLumora::maxPresetFileBytes + 1);
    write (named ("abc"), large);

    EXPECT_EQ (testing_support::renamePresetFile (named ("abc"), named ("ABC"), bytesOf ("new"), digestOf ("old"), false), Renamed::movedAsItIs);
    EXPECT_EQ (presetsIn (exfat()), "ABC.xml: " + large);
}

TEST_F (ExfatPresetFileTest, ARenameAlreadyDoneNeverRemovesWhatItWrote)
{
    // The same rename confirmed twice, or again with Replace: the old spelling still opens the
    // renamed preset, its own entry, which is never removed.
    EXPECT_EQ (testing_support::renamePresetFile (write (named ("abc"), "old"), named ("ABC"), bytesOf ("new"), digestOf ("old"), false),
               Renamed::toNewName);

    for (const auto replace : { false, true })
    {
        const auto again = testing_support::renamePresetFile (named ("abc"), named ("ABC"), bytesOf ("new"), digestOf ("old"), replace);
        EXPECT_TRUE (again == Renamed::movedAsItIs || again == Renamed::toNewName) << replace << " " << (int) again;
    }

    EXPECT_EQ (presetsIn (exfat()), "ABC.xml: new");
}

TEST_F (ExfatPresetFileTest, ACopyMovedAsideByAProcessStillRunningStaysWhateverTheDriveSaysOfItsTime)
{
    // p1 was last written three days ago, and a rename under way in this process has just moved it
    // aside. exFAT gives the copy its old time as its change time: a listing meanwhile leaves it
    // where the rename will look at it.
    const auto p1 = write (exfat().getChildFile ("p1.xml"), "p1");
    const timespec threeDaysAgo[] = { { time (nullptr) - 3 * 86400, 0 }, { time (nullptr) - 3 * 86400, 0 } };
    ASSERT_EQ (utimensat (AT_FDCWD, p1.getFullPathName().toRawUTF8(), threeDaysAgo, 0), 0);
    const auto aside = exfat().getChildFile (OpenedFolder::temporaryName().replace (".tmp", "~p1.xml.tmp"));
    ASSERT_EQ (rename (p1.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (presetsIn (exfat()), "");
    EXPECT_EQ (aside.loadFileAsString(), "p1");
}

TEST_F (ExfatPresetFileTest, ACaseOnlyRenameNeverReplacesAPresetSavedMeanwhile)
{
    // A host renames "p1" to "P1" behind a slow folder; as its first step arrives at the drive,
    // another instance saves over the preset (Replace). The rename moves what the preset holds
    // then, and never writes its own knobs over it.
    const auto slowFolder = home.folder().getChildFile ("slow"), log = home.folder().getChildFile ("folder.log");
    write (exfat().getChildFile ("p1.xml"), "p1");
    const testing_support::SlowFolder slow (exfat(), slowFolder, 0, testing_support::SlowFolder::Links::kept, log, { "stall=1" });

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    std::thread renaming ([&] { testing_support::runChild ("actsOnPresets", { { "PRESET_ACTION", "rename case" },
                                                                              { "PRESET_FOLDER", slowFolder.getFullPathName().toStdString() } }); });
    const auto stalled = [&] { return testing_support::SlowFolder::stallsIn (log) > 0; };

    ASSERT_TRUE (testing_support::pumpUntil (stalled, 60000));
    EXPECT_EQ (PresetManagerLumora::savePreset (exfat().getChildFile ("p1.xml"), bytesOf ("theirs"), true), Saved::written);
    slow.answerAgain();
    renaming.join();

    EXPECT_EQ (presetsIn (exfat()), "P1.xml: theirs");
}

TEST_F (PresetFileWritesTest, ASaveARenameAndADeleteAskASlowFolderAHandfulOfTimes)
{
    // Documents on a folder that answers no look-up from memory, as a network home, the presets
    // five folders deep (Documents/[Orvik] Lumora/Presets/Vantrel Cut/User): each confirmed action
    // may ask it a handful of times, not once per folder on the way for every step.
    const auto fast = home.folder().getChildFile ("fast"), slowDocs = home.folder().getChildFile ("slow");
    const auto log = home.folder().getChildFile ("folder.log");
    const auto userIn = [] (const juce::File& documents) { return documents.getChildFile ("[Orvik] Lumora/Presets/Vantrel Cut/User"); };
    const auto fastUser = userIn (fast);
    write (fastUser.getChildFile ("p1.xml"), "old");
    write (fastUser.getChildFile ("p2.xml"), "old");
    write (fastUser.getChildFile ("p3.xml"), "abc");
    const testing_support::SlowFolder slow (fast, slowDocs, 0, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    // A Rename press finds the preset: it opens the folder, once for the whole action, and reads
    // the preset (to know which bytes go). From OK on, a rename asks about as much as a save: the
    // new name, the write, and the old entry set aside and looked at before it goes, that look
    // asked of the drive itself (one request more than an answer from the client's memory), and
    // the old entry looked at again before the new bytes go (a save over it since the press
    // stays); onto a taken name of the same size, the question and its Replace included, little
    // more.
    const auto user = userIn (slowDocs);
    const auto bytes = bytesOf ("new");
    std::optional<PresetManagerLumora::FoundPreset> pressed;
    const auto rename = [&] (const char* to, bool replace)
    {
        return PresetManagerLumora::renamePresetFile (*pressed, to, bytes, digestOf ("new"), replace);
    };

    const std::tuple<const char*, int, std::function<bool()>> actions[] = {
        { "a new preset saved", 30, [&] { return PresetManagerLumora::savePreset (user.getChildFile ("New.xml"), bytes, false) == Saved::written; } },
        { "a preset saved over", 30, [&] { return PresetManagerLumora::savePreset (user.getChildFile ("p1.xml"), bytes, true) == Saved::written; } },
        { "a Rename press", 20, [&] { pressed.emplace (PresetManagerLumora::findPreset (user.getChildFile ("p1.xml"))); return pressed->digest.has_value(); } },
        { "a preset renamed", 33, [&] { return rename ("Renamed.xml", false) == Renamed::toNewName; } },
        { "a Rename press", 20, [&] { pressed.emplace (PresetManagerLumora::findPreset (user.getChildFile ("Renamed.xml"))); return pressed->digest.has_value(); } },
        { "a preset renamed onto another of its size, asked first", 40,
          [&] { return rename ("p3.xml", false) == Renamed::nameTaken && rename ("p3.xml", true) == Renamed::toNewName; } },
        { "a Delete press", 20, [&] { pressed.emplace (PresetManagerLumora::findPreset (user.getChildFile ("p2.xml"))); return pressed->digest.has_value(); } },
        { "a preset deleted", 30, [&] { return PresetManagerLumora::deletePreset (*pressed); } },
    };

    for (const auto& [what, bound, action] : actions)
    {
        ASSERT_EQ (truncate (log.getFullPathName().toRawUTF8(), 0), 0);   // the folder appends to it
        EXPECT_TRUE (action()) << what;

        const auto requests = testing_support::SlowFolder::requestsIn (log);
        const auto asked = std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r.thread == (int) gettid(); });
        EXPECT_GT (asked, 0) << what;
        EXPECT_LE (asked, bound) << what << ":\n" << log.loadFileAsString();
    }

    pressed.reset();
    EXPECT_EQ (presetsIn (fastUser), "New.xml: new, p3.xml: new");
}
