#include "ChildProcess.h"
#include "ExfatFolder.h"
#include "SlowFolder.h"
#include "TestEnvironment.h"
#include "io/FolderEntries.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"
#include "services/PresetManagerLumora.h"

#include <csignal>
#include <filesystem>
#include <thread>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::StringArray namesOf (const juce::Array<juce::File>& files, bool withoutExtension = false)
    {
        juce::StringArray names;
        for (auto& file : files)
            names.add (withoutExtension ? file.getFileNameWithoutExtension() : file.getFileName());
        return names;
    }

    juce::String presetText (const juce::String& rootAttributes, const juce::String& params, const juce::String& root = "lumoraAPVTS")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + root + " " + rootAttributes + ">\r\n" + params
               + "</" + root + ">\r\n";
    }

    /** Makes writes past a few bytes fail for this process while it lives. */
    struct ScopedFileSizeLimit
    {
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit { bytes, previous.rlim_max };
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

class PresetLibraryTest : public MessageLoopTest
{
protected:
    PresetLibraryTest()
    {
        PresetManagerLumora::setRootFolders (home.folder().getChildFile ("common"), home.folder().getChildFile ("docs"));
    }

    ~PresetLibraryTest() override
    {
        PresetManagerLumora::setRootFolders ({}, {});
    }

    juce::File factory (const char* path) const
    {
        auto folder = PresetManagerLumora::getFactoryPresetsFolder().getChildFile (path);
        folder.createDirectory();
        return folder;
    }

    juce::File writePreset (const juce::File& file, const juce::String& text) const
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    float get (const char* id)                  { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    CorvaneAudioProcessor processor;
};

TEST_F (PresetLibraryTest, FoldersUnderTheInjectedRoots)
{
    EXPECT_EQ (PresetManagerLumora::getFactoryPresetsFolder(),
               home.folder().getChildFile ("common/Application Support/[Orvik] Lumora/Vantrel Cut/Resources/Presets"));
    EXPECT_EQ (PresetManagerLumora::getUserPresetsFolder(),
               home.folder().getChildFile ("docs/[Orvik] Lumora/Presets/Vantrel Cut/User"));
    EXPECT_TRUE (PresetManagerLumora::getPresetFolders().isEmpty());

    // Without injected roots the documents folder follows HOME.
    PresetManagerLumora::setRootFolders ({}, {});
    EXPECT_TRUE (PresetManagerLumora::getUserPresetsFolder().isAChildOf (home.folder()));
}

TEST_F (PresetLibraryTest, CategoriesAreFlattenedAndSortedIgnoringCase)
{
    factory ("Bass");
    factory ("Curated");
    factory ("Vantrel Cut/Drums");
    factory ("Vantrel Cut/Curated");
    factory ("acoustic");
    PresetManagerLumora::getUserPresetsFolder().createDirectory();

    const auto folders = PresetManagerLumora::getPresetFolders();
    EXPECT_EQ (namesOf (folders).joinIntoString (","), "acoustic,Bass,Curated,Curated,Drums,User");
    EXPECT_EQ (folders[2], PresetManagerLumora::getFactoryPresetsFolder().getChildFile ("Curated"));
    EXPECT_EQ (folders[3], PresetManagerLumora::getFactoryPresetsFolder().getChildFile ("Vantrel Cut/Curated"));

    // A factory path that is a file gives no factory categories.
    PresetManagerLumora::getFactoryPresetsFolder().deleteRecursively();
    PresetManagerLumora::getFactoryPresetsFolder().create();
    EXPECT_EQ (namesOf (PresetManagerLumora::getPresetFolders()).joinIntoString (","), "User");
}

TEST_F (PresetLibraryTest, PresetFilesAreListedAndOrdered)
{
    for (auto* folderName : { "curated", "Rock" })
    {
        const auto folder = factory (folderName);

        for (auto* name : { "b.xml", "A.xml", "fresh start.xml", "notes.txt", "LOUD.XML" })
            folder.getChildFile (name).create();
        folder.getChildFile ("sub").createDirectory();
        folder.getChildFile ("sub/hidden.xml").create();

        auto files = PresetManagerLumora::findPresetFiles (folder);
        PresetManagerLumora::sortPresetFiles (files, folder);

        EXPECT_EQ (namesOf (files, true).joinIntoString (","),
                   juce::String (folderName) == "curated" ? "fresh start,A,b,LOUD" : "A,b,fresh start,LOUD");
    }

    EXPECT_TRUE (PresetManagerLumora::findPresetFiles (home.folder().getChildFile ("missing")).isEmpty());
}

TEST_F (PresetLibraryTest, NamesThatAreNotUtf8AreLeftOutOfTheListings)
{
    // Made with the raw bytes, as an unpacked download can hold them: overlong forms (JUCE reads
    // C0 80 as the text's end and C1 81 as "A"), a surrogate, a lone continuation byte.
    const auto root = PresetManagerLumora::getFactoryPresetsFolder();
    root.createDirectory();
    const auto makeRaw = [&] (const std::string& name, bool folder)
    {
        const auto path = root.getFullPathName().toStdString() + "/" + name;
        ASSERT_TRUE (folder ? ::mkdir (path.c_str(), 0755) == 0 : ::close (::open (path.c_str(), O_CREAT | O_WRONLY, 0644)) == 0) << name;
    };

    for (const auto* name : { "Mix\xC0\x80Old.xml", "Bad\xC1\x81.xml", "Sur\xED\xA0\x80.xml", "Lone\x80.xml" })
        makeRaw (name, false);
    for (const auto* name : { "Deep\xC0\x80Folder", "Odd\xE0\x80\x80" })
        makeRaw (name, true);
    makeRaw ("Good \xC3\xA9t\xC3\xA9.xml", false);
    makeRaw ("Dr\xC3\xBCms", true);

    EXPECT_EQ (namesOf (PresetManagerLumora::findPresetFiles (root), true).joinIntoString (","), juce::String::fromUTF8 ("Good \xC3\xA9t\xC3\xA9"));
    EXPECT_EQ (namesOf (PresetManagerLumora::getPresetFolders()).joinIntoString (","), juce::String::fromUTF8 ("Dr\xC3\xBCms"));
}

TEST_F (PresetLibraryTest, ANewNameIsWhatTheFolderListsAndTheNameOpens)
{
    // Where letter case counts, "abc" and "ABC" are two presets; hard links are one file under
    // two names, and so is a link to the preset, which the writer follows. A name that is no
    // preset (a dangling link, a folder, a pipe) is something else, whatever its spelling.
    using NewName = PresetManagerLumora::NewName;
    const auto folder = home.folder().getChildFile ("same");
    const auto abc = writePreset (folder.getChildFile ("abc.xml"), "a"), upper = writePreset (folder.getChildFile ("ABC.xml"), "b");
    const auto def = writePreset (folder.getChildFile ("def.xml"), "d");
    const auto linked = folder.getChildFile ("Linked.xml"), symbolic = folder.getChildFile ("Symbolic.xml");
    const auto toUpper = folder.getChildFile ("ToUpper.xml"), dangling = folder.getChildFile ("DEF.xml");
    const auto subfolder = folder.getChildFile ("Def.xml"), pipe = folder.getChildFile ("dEF.xml");
    ASSERT_EQ (link (abc.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (abc.createSymbolicLink (symbolic, false));
    ASSERT_TRUE (upper.createSymbolicLink (toUpper, false));
    ASSERT_TRUE (folder.getChildFile ("gone.xml").createSymbolicLink (dangling, false));
    ASSERT_TRUE (subfolder.createDirectory());
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto e = writePreset (folder.getChildFile (juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9.xml")), "e");
    const auto upperE = writePreset (folder.getChildFile (juce::String::fromUTF8 ("\xC3\x89T\xC3\x89.xml")), "E");

    const std::tuple<juce::File, juce::File, NewName> cases[] = {
        { abc, abc, NewName::samePath },           { abc, linked, NewName::anotherLink },     { linked, abc, NewName::anotherLink },
        { abc, symbolic, NewName::anotherLink },   { symbolic, abc, NewName::anotherLink },   { abc, toUpper, NewName::taken },
        { abc, upper, NewName::taken },            { e, upperE, NewName::taken },             { abc, folder.getChildFile ("Abc.xml"), NewName::free },
        { def, dangling, NewName::taken },         { def, subfolder, NewName::taken },        { def, pipe, NewName::taken },
    };

    for (const auto& [a, b, kind] : cases)
        EXPECT_EQ (PresetManagerLumora::newNameOf (a, b), kind) << a.getFileName() << " " << b.getFileName();
}

TEST_F (PresetLibraryTest, OnADriveThatIgnoresLetterCaseTheDriveSaysWhichSpellingIsThePreset)
{
    // exFAT through its FUSE driver answers each spelling with an inode of its own and folds
    // letters of every script one to one, as its table of capitals has them: "ß" is no "SS" there.
    // The host sets no locale, as here.
    using NewName = PresetManagerLumora::NewName;
    const testing_support::ExfatFolder drive (home.folder().getChildFile ("exfat.img"), home.folder().getChildFile ("exfat"));

    if (! drive.isMounted())
        GTEST_SKIP() << "needs root, loop devices, exfatprogs and exfat-fuse";

    const auto folder = home.folder().getChildFile ("exfat");
    const auto named = [&] (const char* utf8) { return folder.getChildFile (juce::String::fromUTF8 (utf8) + ".xml"); };
    const std::tuple<const char*, const char*, NewName> cases[] = {
        { "abc", "ABC", NewName::otherSpelling },
        { "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", NewName::otherSpelling },                            // été, ÉTÉ
        { "Ma\xC3\x9F", "MA\xC3\x9F", NewName::otherSpelling },                                           // Maß, MAß
        { "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", NewName::otherSpelling },   // σοφία, ΣΟΦΊΑ
        { "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90", NewName::otherSpelling },               // ёлка, ЁЛКА
        { "\xC3\xA9" "cho", "echo", NewName::free },                                                      // écho, echo
        { "stra\xC3\x9F" "e", "STRASSE", NewName::free },                                                 // straße, STRASSE
    };

    for (const auto& [name, other, kind] : cases)
        EXPECT_EQ (PresetManagerLumora::newNameOf (writePreset (named (name), "x"), named (other)), kind) << name << " " << other;

    // Two presets to the drive: "strasse" opens STRASSE, not straße, whatever a fuller folding says.
    writePreset (named ("STRASSE"), "another");
    EXPECT_EQ (PresetManagerLumora::newNameOf (named ("stra\xC3\x9F" "e"), named ("strasse")), NewName::spellingOfAnother);
    EXPECT_EQ (PresetManagerLumora::newNameOf (named ("STRASSE"), named ("strasse")), NewName::otherSpelling);
}

namespace
{
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** The preset files a new start lists in a folder, each as "name: text". */
    juce::StringArray presetsIn (const juce::File& folder)
    {
        juce::StringArray found;
        for (const auto& file : PresetManagerLumora::findPresetFiles (folder))
            found.add (file.getFileName() + ": " + file.loadFileAsString());
        found.sort (false);
        return found;
    }

    void emptyFolder (const juce::File& folder)
    {
        for (const auto& entry : FolderEntries::of (folder))
            entry.in (folder).deleteRecursively();
    }

    const juce::String abcText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><lumoraAPVTS presetName=\"abc\" Author=\"Old\"/>");
    const juce::String upperText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><lumoraAPVTS presetName=\"ABC\" Author=\"New\"/>");

    /** A host renaming PRESET_FOLDER/abc.xml to ABC.xml with its new bytes, as the preset browser's
        rename does. */
    const testing_support::ChildRoutine renamesToAnotherCase ("renamesToAnotherCase", []
    {
        const juce::File folder (std::getenv ("PRESET_FOLDER"));
        const auto renamed = PresetManagerLumora::renamePresetFile (folder.getChildFile ("abc.xml"), folder.getChildFile ("ABC.xml"),
                                                                    bytesOf (upperText), false);
        return renamed == PresetManagerLumora::Renamed::toNewName ? 0 : 1;
    });
}

/** The library on an exFAT drive, as a card or a stick formatted for every system: letter case
    ignored in every script, each spelling of a name an inode of its own, no links. */
class ExfatPresetLibraryTest : public PresetLibraryTest
{
protected:
    void SetUp() override
    {
        if (! drive.isMounted())
            GTEST_SKIP() << "needs root, loop devices, exfatprogs and exfat-fuse";
    }

    juce::File exfat() const   { return home.folder().getChildFile ("exfat"); }

    const testing_support::ExfatFolder drive { home.folder().getChildFile ("exfat.img"), exfat() };
};

TEST_F (ExfatPresetLibraryTest, ARenameAlreadyDoneIsDoneAndNeverRemovesWhatItWrote)
{
    // The same rename confirmed twice, or again with Replace, on a drive that ignores letter case:
    // the old spelling may still open the renamed preset, which the second must not take for
    // another preset, to write over and then remove under its old spelling.
    using Renamed = PresetManagerLumora::Renamed;
    const auto folder = exfat();
    const auto lower = writePreset (folder.getChildFile ("abc.xml"), abcText), upper = folder.getChildFile ("ABC.xml");

    EXPECT_EQ (PresetManagerLumora::renamePresetFile (lower, upper, bytesOf (upperText), false), Renamed::toNewName);

    for (const auto replace : { false, true })
        EXPECT_EQ (PresetManagerLumora::renamePresetFile (lower, upper, bytesOf (upperText), replace), Renamed::toNewName) << replace;

    EXPECT_EQ (presetsIn (folder), juce::StringArray ("ABC.xml: " + upperText));
}

TEST_F (ExfatPresetLibraryTest, ACrashAtAnyStepOfACaseOnlyRenameLeavesThePresetListedWhole)
{
    // exFAT behind a folder that logs what it is asked: the host renaming "abc" to "ABC" is killed
    // as it asks each of the rename's operations in turn (that one is still done, as a drive does
    // what it was sent). A new start must list the preset under its old or its new name, whole.
    const auto log = home.folder().getChildFile ("folder.log");

    const auto renameKilledAt = [&] (int request)
    {
        emptyFolder (exfat());
        writePreset (exfat().getChildFile ("abc.xml"), abcText);
        log.deleteFile();
        const testing_support::SlowFolder slow (exfat(), home.folder().getChildFile ("slow"), 5, testing_support::SlowFolder::Links::kept, log, request);

        if (! slow.isMounted())
            return std::optional<int>();

        return std::optional (testing_support::runChild ("renamesToAnotherCase", {
            { "PRESET_FOLDER", home.folder().getChildFile ("slow").getFullPathName().toStdString() } }).exitCode);
    };

    const auto whole = renameKilledAt (0);

    if (! whole.has_value())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    ASSERT_EQ (*whole, 0);
    ASSERT_EQ (presetsIn (exfat()), juce::StringArray ("ABC.xml: " + upperText));
    // This process looks at the mount point to see it in place: the rest is the host's.
    const auto requests = testing_support::SlowFolder::requestsIn (log);
    const auto steps = (int) std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r.thread != (int) gettid(); });
    ASSERT_GT (steps, 0);

    for (int step = 1; step <= steps; ++step)
    {
        EXPECT_EQ (renameKilledAt (step), 128 + SIGKILL) << step;
        const auto listed = presetsIn (exfat());
        EXPECT_TRUE (listed == juce::StringArray ("abc.xml: " + abcText) || listed == juce::StringArray ("ABC.xml: " + upperText))
            << "killed at " << step << " of " << steps << ": " << testing_support::SlowFolder::requestsIn (log).back().operation
            << "\n" << listed.joinIntoString ("\n");
    }
}

TEST_F (ExfatPresetLibraryTest, ACaseOnlyRenameNeverReplacesAPresetSavedMeanwhile)
{
    // While "abc" is renamed to "ABC" behind a slow folder, another instance keeps trying to save a
    // new preset "abc" on the drive, as its Save does: a new name only while nothing bears it. A
    // save that lands must still be there when the rename is done.
    const auto slowFolder = home.folder().getChildFile ("slow");
    writePreset (exfat().getChildFile ("abc.xml"), abcText);
    const testing_support::SlowFolder slow (exfat(), slowFolder, 100);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    const juce::String othersText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><lumoraAPVTS presetName=\"abc\" Author=\"Other\"/>");
    std::atomic<bool> renaming { true }, othersSaved { false };

    std::thread otherInstance ([&]
    {
        while (renaming && ! othersSaved)
        {
            othersSaved = PresetManagerLumora::writePresetFile (exfat().getChildFile ("abc.xml"), bytesOf (othersText),
                                                                AtomicFileWriter::Mode::createNew).wasWritten();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto renamed = PresetManagerLumora::renamePresetFile (slowFolder.getChildFile ("abc.xml"), slowFolder.getChildFile ("ABC.xml"),
                                                                bytesOf (upperText), false);
    renaming = false;
    otherInstance.join();

    EXPECT_EQ (renamed, PresetManagerLumora::Renamed::toNewName);
    const auto listed = presetsIn (exfat());

    if (othersSaved)
        EXPECT_TRUE (listed.joinIntoString ("\n").contains ("Author=\"Other\"")) << "a saved preset was replaced:\n" << listed.joinIntoString ("\n");
    else
        EXPECT_EQ (listed, juce::StringArray ("ABC.xml: " + upperText));
}

TEST_F (PresetLibraryTest, ASaveARenameAndADeleteAskASlowFolderAHandfulOfTimes)
{
    // Documents on a folder that answers no look-up from memory, as a network home, the presets
    // five folders deep (Documents/[Orvik] Lumora/Presets/Vantrel Cut/User): each confirmed action
    // may ask it a handful of times, not once per folder on the way for every step.
    const auto fast = home.folder().getChildFile ("fast"), slowDocs = home.folder().getChildFile ("slow");
    const auto log = home.folder().getChildFile ("folder.log");
    const auto userIn = [] (const juce::File& documents) { return documents.getChildFile ("[Orvik] Lumora/Presets/Vantrel Cut/User"); };
    const auto fastUser = userIn (fast);
    writePreset (fastUser.getChildFile ("p1.xml"), abcText);
    writePreset (fastUser.getChildFile ("p2.xml"), abcText);
    const testing_support::SlowFolder slow (fast, slowDocs, 0, testing_support::SlowFolder::Links::kept, log);

    if (! slow.isMounted())
        GTEST_SKIP() << "needs root, /dev/fuse and vantrel-slowfs";

    using Saved = PresetManagerLumora::Saved;
    using Renamed = PresetManagerLumora::Renamed;
    const auto user = userIn (slowDocs);
    const auto bytes = bytesOf (upperText);
    const std::pair<const char*, std::function<bool()>> actions[] = {
        { "a new preset saved", [&] { return PresetManagerLumora::savePreset (user.getChildFile ("New.xml"), bytes, false) == Saved::written; } },
        { "a preset saved over", [&] { return PresetManagerLumora::savePreset (user.getChildFile ("p1.xml"), bytes, true) == Saved::written; } },
        { "a preset renamed", [&] { return PresetManagerLumora::renamePresetFile (user.getChildFile ("p1.xml"), user.getChildFile ("Renamed.xml"),
                                                                                  bytes, false) == Renamed::toNewName; } },
        { "a preset deleted", [&] { return PresetManagerLumora::deletePreset (user.getChildFile ("p2.xml")); } },
    };

    for (const auto& [what, action] : actions)
    {
        ASSERT_EQ (truncate (log.getFullPathName().toRawUTF8(), 0), 0);   // the folder appends to it
        EXPECT_TRUE (action()) << what;

        const auto requests = testing_support::SlowFolder::requestsIn (log);
        const auto asked = std::count_if (requests.begin(), requests.end(), [] (const auto& r) { return r.thread == (int) gettid(); });
        EXPECT_GT (asked, 0) << what;
        EXPECT_LE (asked, 30) << what << ":\n" << log.loadFileAsString();
    }

    EXPECT_EQ (presetsIn (fastUser).joinIntoString ("\n"), "New.xml: " + upperText + "\nRenamed.xml: " + upperText);
}

TEST_F (PresetLibraryTest, LoadKeepsExcludedParametersAndTheUnitArt)
{
    set ("threshold", 6.0f);
    set ("output", -3.0f);
    set ("matchGainButton", 1.0f);
    set ("oneToOneButton", 1.0f);
    set ("release", 5.0f);
    set ("width", 1.0f);

    const auto file = writePreset (factory ("Bass").getChildFile ("Deep.xml"),
        presetText ("Author=\"Ann\" PresetName=\"Deep\" presetName=\"Deep\" unitBaseAltActive=\"1\" earlyBetaVersion=\"1\" Extra=\"e\"",
                    "<PARAM id=\"threshold\" value=\"12\"/><PARAM id=\"output\" value=\"-9\"/>"
                    "<PARAM id=\"matchGainButton\" value=\"0\"/><PARAM id=\"oneToOneButton\" value=\"0\"/>"
                    "<PARAM id=\"width\" value=\"7.5\"/><PARAM id=\"modeChoice\" value=\"0\"/>"
                    "<PARAM id=\"stereoLink\" value=\"nan\"/>"
                    // Foreign tags that name parameters, excluded ones included, never reach them.
                    "<Q id=\"threshold\" value=\"nan\"/><Q id=\"oneToOneButton\" value=\"0\"/>"
                    "<Q id=\"width\" value=\"2\"/>"));

    // Excluded parameters never move, not even for a moment.
    std::map<juce::String, int> changes;
    struct Listener final : juce::AudioProcessorParameter::Listener
    {
        std::map<juce::String, int>& changes;
        explicit Listener (std::map<juce::String, int>& c) : changes (c) {}
        void parameterValueChanged (int index, float) override { ++changes[juce::String (ParameterIDs::all[index])]; }
        void parameterGestureChanged (int, bool) override {}
    } listener (changes);

    for (auto* parameter : processor.getParameters())
        parameter->addListener (&listener);

    ASSERT_TRUE (PresetManagerLumora::loadPreset (processor.apvts, file));

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&listener);

    for (auto& id : PresetManagerLumora::excludedParameterIDs())
        EXPECT_EQ (changes[id], 0) << id;

    EXPECT_FLOAT_EQ (get ("threshold"), 6.0f);
    EXPECT_FLOAT_EQ (get ("output"), -3.0f);
    EXPECT_FLOAT_EQ (get ("matchGainButton"), 1.0f);
    EXPECT_FLOAT_EQ (get ("oneToOneButton"), 1.0f);
    EXPECT_FLOAT_EQ (get ("width"), 7.5f);
    EXPECT_FLOAT_EQ (get ("modeChoice"), 0.0f);
    EXPECT_FLOAT_EQ (get ("release"), 5.0f) << "no element: kept";
    EXPECT_FLOAT_EQ (get ("stereoLink"), 0.0f) << "NaN dropped";
    EXPECT_FALSE (processor.apvts.state.getChildWithName ("Q").isValid());

    const auto& state = processor.apvts.state;
    EXPECT_EQ (state.getType().toString(), "lumoraAPVTS");
    EXPECT_EQ (state.getProperty ("unitBaseAltActive"), juce::var (false)) << "the file's art choice has no effect";
    EXPECT_EQ (state.getProperty ("Author").toString(), "Ann");
    EXPECT_EQ (state.getProperty ("presetFullPath").toString(), file.getFullPathName());
    EXPECT_EQ (state.getProperty ("PresetName").toString(), "Deep");
    EXPECT_FALSE (state.hasProperty ("Extra")) << "only properties the plug-in writes come in";
    EXPECT_FALSE (state.hasProperty ("earlyBetaVersion"));

    // The instance's own art choice survives a load, and a file without "Author" clears it.
    processor.apvts.state.setProperty ("unitBaseAltActive", true, nullptr);
    ASSERT_TRUE (PresetManagerLumora::loadPreset (processor.apvts, writePreset (file, presetText ({}, {}))));
    EXPECT_EQ (state.getProperty ("unitBaseAltActive"), juce::var (true));
    EXPECT_EQ (state.getProperty ("Author").toString(), "");
}

TEST_F (PresetLibraryTest, HostileOrForeignFilesAreRefused)
{
    set ("release", 5.0f);
    processor.apvts.state.setProperty ("presetName", "Mine", nullptr);

    const auto folder = factory ("Odd");
    const auto secret = writePreset (folder.getChildFile ("secret.txt"),
                                     "<lumoraAPVTS Author=\"leaked\"><PARAM id=\"release\" value=\"1\"/></lumoraAPVTS>");
    const auto release9 = juce::String ("<PARAM id=\"release\" value=\"9\"/>");

    const auto huge = folder.getChildFile ("huge.xml");
    huge.create();
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 100u << 20);

    const auto pipe = folder.getChildFile ("pipe.xml");
    ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);

    // Made at once: appended a tag at a time, each append copies the whole text.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    const std::pair<const char*, juce::File> cases[] = {
        { "not xml", writePreset (folder.getChildFile ("text.xml"), "just words") },
        { "other root", writePreset (folder.getChildFile ("other.xml"), presetText ({}, release9, "otherTree")) },
        { "doctype of another file", writePreset (folder.getChildFile ("dtd.xml"),
              "<?xml version=\"1.0\"?><!DOCTYPE lumoraAPVTS SYSTEM \"" + secret.getFullPathName() + "\"><lumoraAPVTS>" + release9 + "</lumoraAPVTS>") },
        { "doctype of a device", writePreset (folder.getChildFile ("zero.xml"),
              "<?xml version=\"1.0\"?><!DOCTYPE lumoraAPVTS SYSTEM \"/dev/zero\"><lumoraAPVTS>" + release9 + "</lumoraAPVTS>") },
        { "deep nesting", writePreset (folder.getChildFile ("deep.xml"), "<lumoraAPVTS>" + deep) },
        { "nesting behind a comment in the root tag", writePreset (folder.getChildFile ("comment.xml"), "<lumoraAPVTS <!--\"-->>" + deep) },
        { "nesting behind a processing instruction", writePreset (folder.getChildFile ("pi.xml"), "<lumoraAPVTS Author=\"x\" <?x \"?>>" + deep) },
        { "100 MB", huge },
        { "pipe", pipe },
        { "folder", factory ("Odd/folder.xml") },
        { "missing", folder.getChildFile ("missing.xml") },
    };

    for (auto& [name, file] : cases)
    {
        EXPECT_FALSE (PresetManagerLumora::loadPreset (processor.apvts, file)) << name;
        EXPECT_FLOAT_EQ (get ("release"), 5.0f) << name;
        EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(), "Mine") << name;
        EXPECT_FALSE (processor.apvts.state.hasProperty ("presetFullPath")) << name;
        EXPECT_EQ (readPresetAuthor (file), "") << name;
    }

    // The root name's letter case does not matter, and the tree keeps its own.
    ASSERT_TRUE (PresetManagerLumora::loadPreset (processor.apvts,
                                                  writePreset (folder.getChildFile ("case.xml"), presetText ({}, release9, "LumoraApvts"))));
    EXPECT_FLOAT_EQ (get ("release"), 9.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "lumoraAPVTS");
}

TEST_F (PresetLibraryTest, LoudnessIsResetEvenWhenTheFileDoesNotLoad)
{
    processor.meters.integratedOut = -12.0f;
    processor.meters.shortTermOut = -9.0f;
    const auto none = home.folder().getChildFile ("none.xml");
    PresetManagerLumora::loadPresetAndResetLoudness (processor.apvts, PresetManagerLumora::readPresetFile (none, processor.apvts.state.getType()),
                                                     none, processor);
    EXPECT_FLOAT_EQ (processor.meters.integratedOut, -300.0f);
    EXPECT_FLOAT_EQ (processor.meters.shortTermOut, -30.0f);
}

TEST_F (PresetLibraryTest, AnOverlongAuthorIsCutSoTheSessionLoadsBack)
{
    // An author of 300,000 quotes, written unescaped between single quotes: escaped on saving, the
    // session's chunk would grow six times past the load limit and reopen with nothing restored.
    const auto longAuthor = juce::String::repeatedString ("\"", 300000);
    const auto file = writePreset (factory ("Bass").getChildFile ("Quotes.xml"),
        presetText ("Author='" + longAuthor + "'", "<PARAM id=\"weight\" value=\"4.5\"/><PARAM id=\"width\" value=\"6\"/>"));

    ASSERT_TRUE (PresetManagerLumora::loadPreset (processor.apvts, file));
    EXPECT_EQ (processor.apvts.state.getProperty ("Author").toString(), longAuthor.substring (0, ParameterTreeXml::maxTextLength));

    juce::MemoryBlock session;
    processor.getStateInformation (session);
    EXPECT_LT (session.getSize(), (size_t) CorvaneAudioProcessor::maxStateChunkBytes);

    CorvaneAudioProcessor reopened;
    reopened.setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_FLOAT_EQ (reopened.apvts.getRawParameterValue ("weight")->load(), 4.5f);
    EXPECT_FLOAT_EQ (reopened.apvts.getRawParameterValue ("width")->load(), 6.0f);

    // Saved again as a preset, even with an author typed at any length, it stays readable too.
    const auto again = factory ("Bass").getChildFile ("Again.xml");
    ASSERT_TRUE (savePresetAsXML (processor.apvts, again, juce::String::repeatedString (longAuthor, 5), "Again"));
    EXPECT_LT (again.getSize(), PresetManagerLumora::maxPresetFileBytes);
    EXPECT_EQ (readPresetAuthor (again), longAuthor.substring (0, ParameterTreeXml::maxTextLength));
}

TEST_F (PresetLibraryTest, SavedPresetFileFormat)
{
    set ("release", 4.0f);
    processor.apvts.state.setProperty ("Carried", "c", nullptr);
    processor.apvts.state.setProperty ("Author", "old", nullptr);
    processor.apvts.state.setProperty ("unitBaseAltActive", true, nullptr);
    processor.apvts.state.setProperty ("presetFullPath", "/somewhere.xml", nullptr);

    const auto file = PresetManagerLumora::getUserPresetsFolder().getChildFile ("Punch.xml");
    file.getParentDirectory().createDirectory();
    const juce::String name ("Kick & \"Snare\" <1>");
    ASSERT_TRUE (savePresetAsXML (processor.apvts, file, "Studio", name));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<lumoraAPVTS ")) << text;
    EXPECT_TRUE (text.endsWith ("</lumoraAPVTS>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray attributes;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));

    // Carried properties keep their place; the stamped ones follow in order.
    EXPECT_EQ (attributes.joinIntoString (","), "Carried,Author,PresetName,presetName,pluginVersion,pluginVersionCode");
    EXPECT_EQ (xml->getStringAttribute ("Author"), "Studio");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), name);
    EXPECT_EQ (xml->getStringAttribute ("pluginVersionCode"), "65537");
    EXPECT_EQ (xml->getNumChildElements(), 16);

    for (auto& id : PresetManagerLumora::excludedParameterIDs())
        EXPECT_FALSE (text.contains ("\"" + id + "\"")) << id;

    EXPECT_EQ (readPresetAuthor (file), "Studio");

    // Saving over a file replaces it wholly.
    ASSERT_TRUE (file.replaceWithText (text + juce::String::repeatedString ("<!-- old -->", 500)));
    ASSERT_TRUE (savePresetAsXML (processor.apvts, file, "", "Second"));
    EXPECT_FALSE (file.loadFileAsString().contains ("old"));
    EXPECT_EQ (namesOf (file.getParentDirectory().findChildFiles (juce::File::findFiles, false)).joinIntoString (","), "Punch.xml");
}

TEST_F (PresetLibraryTest, AFailedWriteKeepsTheOldFile)
{
    const auto file = PresetManagerLumora::getUserPresetsFolder().getChildFile ("Keep.xml");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (savePresetAsXML (processor.apvts, file, "First", "Keep"));
    const auto before = file.loadFileAsString();

    {
        const ScopedFileSizeLimit limit (64);
        EXPECT_FALSE (savePresetAsXML (processor.apvts, file, "Second", "Keep"));
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary left behind";

    EXPECT_FALSE (savePresetAsXML (processor.apvts, home.folder().getChildFile ("no/such/folder/x.xml"), "", "x"));
}

// A name the rules allow may use all of a file name's 255 bytes: the file written on the way must fit too.
TEST_F (PresetLibraryTest, NamesUpToTheFileNameLimitSaveAndLoadBack)
{
    const auto cjk = juce::String::fromUTF8 ("\xe9\x9f\xb3");   // three bytes in UTF-8
    const juce::String names[] = {
        juce::String::repeatedString (cjk, 80),                   // 244 bytes with ".xml"
        juce::String::repeatedString (cjk, 83) + "ab",            // 255 bytes with ".xml", the limit
        juce::String::repeatedString ("a", 128),
    };

    const auto folder = PresetManagerLumora::getUserPresetsFolder();
    folder.createDirectory();

    for (auto& name : names)
    {
        const auto file = folder.getChildFile (name + ".xml");
        set ("release", 3.5f);
        ASSERT_TRUE (savePresetAsXML (processor.apvts, file, "Studio", name)) << name.getNumBytesAsUTF8();
        set ("release", 1.0f);

        ASSERT_TRUE (PresetManagerLumora::loadPreset (processor.apvts, file)) << name.getNumBytesAsUTF8();
        EXPECT_NEAR (get ("release"), 3.5f, 0.01f);
        EXPECT_EQ (PresetManagerLumora::findPresetFiles (folder).contains (file), true);
        EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("presetName"), name);
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), (int) std::size (names)) << "no temporary left behind";
}

TEST_F (PresetLibraryTest, ExcludedParametersAreRemovedAtAnyDepth)
{
    auto xml = juce::parseXML ("<lumoraAPVTS><PARAM id=\"threshold\"/><group><param id=\"output\"/><PARAM id=\"Output\"/></group>"
                               "<PARAM id=\"release\"/></lumoraAPVTS>");
    PresetManagerLumora::removeExcludedParameters (*xml);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<lumoraAPVTS><group><PARAM id=\"Output\"/></group><PARAM id=\"release\"/></lumoraAPVTS>");
}
