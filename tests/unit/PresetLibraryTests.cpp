/*
 * Tests the preset library's static functions against a real processor: the folder layout under
 * injected roots, the listing and ordering of categories and preset files, loading with excluded
 * parameters, the refusal of hostile files, the saved file format and its digest, saves that
 * replace a file whole, and long names. The fixture points the library's roots at folders under
 * the test home before each test and clears them afterwards, so every file a test makes lives
 * under that home. Helpers build preset text, write files, and read or set parameters by plain
 * value. ScopedFileSizeLimit makes writes fail for as long as it lives, then restores the old
 * limit and signal handler.
 */
#include "ChildProcess.h"
#include "DisplayTurn.h"
#include "ExfatFolder.h"
#include "SavedPreset.h"
#include "SlowFolder.h"
#include "TestEnvironment.h"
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
    // Keeps the array's order and returns one name per file, so a listing can be compared as a
    // single comma-joined string.
    juce::StringArray namesOf (const juce::Array<juce::File>& files, bool withoutExtension = false)
    {
        juce::StringArray names;
        for (auto& file : files)
            names.add (withoutExtension ? file.getFileNameWithoutExtension() : file.getFileName());
        return names;
    }

    // Uses the header, CRLF line ends and root layout that SavedPresetFileFormat checks in saved
    // files. params goes in verbatim, so callers can inject foreign or malformed elements;
    // presetText ({}, {}) gives a root with no attributes and no children.
    juce::String presetText (const juce::String& rootAttributes, const juce::String& params, const juce::String& root = "lumoraAPVTS")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + root + " " + rootAttributes + ">\r\n" + params
               + "</" + root + ">\r\n";
    }

    /** Makes writes past a few bytes fail for this process while it lives. */
    struct ScopedFileSizeLimit
    {
        // SIGXFSZ is ignored before the limit drops, so a write past the limit fails with an error
        // instead of killing the test process. Only the soft limit is lowered and the hard limit
        // is kept, which lets the destructor raise it back.
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit { bytes, previous.rlim_max };
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        // Restores the saved limits first and then the saved SIGXFSZ disposition; every write
        // meant to fail must happen while the object is alive.
        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        // Filled by getrlimit in the constructor and reapplied as a whole in the destructor.
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

class PresetLibraryTest : public MessageLoopTest
{
protected:
    // The factory and user folders are derived from these two roots; FoldersUnderTheInjectedRoots
    // shows the resulting paths.
    PresetLibraryTest()
    {
        PresetManagerLumora::setRootFolders (home.folder().getChildFile ("common"), home.folder().getChildFile ("docs"));
    }

    // Empty roots make later code resolve the folders from the environment again, as the end of
    // FoldersUnderTheInjectedRoots relies on.
    ~PresetLibraryTest() override
    {
        PresetManagerLumora::setRootFolders ({}, {});
    }

    // Creates the category folder under the factory root and returns it even if creation failed,
    // so a test can also use it as a plain path.
    juce::File factory (const char* path) const
    {
        auto folder = PresetManagerLumora::getFactoryPresetsFolder().getChildFile (path);
        folder.createDirectory();
        return folder;
    }

    // Creates the parent folder first, so nested category paths can be written. A failed write is
    // a non-fatal expectation, and the file is still returned.
    juce::File writePreset (const juce::File& file, const juce::String& text) const
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Returns the plain value, not the normalised 0..1 one.
    float get (const char* id)                  { return processor.apvts.getRawParameterValue (id)->load(); }

    // setValueNotifyingHost expects a normalised value, so the plain value is converted through
    // the parameter's own range first; the call also fires the parameter's listeners.
    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // A fresh processor for each test, so parameters start at their defaults.
    CorvaneAudioProcessor processor;
};

TEST_F (PresetLibraryTest, FoldersUnderTheInjectedRoots)
{
    EXPECT_EQ (PresetManagerLumora::getFactoryPresetsFolder(),
               home.folder().getChildFile ("common/Application Support/[Orvik] Lumora/Vantrel Cut/Resources/Presets"));
    EXPECT_EQ (PresetManagerLumora::getUserPresetsFolder(),
               home.folder().getChildFile ("docs/[Orvik] Lumora/Presets/Vantrel Cut/User"));
    // Neither folder exists yet, so the listing holds no categories.
    EXPECT_TRUE (PresetManagerLumora::listLibrary().folders.isEmpty());

    // Without injected roots the documents folder follows HOME.
    PresetManagerLumora::setRootFolders ({}, {});
    EXPECT_TRUE (PresetManagerLumora::getUserPresetsFolder().isAChildOf (home.folder()));
}

TEST_F (PresetLibraryTest, CategoriesAreFlattenedAndSortedIgnoringCase)
{
    // Categories are made at two depths; the nested ones are listed by their last folder name
    // only.
    factory ("Bass");
    factory ("Curated");
    factory ("Vantrel Cut/Drums");
    factory ("Vantrel Cut/Curated");
    factory ("acoustic");
    PresetManagerLumora::getUserPresetsFolder().createDirectory();

    const auto folders = PresetManagerLumora::listLibrary().folders;
    // The case-insensitive sort puts "acoustic" before "Bass", both "Curated" folders are kept,
    // and the user folder joins as "User".
    EXPECT_EQ (namesOf (folders).joinIntoString (","), "acoustic,Bass,Curated,Curated,Drums,User");
    // Between equal names, the top-level folder comes before the nested one.
    EXPECT_EQ (folders[2], PresetManagerLumora::getFactoryPresetsFolder().getChildFile ("Curated"));
    EXPECT_EQ (folders[3], PresetManagerLumora::getFactoryPresetsFolder().getChildFile ("Vantrel Cut/Curated"));

    // A factory path that is a file gives no factory categories.
    PresetManagerLumora::getFactoryPresetsFolder().deleteRecursively();
    // create() leaves an empty regular file where the factory folder was.
    PresetManagerLumora::getFactoryPresetsFolder().create();
    EXPECT_EQ (namesOf (PresetManagerLumora::listLibrary().folders).joinIntoString (","), "User");
}

TEST_F (PresetLibraryTest, PresetFilesAreListedAndOrdered)
{
    for (auto* folderName : { "curated", "Rock" })
    {
        const auto folder = factory (folderName);

        // Mixed case, a non-XML file and an upper-case extension; "LOUD" is listed in the result,
        // so the extension match ignores case.
        for (auto* name : { "b.xml", "A.xml", "fresh start.xml", "notes.txt", "LOUD.XML" })
            folder.getChildFile (name).create();
        // A preset inside a subfolder checks that the search does not descend.
        folder.getChildFile ("sub").createDirectory();
        folder.getChildFile ("sub/hidden.xml").create();

        auto files = PresetManagerLumora::findPresetFiles (folder);
        PresetManagerLumora::sortPresetFiles (files, folder);

        // "fresh start" leads only in the folder named "curated". In the other folder the order is
        // plain case-insensitive: "A,b,fresh start,LOUD".
        EXPECT_EQ (namesOf (files, true).joinIntoString (","),
                   juce::String (folderName) == "curated" ? "fresh start,A,b,LOUD" : "A,b,fresh start,LOUD");
    }

    // A missing folder gives an empty array rather than an error.
    EXPECT_TRUE (PresetManagerLumora::findPresetFiles (home.folder().getChildFile ("missing")).isEmpty());
}

TEST_F (PresetLibraryTest, NamesThatAreNotUtf8AreLeftOutOfTheListings)
{
    // Made with the raw bytes, as an unpacked download can hold them: overlong forms (JUCE reads
    // C0 80 as the text's end and C1 81 as "A"), a surrogate, a lone continuation byte.
    const auto root = PresetManagerLumora::getFactoryPresetsFolder();
    root.createDirectory();
    // POSIX calls take the std::string bytes unchanged, bypassing juce::String's conversion.
    // ASSERT_TRUE inside the lambda returns only from the lambda, so the test continues after a
    // failed creation.
    const auto makeRaw = [&] (const std::string& name, bool folder)
    {
        const auto path = root.getFullPathName().toStdString() + "/" + name;
        // If open fails it returns -1, close then fails too, and either failure is reported with
        // the name.
        ASSERT_TRUE (folder ? ::mkdir (path.c_str(), 0755) == 0 : ::close (::open (path.c_str(), O_CREAT | O_WRONLY, 0644)) == 0) << name;
    };

    for (const auto* name : { "Mix\xC0\x80Old.xml", "Bad\xC1\x81.xml", "Sur\xED\xA0\x80.xml", "Lone\x80.xml" })
        makeRaw (name, false);
    // The adjacent literals keep the hex escape from taking the F of "Folder" as another hex
    // digit.
    for (const auto* name : { "Deep\xC0\x80" "Folder", "Odd\xE0\x80\x80" })
        makeRaw (name, true);
    // Well-formed multi-byte names are the control: they must be the only ones that appear.
    makeRaw ("Good \xC3\xA9t\xC3\xA9.xml", false);
    makeRaw ("Dr\xC3\xBCms", true);

    // Of the files, only the well-formed name is listed; the next line checks the same for the
    // category folders.
    EXPECT_EQ (namesOf (PresetManagerLumora::findPresetFiles (root), true).joinIntoString (","), juce::String::fromUTF8 ("Good \xC3\xA9t\xC3\xA9"));
    EXPECT_EQ (namesOf (PresetManagerLumora::listLibrary().folders).joinIntoString (","), juce::String::fromUTF8 ("Dr\xC3\xBCms"));
}

TEST_F (PresetLibraryTest, LoadKeepsExcludedParametersAndTheUnitArt)
{
    // Every value here differs from the file, so each later read shows whether the load changed
    // it.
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
    // Counts value-change callbacks per id, mapping each callback's index through
    // ParameterIDs::all.
    struct Listener final : juce::AudioProcessorParameter::Listener
    {
        std::map<juce::String, int>& changes;
        explicit Listener (std::map<juce::String, int>& c) : changes (c) {}
        void parameterValueChanged (int index, float) override { ++changes[juce::String (ParameterIDs::all[index])]; }
        void parameterGestureChanged (int, bool) override {}
    } listener (changes);

    // Attached before the load, so even an excluded parameter that is changed and then put back
    // would be counted.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&listener);

    ASSERT_TRUE (testing_support::loadPreset (processor.apvts, file));

    // Detached right after the load, so no later change is counted.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&listener);

    // operator[] inserts zero for ids that never changed, so an unseen id passes.
    for (auto& id : ParameterIDs::excludedFromPresets())
        EXPECT_EQ (changes[id], 0) << id;

    // threshold, output and both buttons keep the values set above despite the file, width and
    // modeChoice take the file's values, release has no element and stereoLink's NaN is ignored.
    EXPECT_FLOAT_EQ (get ("threshold"), 6.0f);
    EXPECT_FLOAT_EQ (get ("output"), -3.0f);
    EXPECT_FLOAT_EQ (get ("matchGainButton"), 1.0f);
    EXPECT_FLOAT_EQ (get ("oneToOneButton"), 1.0f);
    EXPECT_FLOAT_EQ (get ("width"), 7.5f);
    EXPECT_FLOAT_EQ (get ("modeChoice"), 0.0f);
    EXPECT_FLOAT_EQ (get ("release"), 5.0f) << "no element: kept";
    EXPECT_FLOAT_EQ (get ("stereoLink"), 0.0f) << "NaN dropped";
    // The foreign Q elements are not copied into the state tree.
    EXPECT_FALSE (processor.apvts.state.getChildWithName ("Q").isValid());

    const auto& state = processor.apvts.state;
    EXPECT_EQ (state.getType().toString(), "lumoraAPVTS");
    EXPECT_EQ (state.getProperty ("unitBaseAltActive"), juce::var (false)) << "the file's art choice has no effect";
    EXPECT_EQ (state.getProperty ("Author").toString(), "Ann");
    // The path comes from the file loaded, not from anything inside it.
    EXPECT_EQ (state.getProperty ("presetFullPath").toString(), file.getFullPathName());
    EXPECT_EQ (state.getProperty ("PresetName").toString(), "Deep");
    EXPECT_FALSE (state.hasProperty ("Extra")) << "only properties the plug-in writes come in";
    EXPECT_FALSE (state.hasProperty ("earlyBetaVersion"));

    // The instance's own art choice survives a load, and a file without "Author" clears it.
    processor.apvts.state.setProperty ("unitBaseAltActive", true, nullptr);
    // The second file has no attributes at all, which clears Author but leaves the instance's art
    // flag set just before the load.
    ASSERT_TRUE (testing_support::loadPreset (processor.apvts, writePreset (file, presetText ({}, {}))));
    EXPECT_EQ (state.getProperty ("unitBaseAltActive"), juce::var (true));
    EXPECT_EQ (state.getProperty ("Author").toString(), "");
}

TEST_F (PresetLibraryTest, HostileOrForeignFilesAreRefused)
{
    // Markers that every refused load must leave untouched.
    set ("release", 5.0f);
    processor.apvts.state.setProperty ("presetName", "Mine", nullptr);

    const auto folder = factory ("Odd");
    // The DOCTYPE case below names this file, so its Author must never reach the state.
    const auto secret = writePreset (folder.getChildFile ("secret.txt"),
                                     "<lumoraAPVTS Author=\"leaked\"><PARAM id=\"release\" value=\"1\"/></lumoraAPVTS>");
    const auto release9 = juce::String ("<PARAM id=\"release\" value=\"9\"/>");

    const auto huge = folder.getChildFile ("huge.xml");
    huge.create();
    // 100u << 20 is 104,857,600 bytes. resize_file extends the file without writing any data.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 100u << 20);

    // Opening a FIFO for reading blocks until a writer appears, so a loader that opened it would
    // hang the test.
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

    // For every case the load fails, release, presetName and the absent presetFullPath stay as
    // they were, and findPreset reports no author.
    for (auto& [name, file] : cases)
    {
        EXPECT_FALSE (testing_support::loadPreset (processor.apvts, file)) << name;
        EXPECT_FLOAT_EQ (get ("release"), 5.0f) << name;
        EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(), "Mine") << name;
        EXPECT_FALSE (processor.apvts.state.hasProperty ("presetFullPath")) << name;
        EXPECT_EQ (PresetManagerLumora::findPreset (file).author, "") << name;
    }

    // The root name's letter case does not matter, and the tree keeps its own.
    ASSERT_TRUE (testing_support::loadPreset (processor.apvts,
                                                  writePreset (folder.getChildFile ("case.xml"), presetText ({}, release9, "LumoraApvts"))));
    // The file's root was written in another letter case, yet it loads, and the tree keeps its own
    // type name.
    EXPECT_FLOAT_EQ (get ("release"), 9.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "lumoraAPVTS");
}

TEST_F (PresetLibraryTest, LoudnessIsResetEvenWhenTheFileDoesNotLoad)
{
    processor.meters.integratedOut = -12.0f;
    processor.meters.shortTermOut = -9.0f;
    const auto none = home.folder().getChildFile ("none.xml");
    // Reading a missing file yields the result passed on here, and the meters are reset even so.
    PresetManagerLumora::loadPresetAndResetLoudness (processor.apvts, PresetManagerLumora::readPresetFile (none, processor.apvts.state.getType()),
                                                     none, processor);
    // These are the values the reset leaves in the integrated and short-term output meters.
    EXPECT_FLOAT_EQ (processor.meters.integratedOut, -300.0f);
    EXPECT_FLOAT_EQ (processor.meters.shortTermOut, -30.0f);
}

TEST_F (PresetLibraryTest, AnOverlongAuthorIsCutSoTheSessionLoadsBack)
{
    // An author of 300,000 quotes, written unescaped between single quotes: escaped on saving, the
    // session's chunk would grow six times past the load limit and reopen with nothing restored.
    const auto longAuthor = juce::String::repeatedString ("\"", 300000);
    // Single quotes let the raw double quotes into the attribute; each becomes a six-character
    // entity when the state is written out.
    const auto file = writePreset (factory ("Bass").getChildFile ("Quotes.xml"),
        presetText ("Author='" + longAuthor + "'", "<PARAM id=\"weight\" value=\"4.5\"/><PARAM id=\"width\" value=\"6\"/>"));

    ASSERT_TRUE (testing_support::loadPreset (processor.apvts, file));
    // The author is cut to ParameterTreeXml::maxTextLength characters at load time.
    EXPECT_EQ (processor.apvts.state.getProperty ("Author").toString(), longAuthor.substring (0, ParameterTreeXml::maxTextLength));

    juce::MemoryBlock session;
    processor.getStateInformation (session);
    // The session chunk stays under the limit that setStateInformation can take back.
    EXPECT_LT (session.getSize(), (size_t) CorvaneAudioProcessor::maxStateChunkBytes);

    // A second processor proves that the parameters are really restored from the chunk.
    CorvaneAudioProcessor reopened;
    reopened.setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_FLOAT_EQ (reopened.apvts.getRawParameterValue ("weight")->load(), 4.5f);
    EXPECT_FLOAT_EQ (reopened.apvts.getRawParameterValue ("width")->load(), 6.0f);

    // Saved again as a preset, even with an author typed at any length, it stays readable too.
    const auto again = factory ("Bass").getChildFile ("Again.xml");
    // The author passed here is five times the long one, and saving cuts it to the same length.
    ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, again, juce::String::repeatedString (longAuthor, 5), "Again"));
    EXPECT_LT (again.getSize(), PresetManagerLumora::maxPresetFileBytes);
    EXPECT_EQ (PresetManagerLumora::findPreset (again).author, longAuthor.substring (0, ParameterTreeXml::maxTextLength));
}

TEST_F (PresetLibraryTest, SavedPresetFileFormat)
{
    set ("release", 4.0f);
    // Carried is an arbitrary property. The art flag, path and digest set here do not appear in
    // the attribute list checked below, so saving leaves them out.
    processor.apvts.state.setProperty ("Carried", "c", nullptr);
    processor.apvts.state.setProperty ("Author", "old", nullptr);
    processor.apvts.state.setProperty ("unitBaseAltActive", true, nullptr);
    processor.apvts.state.setProperty ("presetFullPath", "/somewhere.xml", nullptr);
    processor.apvts.state.setProperty ("presetFileDigest", juce::String::repeatedString ("ab", 32), nullptr);

    const auto file = PresetManagerLumora::getUserPresetsFolder().getChildFile ("Punch.xml");
    file.getParentDirectory().createDirectory();
    // XML-special characters in the name check escaping on the way out and back in.
    const juce::String name ("Kick & \"Snare\" <1>");
    ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, file, "Studio", name));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<lumoraAPVTS ")) << text;
    EXPECT_TRUE (text.endsWith ("</lumoraAPVTS>\r\n"));
    // With every CRLF removed, no LF is left, so no line ends in a bare LF.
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

    // The quoted id appears nowhere in the text, not only as a PARAM id.
    for (auto& id : ParameterIDs::excludedFromPresets())
        EXPECT_FALSE (text.contains ("\"" + id + "\"")) << id;

    EXPECT_EQ (PresetManagerLumora::findPreset (file).author, "Studio");

    // Saving over a file replaces it wholly.
    ASSERT_TRUE (file.replaceWithText (text + juce::String::repeatedString ("<!-- old -->", 500)));
    ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, file, "", "Second"));
    EXPECT_FALSE (file.loadFileAsString().contains ("old"));
    // Only the preset remains in the folder, so the save left no temporary file.
    EXPECT_EQ (namesOf (file.getParentDirectory().findChildFiles (juce::File::findFiles, false)).joinIntoString (","), "Punch.xml");
}

TEST_F (PresetLibraryTest, TheStateKeepsTheDigestOfThePresetInEffectAndTakesNoOtherText)
{
    // Loaded: the digest of the file's bytes, in lower-case hex, beside its path; a project keeps it.
    const auto file = writePreset (factory ("Bass").getChildFile ("Deep.xml"), presetText ("Author=\"Ann\"", {}));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Worked out from the same bytes the loader reads, so it can be compared with the stored
    // property.
    const auto digest = PresetManagerLumora::digestOf (bytes);
    ASSERT_TRUE (testing_support::loadPreset (processor.apvts, file));

    auto& state = processor.apvts.state;
    // As another program tells the file's BLAKE2b-256.
    const auto b2sum = testing_support::runCommand ({ "b2sum", "--length=256", file.getFullPathName() });
    ASSERT_EQ (b2sum.exitCode, 0);
    EXPECT_EQ (state.getProperty ("presetFileDigest").toString(), b2sum.output.upToFirstOccurrenceOf (" ", false, false));
    // The stored hex parses back to the digest computed from the file's bytes.
    EXPECT_EQ (PresetManagerLumora::presetFileDigest (state), digest);

    juce::MemoryBlock project;
    processor.getStateInformation (project);
    CorvaneAudioProcessor reopened;
    // The digest survives a round trip through the project state.
    reopened.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (PresetManagerLumora::presetFileDigest (reopened.apvts.state), digest);

    // Anything else a project holds there is no digest.
    const auto hex = state.getProperty ("presetFileDigest").toString();
    // Empty, a single digit, one character short, one extra, a non-hex letter, a leading space, a
    // hyphen, and the non-string types int and bool: each must give no digest.
    const juce::var hostile[] { "", "0", hex.dropLastCharacters (1), hex + "0", hex.replaceSection (7, 1, "g"),
                                hex.replaceSection (0, 1, " "), hex.replaceSection (10, 1, "-"), 42, true };

    for (const auto& value : hostile)
    {
        state.setProperty ("presetFileDigest", value, nullptr);
        EXPECT_FALSE (PresetManagerLumora::presetFileDigest (state).has_value()) << value.toString();
    }

    // A missing property also gives no digest.
    state.removeProperty ("presetFileDigest", nullptr);
    EXPECT_FALSE (PresetManagerLumora::presetFileDigest (state).has_value());
}

TEST_F (PresetLibraryTest, AFailedWriteKeepsTheOldFile)
{
    const auto file = PresetManagerLumora::getUserPresetsFolder().getChildFile ("Keep.xml");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, file, "First", "Keep"));
    const auto before = file.loadFileAsString();

    {
        // With a 64-byte limit, a save that writes more than 64 bytes fails. The scope ends before
        // the file is read back, so the check can read it.
        const ScopedFileSizeLimit limit (64);
        EXPECT_FALSE (testing_support::savePresetAsXML (processor.apvts, file, "Second", "Keep"));
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    // Exactly one file, so the failed save's partial output was removed.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary left behind";

    // A missing parent folder makes the save fail; the folders are not created.
    EXPECT_FALSE (testing_support::savePresetAsXML (processor.apvts, home.folder().getChildFile ("no/such/folder/x.xml"), "", "x"));
}

// A name the rules allow may use all of a file name's 255 bytes: the file written on the way must fit too.
TEST_F (PresetLibraryTest, NamesUpToTheFileNameLimitSaveAndLoadBack)
{
    // Three UTF-8 bytes per repeat, which the byte counts below depend on.
    const auto cjk = juce::String::fromUTF8 ("\xe9\x9f\xb3");   // three bytes in UTF-8
    // 128 ASCII letters give 132 bytes with ".xml".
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
        // release is 3.5 when saving and 1.0 before loading, so reading 3.5 back proves the file
        // restored it.
        set ("release", 3.5f);
        ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, file, "Studio", name)) << name.getNumBytesAsUTF8();
        set ("release", 1.0f);

        ASSERT_TRUE (testing_support::loadPreset (processor.apvts, file)) << name.getNumBytesAsUTF8();
        // A small tolerance allows for the difference between the saved and the restored value.
        EXPECT_NEAR (get ("release"), 3.5f, 0.01f);
        EXPECT_EQ (PresetManagerLumora::findPresetFiles (folder).contains (file), true);
        EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("presetName"), name);
    }

    // One file per name, so no save left a temporary behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), (int) std::size (names)) << "no temporary left behind";
}

TEST_F (PresetLibraryTest, ExcludedParametersAreRemovedAtAnyDepth)
{
    auto xml = juce::parseXML ("<lumoraAPVTS><PARAM id=\"threshold\"/><group><param id=\"output\"/><PARAM id=\"Output\"/></group>"
                               "<PARAM id=\"release\"/></lumoraAPVTS>");
    // Elements are removed whether the tag is written PARAM or param and at any depth, but the id
    // must match exactly, so "Output" stays.
    PresetManagerLumora::removeExcludedParameters (*xml);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<lumoraAPVTS><group><PARAM id=\"Output\"/></group><PARAM id=\"release\"/></lumoraAPVTS>");
}
