/*
 * Tests the plug-in's settings store end to end: creating it on a fresh machine, encrypted values,
 * the scramble of stored flags, setting aside files the reader refuses, and merging changes
 * between instances and processes. They also cover waiting on another process's lock and finding
 * folders when HOME is unset. The fixture's helpers all work on the one path settingsFile()
 * returns, and each test builds CorvaneAudioProcessor instances whose analytics object opens that
 * file. A processor's constructor reads the file and saves its self-test value, so each test
 * prepares the file on disk before it constructs a processor. Some cases run a named ChildRoutine
 * in a separate process, sometimes under another user id, and judge it by its exit code, its
 * output and the file it leaves.
 */
#include "ChildProcess.h"
#include "ExfatFolder.h"
#include "StandInServer.h"
#include "TestEnvironment.h"
#include "io/UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"
#include "services/PresetManagerLumora.h"

#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The tests compare the self-test value read back after every start against this text, so it
    // has to equal the plaintext the analytics self-test encrypts.
    const juce::String selfTestText ("This is a test string with special chars: !@#$%^&*() 12345");
}

// Every helper resolves the same settings path beneath the fixture's home folder, and the first
// test checks that this is the file the processor's store opens.
class SettingsStoreTest : public MessageLoopTest
{
protected:
    juce::File settingsFile() const
    {
        return home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
    }

    /** The value stored under a key, read straight from the file on disk. */
    juce::String valueOnDisk (const juce::String& key) const
    {
        // Reads the saved file rather than the store's memory, so it shows what a save really
        // wrote. An absent key reads as an empty string, which the tests of removed or refused
        // values rely on.
        return testing_support::settingOnDisk (settingsFile(), key);
    }

    void writeSettingsText (const juce::String& text) const
    {
        // The folder may not exist yet in a fresh home, so it is made before the text is written.
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    /** The refused files set aside beside the settings file. */
    juce::Array<juce::File> damagedCopies() const
    {
        // Searches only the folder itself, not its subfolders, for any name that ends in .damaged.
        return settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged");
    }

    juce::String onlyDamagedCopyText() const
    {
        const auto copies = damagedCopies();
        // When there is not exactly one copy, the returned text gives the count, for example "(0
        // copies)" or "(2 copies)", so a failing comparison shows what was found.
        return copies.size() == 1 ? copies[0].loadFileAsString() : "(" + juce::String (copies.size()) + " copies)";
    }
};

// A fresh home has no settings file, and starting a processor must create one with the self-test
// value and leave the user opted out.
TEST_F (SettingsStoreTest, FreshMachineCreatesTheFileAndPassesTheSelfTest)
{
    ASSERT_FALSE (settingsFile().exists());

    CorvaneAudioProcessor processor;
    auto* settings = processor.analytics.getSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getFile(), settingsFile());
    EXPECT_FALSE (processor.analytics.optedIn);

    // The self-test left a freshly encrypted value on disk that decrypts to its text.
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (valueOnDisk ("testEncryptedValue").isNotEmpty());
    EXPECT_EQ (processor.analytics.readEncryptedString ("testEncryptedValue"), selfTestText);
    // A second call returns the same store instead of opening another one.
    EXPECT_EQ (settings, processor.analytics.getSettings());
}

// Saving the same text twice must give two different stored values that both decrypt to it, and
// any damaged or foreign value must read as empty.
TEST_F (SettingsStoreTest, EncryptedValuesRoundTripAndRejectTampering)
{
    CorvaneAudioProcessor processor;
    auto& analytics = processor.analytics;
    auto* settings = analytics.getSettings();
    ASSERT_NE (settings, nullptr);

    const juce::String text = juce::CharPointer_UTF8 ("Grüße, 東京 — 1.0.1");
    ASSERT_TRUE (analytics.saveEncryptedString ("secret", text));
    const auto first = settings->getValue ("secret");
    ASSERT_TRUE (analytics.saveEncryptedString ("secret", text));
    const auto second = settings->getValue ("secret");

    EXPECT_NE (first, second) << "a new nonce for every write";
    EXPECT_EQ (analytics.readEncryptedString ("secret"), text);
    EXPECT_EQ (valueOnDisk ("secret"), second);

    // Layout: 24 nonce bytes, 16 authenticator bytes, then exactly the plaintext's UTF-8 length.
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, second));
    // The sample text is 25 UTF-8 bytes (ü, ß and the dash take two or three bytes each, each CJK
    // character three), so the decoded box must be 40 + 25 = 65 bytes, which is 88 Base64
    // characters.
    EXPECT_EQ (decoded.getDataSize(), 40 + text.getNumBytesAsUTF8());

    // One changed character, an invalid text, a short box, a missing key: all read as empty.
    auto tampered = second;
    // Switching the character between 'A' and 'B' always changes it. Of the 88 characters,
    // position 50 carries bits of decoded byte 37, which lies inside the 16 authenticator bytes
    // that fill bytes 24 to 39.
    tampered = tampered.substring (0, 50) + (tampered[50] == 'A' ? "B" : "A") + tampered.substring (51);
    // "short" decodes to fewer bytes than the 40 that nonce and authenticator take, and "trailing"
    // is a valid value with one extra character, so a decoder that ignored trailing text would
    // fail it.
    const std::pair<juce::String, juce::String> broken[] = {
        { "tampered", tampered }, { "notBase64", "***" }, { "short", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" },
        { "trailing", second + "!" }, { "empty", "" } };

    for (auto& [key, value] : broken)
    {
        // Each broken value is written as plain text, past the encryption, so only the read path
        // is tested.
        settings->setValue (key, value);
        EXPECT_EQ (analytics.readEncryptedString (key), "") << key;
    }

    // A key that was never written reads as empty, the same result as a refused value.
    EXPECT_EQ (analytics.readEncryptedString ("neverWritten"), "");

    // An empty plaintext is stored as an empty value.
    EXPECT_TRUE (analytics.saveEncryptedString ("secret", {}));
    // getValue returns its default only for an absent key, so an empty result with default "x"
    // shows the key is present with an empty value.
    EXPECT_EQ (settings->getValue ("secret", "x"), "");
}

// The scramble must undo itself when applied twice, change non-empty text, and move printable
// ASCII into a range that survives a save to disk and a reopen.
TEST_F (SettingsStoreTest, ScrambleIsItsOwnInverseAndKeepsTheFilePrintable)
{
    EXPECT_EQ (scrambleSettingString (""), "");
    EXPECT_EQ (scrambleSettingString (scrambleSettingString ("true")), "true");
    EXPECT_NE (scrambleSettingString ("true"), "true");

    juce::String printable;
    // Builds all 95 printable ASCII characters, 0x20 to 0x7e.
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        printable += juce::String::charToString (c);

    // Printable ASCII becomes printable Latin-1, never a control character or U+0000.
    for (auto c : scrambleSettingString (printable))
        EXPECT_TRUE (c >= 0xa0 && c <= 0xff) << (int) c;

    // Adds characters outside ASCII, one of them above U+FFFF, so the round trip also covers
    // multi-byte and supplementary characters.
    const juce::String mixed = printable + juce::String (juce::CharPointer_UTF8 ("äß€😀"));

    {
        // The processor is destroyed at the end of the block, before the file is read, and the
        // explicit save is asserted to have succeeded.
        CorvaneAudioProcessor processor;
        auto* settings = processor.analytics.getSettings();
        settings->setValue ("scrambled", scrambleSettingString (mixed));
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    // Through the file on disk and back into a new instance.
    const auto fileText = settingsFile().loadFileAsString();
    // The scrambled value holds characters from 0xa0 to 0xff, yet only printable ASCII and line
    // breaks may appear in the file, so the writer has to put those characters in an ASCII form.
    for (auto c : fileText)
        EXPECT_TRUE (c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) << (int) c;

    CorvaneAudioProcessor reopened;
    // A new instance reads the value from disk, and unscrambling it must give back every character
    // of the mixed text exactly.
    EXPECT_EQ (scrambleSettingString (reopened.analytics.getSettings()->getValue ("scrambled")), mixed);
}

TEST_F (SettingsStoreTest, MalformedUtf8ScramblesAsReplacementCharacters)
{
    // A surrogate and a value past U+10FFFF: forms that JUCE strings carry through unchanged.
    const char bytes[] = { 'a', (char) 0xed, (char) 0xa0, (char) 0x80, 'b', (char) 0xf4, (char) 0x90, (char) 0x80, (char) 0x80, 'c', 0 };
    const auto text = juce::String (juce::CharPointer_UTF8 (bytes));
    // Confirms the juce::String kept the bytes exactly as given; otherwise the scramble would
    // never see the malformed input.
    ASSERT_EQ (std::strcmp (text.toRawUTF8(), bytes), 0);

    // Scrambles with the explicit second argument 0x8a and then scrambles the result again with
    // the same argument.
    const auto back = AnalyticsLumora::scrambleString (AnalyticsLumora::scrambleString (text, 0x8a), 0x8a);
    const auto replacement = juce::String::charToString (0xfffd);

    // Each byte of a malformed sequence that no well-formed prefix covers is one replacement.
    EXPECT_EQ (back, "a" + juce::String::repeatedString (replacement, 3) + "b" + juce::String::repeatedString (replacement, 4) + "c");
}

namespace
{
    juce::MemoryBlock textBytes (const juce::String& text)
    {
        // The UTF-8 bytes of the text, without the terminating zero.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::MemoryBlock rawBytes (const std::string& bytes)
    {
        // Copies arbitrary bytes straight from std::string, never passing them through
        // juce::String.
        return { bytes.data(), bytes.size() };
    }

    /** JUCE's binary settings form: its magic, a count, then key and value strings. */
    juce::MemoryBlock binarySettings (int numKeys)
    {
        juce::MemoryOutputStream out;
        // The magic is built from four characters with makeInt and written as one int, and the key
        // count follows it.
        out.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
        out.writeInt (numKeys);
        for (int i = 0; i < numKeys; ++i)
        {
            // Keys are "k" plus the hex index, so 100000 keys run from "k0" to "k1869f";
            // writeString ends each key and value with a zero byte.
            out.writeString ("k" + juce::String::toHexString (i));
            out.writeString ("v");
        }
        return out.getMemoryBlock();
    }

    /** JUCE's compressed binary form: a key that inflates to 64 MB. */
    juce::MemoryBlock compressedSettings()
    {
        juce::MemoryOutputStream out;
        // The compressed form's magic comes first and is written uncompressed; everything after it
        // goes through gzip.
        out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
        {
            // The compressor is scoped so that it flushes and finishes its stream into out before
            // the memory block is taken.
            juce::GZIPCompressorOutputStream zipped (out, 9);
            zipped.writeInt (1);
            // 64 << 20 is 67,108,864 bytes of 'k', ended by the zero byte written next. At level 9
            // this compresses to a small file that inflates far past any settings size.
            zipped.writeRepeatedByte ('k', 64 << 20);
            zipped.writeByte (0);
            zipped.writeString ("v");
        }
        return out.getMemoryBlock();
    }
}

// Every case below must be refused. The store starts with only its self-test value, keeps exactly
// one .damaged copy holding the original bytes, and writes a small new file.
TEST_F (SettingsStoreTest, RefusedSettingsFilesAreKeptAsDamagedAndTheStoreStartsFromDefaults)
{
    // Each file is kept byte for byte beside the new one; none is read past its reader's limits.
    const auto secret = home.folder().getChildFile ("secret.dtd");
    // A separate file defines an entity. The new settings file must never contain its text, which
    // shows no external entity was loaded.
    ASSERT_TRUE (secret.replaceWithText ("<!ENTITY e \"TEXT-FROM-ANOTHER-FILE\">"));
    // 100,000 opening tags, 300,000 characters, nested with none closed.
    const auto nested = juce::String::repeatedString ("<a>", 100000);
    // A leading 0xff byte and then 100,000 groups of five bytes, 500,001 bytes in all, none of
    // them valid UTF-8 markup.
    std::string overlongNested ("\xff");
    for (int i = 0; i < 100000; ++i)
        overlongNested += "\xc0\xbc" "a" "\xc0\xbe";

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "garbage", textBytes ("\x01\x02 not xml at all <<<") },
        { "cut short", textBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"uiScale\" val=\"1.5\"/>\n  <VALUE na") },
        { "empty", {} },
        { "other root", textBytes ("<OTHER><VALUE name=\"maxOversamplingOfflineOn\" val=\"true\"/></OTHER>") },
        { "doctype of a device", textBytes ("<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>") },
        { "overlong doctype of a device", rawBytes ("\xff\xc0\xbc!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"\xc0\xbe<PROPERTIES/>") },
        { "entity from another file", textBytes ("<!DOCTYPE PROPERTIES [<!ENTITY % x SYSTEM \"" + secret.getFullPathName() + "\"> %x;]>"
                                                 "<PROPERTIES><VALUE name=\"presetLastAuthor\" val=\"&e;\"/></PROPERTIES>") },
        { "comment in the root tag", textBytes ("<PROPERTIES <!--\"-->>" + nested) },
        { "processing instruction in the root tag", textBytes ("<PROPERTIES <?x \"?>>" + nested) },
        { "overlong markup after an invalid byte", rawBytes (overlongNested) },
        { "binary with 100,000 keys", binarySettings (100000) },
        { "XML with 38,000 keys", [] { juce::MemoryOutputStream out; out << "<PROPERTIES>";
                                       for (int i = 0; i < 38000; ++i) out << "<VALUE name=\"" << juce::String::toHexString (i) << "\" val=\"\"/>";
                                       out << "</PROPERTIES>"; return out.getMemoryBlock(); }() },
        { "compressed binary", compressedSettings() },
        { "huge", [] { juce::MemoryBlock b; b.setSize (2 << 20); b.fillWith (' '); return b; }() },
    };

    for (auto& c : cases)
    {
        // Each case starts from an empty folder, so copies left by earlier cases cannot upset the
        // count of exactly one.
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        // JUCE deletes a file it is asked to fill with nothing.
        ASSERT_TRUE (c.bytes.isEmpty() ? settingsFile().create().wasOk()
                                       : settingsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;

        CorvaneAudioProcessor processor;
        auto* settings = processor.analytics.getSettings();
        ASSERT_NE (settings, nullptr) << c.name;
        // Only the self-test key may be present. Even the "cut short" and "other root" cases,
        // whose text holds values, must contribute nothing.
        EXPECT_EQ (settings->getAllProperties().getAllKeys(), juce::StringArray ("testEncryptedValue")) << c.name << ": defaults only";
        // The "other root" case names this setting as true; it must stay at its default.
        EXPECT_FALSE (processor.maxOversamplingOfflineOn) << c.name;
        EXPECT_EQ (processor.analytics.readEncryptedString ("testEncryptedValue"), selfTestText) << c.name;

        juce::MemoryBlock kept;
        ASSERT_EQ (damagedCopies().size(), 1) << c.name;
        EXPECT_TRUE (damagedCopies()[0].loadFileAsData (kept)) << c.name;
        // Comparing Base64 encodings compares every byte and gives printable output when they
        // differ.
        EXPECT_EQ (kept.toBase64Encoding(), c.bytes.toBase64Encoding()) << c.name << ": the damaged file holds the original bytes";

        // The new file holds what this store wrote and nothing read from elsewhere.
        EXPECT_LT (settingsFile().getSize(), 4096) << c.name;
        EXPECT_FALSE (settingsFile().loadFileAsString().contains ("TEXT-FROM-ANOTHER-FILE")) << c.name;
        // The saved self-test value equals the one in memory, so the self-test save reached the
        // new file.
        EXPECT_EQ (valueOnDisk ("testEncryptedValue"), settings->getValue ("testEncryptedValue")) << c.name;
    }

}

TEST_F (SettingsStoreTest, ADamagedFileBesideNamesThatAreNoUtf8IsSetAsideAndTheNamesStay)
{
    // As an unpacked archive or another system can leave them: overlong forms (JUCE makes a text
    // of each pair by writing both bytes into the room of one), a lone continuation byte. Made,
    // looked for and removed by their bytes: no juce::File names them.
    writeSettingsText ("garbage <<<");
    // The folder path is kept as std::string so that names can be joined from raw bytes.
    const auto folder = settingsFile().getParentDirectory().getFullPathName().toStdString();
    std::string overlong;
    for (int i = 0; i < 64; ++i)
        overlong += "\xC0\xAF";
    // The first name matches the *.damaged pattern and starts like a copy of the settings file,
    // but 64 two-byte pairs, 128 bytes, sit in its middle. The second begins with a lone
    // continuation byte.
    const std::string oddNames[] = { folder + "/Vantrel Cut.settings." + overlong + ".damaged", folder + "/\x80x" };

    for (const auto& path : oddNames)
        ASSERT_EQ (close (open (path.c_str(), O_CREAT | O_WRONLY, 0644)), 0);

    {
        CorvaneAudioProcessor processor;
        auto* settings = processor.analytics.getSettings();
        ASSERT_NE (settings, nullptr);
        settings->setValue ("presetLastAuthor", "Ada");
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    for (const auto& path : oddNames)
        EXPECT_EQ (unlink (path.c_str()), 0) << "left as it was";

    // The oddly named files are already gone by now, so the single copy found has to be the one
    // the store made.
    EXPECT_EQ (onlyDamagedCopyText(), "garbage <<<");
    EXPECT_EQ (valueOnDisk ("presetLastAuthor"), "Ada");
}

TEST_F (SettingsStoreTest, OnADriveWithoutLinksADamagedFileIsSetAsideAndTheSettingsKept)
{
    // exFAT has no hard links: the damaged file's copy takes its name as the writer's new files do.
    const auto makerFolder = settingsFile().getParentDirectory().getParentDirectory();
    const testing_support::ExfatFolder drive (home.folder().getChildFile ("exfat.img"), makerFolder);

    // Without a mounted exFAT image the test cannot run, so it is skipped rather than failed.
    if (! drive.isMounted())
        GTEST_SKIP() << "needs root, loop devices, exfatprogs and exfat-fuse";

    writeSettingsText ("garbage <<<");

    for (const auto* value : { "Ada", "Bob" })   // the second start reads what the first saved
    {
        CorvaneAudioProcessor processor;
        auto* settings = processor.analytics.getSettings();
        ASSERT_NE (settings, nullptr) << value;
        settings->setValue ("presetLastAuthor", value);
        EXPECT_TRUE (settings->saveIfNeeded()) << value;
    }

    // One copy after two starts shows that the second start read the file the first start saved,
    // instead of refusing it as well.
    EXPECT_EQ (onlyDamagedCopyText(), "garbage <<<");
    EXPECT_EQ (valueOnDisk ("presetLastAuthor"), "Bob");
}

// Seven refusals in a row; after each one, the copies' contents must be exactly the newest ones.
TEST_F (SettingsStoreTest, RepeatedRefusalsKeepEachCopyUpToTheNewestFive)
{
    // Each refused file in turn: none overwrites an earlier copy, and only the newest five stay.
    for (int i = 1; i <= 7; ++i)
    {
        // Each file breaks off after "<VAL", so it is refused, and its val attribute records which
        // round made it.
        writeSettingsText ("<PROPERTIES><VALUE name=\"copy\" val=\"" + juce::String (i) + "\"/><VAL");
        CorvaneAudioProcessor processor;
        ASSERT_NE (processor.analytics.getSettings(), nullptr) << i;

        std::set<juce::String> kept, newest;
        for (auto& copy : damagedCopies())
            kept.insert (copy.loadFileAsString().fromFirstOccurrenceOf ("val=\"", false, false).upToFirstOccurrenceOf ("\"", false, false));
        // With a limit of five, round 7 expects rounds 3 to 7. While i is at most the limit, jmax
        // keeps the range starting at 1.
        for (int k = juce::jmax (1, i - SettingsFile::maxDamagedCopies + 1); k <= i; ++k)
            newest.insert (juce::String (k));

        EXPECT_EQ (kept, newest) << i;
    }

    // A copy the user made under the old name is not one of ours to remove.
    EXPECT_FALSE (settingsFile().getSiblingFile ("Vantrel Cut.settings.damaged").exists());
}

// A FIFO or a folder at the settings path must never be opened, moved aside or replaced, and every
// save to it must fail.
TEST_F (SettingsStoreTest, AFileThatCannotBeReadIsLeftInPlaceAndNeverSavedOver)
{
    // Neither a pipe nor a folder is ever opened for reading, nor moved aside.
    const std::pair<const char*, std::function<void (const juce::File&)>> others[] = {
        { "pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); } },
        { "folder", [] (const juce::File& f) { f.createDirectory(); f.getChildFile ("inside").create(); } },
    };

    for (auto& [name, make] : others)
    {
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        make (settingsFile());

        {
            CorvaneAudioProcessor processor;
            auto* settings = processor.analytics.getSettings();
            ASSERT_NE (settings, nullptr) << name;
            // Nothing was read, so the setting still has the caller's default.
            EXPECT_EQ (settings->getValue ("tooltipsEnabled", "default"), "default") << name;
            settings->setValue ("tooltipsEnabled", "false");
            // The save fails instead of replacing the pipe or folder with a new file.
            EXPECT_FALSE (settings->saveIfNeeded()) << name;
            EXPECT_FALSE (settings->writeSharedValue ("slowDownLightsOn", "true")) << name;
        }

        EXPECT_TRUE (damagedCopies().isEmpty()) << name;
        EXPECT_TRUE (settingsFile().exists()) << name;
        // The path still exists and is still not a regular file.
        EXPECT_FALSE (std::filesystem::is_regular_file (settingsFile().getFullPathName().toStdString())) << name << ": still the " << name;
    }
}

// The file is damaged after the store has read it. The next save must keep the damaged text as a
// copy and write every value the store holds.
TEST_F (SettingsStoreTest, AFileDamagedWhileTheStoreIsOpenIsKeptAndTheNewOneHoldsEveryValueHeld)
{
    writeSettingsText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"presetLastAuthor\" val=\"Ada\"/>"
                       "<VALUE name=\"pluginSizeScaler\" val=\"1.6\"/><VALUE name=\"hideDriveLevelOn\" val=\"true\"/></PROPERTIES>");
    CorvaneAudioProcessor processor;
    auto* settings = processor.analytics.getSettings();
    ASSERT_NE (settings, nullptr);
    // Writes the opt-in to the store, where it is kept scrambled.
    processor.analytics.optUserIn (true);

    // Something else damages the file; then the person changes one setting.
    const std::string cut ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"uiScale\" val=\"1.5\"/>\n  <VAL");
    // The replacement text breaks off mid-tag, so the next save finds a file it refuses.
    ASSERT_TRUE (settingsFile().replaceWithData (cut.data(), cut.size()));

    settings->setValue ("tooltipsEnabled", "false");
    // The save still succeeds even though the file on disk no longer reads.
    ASSERT_TRUE (settings->saveIfNeeded());

    EXPECT_EQ (onlyDamagedCopyText().toStdString(), cut);

    const std::pair<const char*, juce::String> held[] = {
        { "presetLastAuthor", "Ada" }, { "pluginSizeScaler", "1.6" }, { "hideDriveLevelOn", "true" }, { "tooltipsEnabled", "false" },
        { "userHasOptedIn", scrambleSettingString ("true") }, { "testEncryptedValue", settings->getValue ("testEncryptedValue") } };

    for (auto& [key, value] : held)
    {
        EXPECT_EQ (valueOnDisk (key), value) << key;
        EXPECT_EQ (settings->getValue (key), value) << key << " in memory";
    }
}

namespace
{
    /** The home folder of the user nobody, with its settings folder, for a store run as that user. */
    struct NobodysHome
    {
        NobodysHome()
        {
            // When the password database has no entry for "nobody", the ids fall back to 65534.
            const auto* entry = getpwnam ("nobody");
            uid = entry != nullptr ? entry->pw_uid : 65534;
            gid = entry != nullptr ? entry->pw_gid : 65534;
            // Creates the whole chain of folders inside the temporary home.
            settingsFolder.createDirectory();

            // Changes the owner of every folder from the settings folder up to and including home,
            // then stops at home's parent, the system's temporary folder.
            for (auto folder = settingsFolder; folder != home.getParentDirectory(); folder = folder.getParentDirectory())
                EXPECT_EQ (::chown (folder.getFullPathName().toRawUTF8(), uid, gid), 0);
        }

        // Removes the whole temporary home, settings included.
        ~NobodysHome()  { home.deleteRecursively(); }

        testing_support::ChildResult run (const char* routine) const
        {
            // Runs the routine as nobody with HOME pointing at this folder and DISPLAY removed
            // from the environment.
            return testing_support::runChild (routine, { { "HOME", home.getFullPathName().toStdString() }, { "DISPLAY", std::nullopt } }, uid);
        }

        // createTempFile only picks an unused name; the folder is made by the constructor. Members
        // are initialised before the constructor body runs, so these paths are ready there.
        const juce::File home = juce::File::createTempFile ("nobody");
        const juce::File settingsFolder = home.getChildFile ("Orvik Lumora/Vantrel Cut");
        const juce::File settings = settingsFolder.getChildFile ("Vantrel Cut.settings");
        unsigned uid, gid;
    };
}

// When the store cannot be opened, getSettings returns null, encrypted saves fail, reads return
// empty, and opting in has no effect.
TEST_F (SettingsStoreTest, AStoreThatCannotBeOpenedIsNullAndCallersGoWithout)
{
    const testing_support::ScopedHomeWithoutASettingsStore withoutAStore (home.folder());

    CorvaneAudioProcessor processor;
    EXPECT_EQ (processor.analytics.getSettings(), nullptr);
    EXPECT_FALSE (processor.analytics.saveEncryptedString ("k", "v"));
    EXPECT_EQ (processor.analytics.readEncryptedString ("k"), "");
    processor.analytics.optUserIn (true);
    EXPECT_FALSE (processor.analytics.optedIn);
}

// Only the exact text "true" turns the setting on; "TRUE" and "1" both read as off.
TEST_F (SettingsStoreTest, OfflineOversamplingSettingNeedsExactlyTrue)
{
    // The bindings copy each pair from the initializer list.
    for (auto [stored, expected] : { std::pair<const char*, bool> { "true", true }, { "TRUE", false }, { "1", false } })
    {
        writeSettingsText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                                         "<VALUE name=\"maxOversamplingOfflineOn\" val=\"") + stored + "\"/></PROPERTIES>");
        CorvaneAudioProcessor processor;
        // The member is read with load(), so it is an atomic.
        EXPECT_EQ (processor.maxOversamplingOfflineOn.load(), expected) << stored;
    }
}

// An opt-in or opt-out made in one instance governs logging in every instance, and a save from
// another instance must not undo it.
TEST_F (SettingsStoreTest, AnOptOutInOneInstanceHoldsInAll)
{
    CorvaneAudioProcessor first, second;
    first.analytics.optUserIn (true);
    // The value on disk is scrambled, so it is unscrambled before the comparison.
    EXPECT_EQ (scrambleSettingString (valueOnDisk ("userHasOptedIn")), "true");

    // The second instance sees the opt-in without reloading.
    second.analytics.logEvent ("gui_window_opened", false, {});
    EXPECT_TRUE (second.analytics.optedIn);
    // Logging while opted in creates the events file.
    EXPECT_TRUE (second.analytics.getEventsFile().existsAsFile());

    first.analytics.optUserIn (false);

    // The second instance saves another setting from its own copy: the opt-out stays on disk.
    auto* settings = second.analytics.getSettings();
    settings->setValue ("tooltipsEnabled", "false");
    ASSERT_TRUE (settings->saveIfNeeded());
    // The second instance's save writes its own change without restoring the opt-in it held
    // earlier.
    EXPECT_EQ (scrambleSettingString (valueOnDisk ("userHasOptedIn")), "false");
    EXPECT_EQ (valueOnDisk ("tooltipsEnabled"), "false");

    const auto sizeBefore = second.analytics.getEventsFile().getSize();
    second.analytics.logEvent ("gui_window_closed", false, {});
    // Once opted out, a logged event adds nothing to the events file.
    EXPECT_EQ (second.analytics.getEventsFile().getSize(), sizeBefore);
    EXPECT_FALSE (second.analytics.optedIn);
}

// A save that runs on a timer, and a save made when a store is destroyed, must both keep another
// instance's newer opt-out.
TEST_F (SettingsStoreTest, AnOptOutSurvivesTheDelayedAndTheFinalSaveOfAnotherInstance)
{
    auto first = std::make_unique<CorvaneAudioProcessor>();
    CorvaneAudioProcessor second;
    // Reads the opt-in value from disk and unscrambles it.
    auto optInOnDisk = [this] { return scrambleSettingString (valueOnDisk ("userHasOptedIn")); };

    // The first instance leaves a change to JUCE's delayed save, as the editor's scale does; the
    // user opts out in the second meanwhile.
    first->analytics.optUserIn (true);
    first->analytics.getSettings()->setValue ("uiScale", "1.5");
    second.analytics.optUserIn (false);

    // Runs the message loop for up to 5000 ms until the first instance's timed save has written
    // its change.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return valueOnDisk ("uiScale") == "1.5"; }, 5000));
    EXPECT_EQ (optInOnDisk(), "false") << "the delayed save";

    // A store destroyed with a change still waiting saves it, but not the opt-in it last saw.
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantrel Cut";
    options.filenameSuffix = "settings";
    options.folderName = "Orvik Lumora/Vantrel Cut";
    // A 2000 ms delay keeps the change pending when the store is reset below.
    options.millisecondsBeforeSaving = 2000;
    auto store = SettingsFile::open (options);
    ASSERT_NE (store, nullptr);

    second.analytics.optUserIn (true);
    store->setValue ("uiScale", "2");
    second.analytics.optUserIn (false);
    // Destroying the store performs its final save of the pending change.
    store.reset();

    EXPECT_EQ (valueOnDisk ("uiScale"), "2");
    EXPECT_EQ (optInOnDisk(), "false") << "the save on destruction";
}

// While the crypto initialiser fails, encrypted reads return empty and encrypted saves write
// nothing. Values written before stay readable once it works again.
TEST_F (SettingsStoreTest, AFailedCryptoInitialisationTurnsTheEncryptedValuesOff)
{
    {
        CorvaneAudioProcessor first;
        ASSERT_TRUE (first.analytics.saveEncryptedString ("probe", "kept"));
    }

    const auto probe = valueOnDisk ("probe");
    const auto selfTest = valueOnDisk ("testEncryptedValue");

    struct FailingInitialiser
    {
        // Replaces the shared function pointer with one that always fails with -1.
        FailingInitialiser()    { AnalyticsLumora::cryptoInitialiser = [] { return -1; }; }
        ~FailingInitialiser()   { AnalyticsLumora::cryptoInitialiser = previous; }
        // The previous pointer is captured before the constructor body replaces it, and the
        // destructor restores it even when an assertion leaves the scope early.
        int (*previous)() = AnalyticsLumora::cryptoInitialiser;
    };

    {
        const FailingInitialiser failing;
        CorvaneAudioProcessor processor;
        EXPECT_EQ (processor.analytics.readEncryptedString ("probe"), "");
        EXPECT_FALSE (processor.analytics.saveEncryptedString ("probe", "replaced"));
        // Even an empty plaintext is refused, rather than being stored as an empty value.
        EXPECT_FALSE (processor.analytics.saveEncryptedString ("probe", ""));
    }

    EXPECT_EQ (valueOnDisk ("probe"), probe);
    EXPECT_EQ (valueOnDisk ("testEncryptedValue"), selfTest) << "the self-test wrote nothing";

    CorvaneAudioProcessor later;
    // With the real initialiser back in place, a new instance decrypts the value written before
    // the failure.
    EXPECT_EQ (later.analytics.readEncryptedString ("probe"), "kept");
}

// Service address and keys written into the user's file must be ignored. Values stay sealed with
// the shipped key, and no request reaches the address the file names.
TEST_F (SettingsStoreTest, ServiceAddressAndKeysComeOnlyFromTheShippedFile)
{
    {
        CorvaneAudioProcessor first;
        ASSERT_TRUE (first.analytics.saveEncryptedString ("probe", "sealed with the shipped key"));
    }

    // Anything the user's file says about the service is ignored.
    testing_support::StandInServer elsewhere;
    // Adds the redirecting values to the file the first instance saved, keeping the values already
    // in it.
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);

    const std::pair<const char*, juce::String> redirections[] = {
        { "webServiceAddress", elsewhere.baseAddress() },
        { "analyticsApiKey", "StolenAnalyticsKey" },
        { "assistantApiKey", "StolenAssistantKey" },
        { "settingsEncryptionKey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" },
    };

    for (auto& [name, value] : redirections)
    {
        auto* element = xml->createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        element->setAttribute ("val", value);
    }

    ASSERT_TRUE (xml->writeTo (settingsFile()));

    CorvaneAudioProcessor processor;
    auto& analytics = processor.analytics;
    // The store still reads the file, but the analytics key comes only from the shipped settings.
    EXPECT_EQ (analytics.getSettings()->getValue ("analyticsApiKey"), "StolenAnalyticsKey") << "the file itself is read";
    EXPECT_EQ (analytics.apiKey, analytics.shippedSettings.getValue ("analyticsApiKey"));
    // Decryption still works with the shipped key, so the key written into the file was not used.
    EXPECT_EQ (analytics.readEncryptedString ("probe"), "sealed with the shipped key");

    // Starting a measurement makes the assistant set its key and address; resetToIdle then returns
    // it to idle.
    processor.assistant.startMeasure (0, 0, 0);
    EXPECT_EQ (processor.assistant.apiKey, analytics.shippedSettings.getValue ("assistantApiKey"));
    EXPECT_FALSE (processor.assistant.serviceAddress.startsWith (elsewhere.baseAddress()));
    processor.assistant.resetToIdle();

    analytics.optUserIn (true);
    analytics.logEvent ("gui_window_opened", false, {});
    processor.updateChecker.checkForUpdates();
    analytics.sendPendingEvents();
    EXPECT_EQ (elsewhere.requests().size(), 0);
}

// A save must write a file that the store's own reader accepts. Whatever does not fit is dropped
// from memory as well, and the stored values stay as they were.
TEST_F (SettingsStoreTest, TheWriterKeepsTheReadersLimitsAndLosesNothingStored)
{
    // A file at the most values the reader takes, as a long-used machine may hold.
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
        // maxValues - 1 old values plus tooltipsEnabled fill the file to exactly the value limit.
        for (int i = 0; i < SettingsFile::maxValues - 1; ++i)
            out << "<VALUE name=\"old" << i << "\" val=\"kept\"/>";
        out << "<VALUE name=\"tooltipsEnabled\" val=\"true\"/></PROPERTIES>";
        writeSettingsText (out.toString());
    }

    // 300,000 quotes become 1,800,000 characters once written.
    const auto quoteHeavy = juce::String::repeatedString ("\"", 300000);     // each written as &quot;
    // Control character 0x01 and U+FFFE are both forbidden in XML 1.0.
    const auto forbidden = juce::String ("a") + juce::String::charToString (0x01) + "b" + juce::String::charToString (0xfffe) + "c";

    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Vantrel Cut";
        options.filenameSuffix = "settings";
        options.folderName = "Orvik Lumora/Vantrel Cut";
        // A negative delay means JUCE saves only when save or saveIfNeeded is called.
        options.millisecondsBeforeSaving = -1;
        auto store = SettingsFile::open (options);
        ASSERT_NE (store, nullptr);

        store->setValue ("aNewKey", "no room");               // one value past the count
        store->setValue ("tooltipsEnabled", "false");         // a change in place fits
        store->setValue ("old7", quoteHeavy);                 // escaping takes it past the size
        store->setValue ("old8", forbidden);                  // characters XML 1.0 forbids
        // The save reports success even though some changes were dropped.
        EXPECT_TRUE (store->save());

        // The store's memory matches what was written, so the dropped key and the too-large value
        // are not kept in memory.
        EXPECT_EQ (store->getValue ("aNewKey", "absent"), "absent") << "what was not written is not kept either";
        EXPECT_EQ (store->getValue ("old7"), "kept");
    }

    // The file is one its own reader takes, with everything stored before and the changes that fit.
    ASSERT_NE (UntrustedInput::readXmlFile (settingsFile(), SettingsFile::maxFileBytes), nullptr)
        << settingsFile().getSize() << " bytes";
    EXPECT_EQ (valueOnDisk ("tooltipsEnabled"), "false");
    EXPECT_EQ (valueOnDisk ("old7"), "kept");
    // The forbidden characters are removed and the rest is kept: "a", 0x01, "b", U+FFFE, "c"
    // becomes "abc".
    EXPECT_EQ (valueOnDisk ("old8"), "abc");
    // One of the values already in the file, which must survive the save.
    EXPECT_EQ (valueOnDisk ("old1022"), "kept");
    EXPECT_EQ (valueOnDisk ("aNewKey"), "");

    CorvaneAudioProcessor reopened;
    // Reopening the file refuses nothing, so no damaged copy appears.
    EXPECT_TRUE (damagedCopies().isEmpty());
    EXPECT_EQ (reopened.analytics.getSettings()->getValue ("old8"), "abc");
}

// Two instances that each change a different key must both find their change on disk, and neither
// may write back the other's stale value.
TEST_F (SettingsStoreTest, TwoInstancesChangingDifferentKeysBothKeepTheirChanges)
{
    CorvaneAudioProcessor first, second;

    // The first leaves its change to the delayed save; the second saves another key meanwhile.
    first.analytics.getSettings()->setValue ("pluginSizeScaler", "1.2");
    second.analytics.getSettings()->setValue ("tooltipsEnabled", "false");
    ASSERT_TRUE (second.analytics.getSettings()->saveIfNeeded());
    // The first instance saves after the second, so its save has to take in the second's change
    // rather than overwrite it.
    ASSERT_TRUE (first.analytics.getSettings()->saveIfNeeded());

    EXPECT_EQ (valueOnDisk ("pluginSizeScaler"), "1.2");
    EXPECT_EQ (valueOnDisk ("tooltipsEnabled"), "false") << "the first instance wrote its stale copy back";
    // The first instance's memory now holds the other instance's value too.
    EXPECT_EQ (first.analytics.getSettings()->getValue ("tooltipsEnabled"), "false");

    // A removal is a change too, and a re-read does not undo one still waiting.
    first.analytics.getSettings()->removeValue ("pluginSizeScaler");
    second.analytics.getSettings()->setValue ("slowDownLightsOn", "true");
    ASSERT_TRUE (second.analytics.getSettings()->saveIfNeeded());
    // Re-reading the file while the removal is still unsaved must not bring the removed key back.
    ASSERT_TRUE (first.analytics.getSettings()->reloadFromDisk());
    EXPECT_FALSE (first.analytics.getSettings()->containsKey ("pluginSizeScaler"));
    ASSERT_TRUE (first.analytics.getSettings()->saveIfNeeded());
    EXPECT_EQ (valueOnDisk ("pluginSizeScaler"), "");
    EXPECT_EQ (valueOnDisk ("slowDownLightsOn"), "true");
}

namespace
{
    // Runs in a child process. logToOutput makes its log lines appear in the output the parent
    // checks, and the exit code is 0 only when the save succeeds.
    const testing_support::ChildRoutine savesTooltipsOff ("savesTooltipsOff", []
    {
        CorvaneAudioProcessor processor;
        testing_support::logToOutput();
        auto* settings = processor.analytics.getSettings();
        if (settings == nullptr)
            return 1;

        settings->setValue ("tooltipsEnabled", "false");
        return settings->saveIfNeeded() ? 0 : 1;
    });
}

TEST_F (SettingsStoreTest, TwoProcessesChangingDifferentKeysBothKeepTheirChanges)
{
    CorvaneAudioProcessor processor;
    auto* settings = processor.analytics.getSettings();
    settings->setValue ("pluginSizeScaler", "1.2");

    // Another process of the same user (this process's home) saves its own change meanwhile.
    const auto child = testing_support::runChild ("savesTooltipsOff", {});
    ASSERT_EQ (child.exitCode, 0) << child.output;
    ASSERT_EQ (valueOnDisk ("tooltipsEnabled"), "false");

    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (valueOnDisk ("pluginSizeScaler"), "1.2");
    EXPECT_EQ (valueOnDisk ("tooltipsEnabled"), "false");
}

namespace
{
    /** Another process holding the settings lock (the folder, and the file earlier builds lock)
        until it is let go, or for eight seconds at most. */
    class LockHolder
    {
    public:
        explicit LockHolder (const juce::File& settings)
        {
            const auto folder = settings.getParentDirectory().getFullPathName().toStdString();
            const auto lockFile = settings.getFullPathName().toStdString() + ".lock";
            int ready[2];
            EXPECT_EQ (::pipe2 (ready, O_CLOEXEC), 0);
            EXPECT_EQ (::pipe2 (release, O_CLOEXEC), 0);

            if ((pid = ::fork()) == 0)
            {
                // Only calls that are safe after a fork of a threaded process.
                ::close (release[1]);
                // Locks both the folder and the .lock file beside the settings file.
                const auto folderLock = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY);
                const auto fileLock = ::open (lockFile.c_str(), O_RDWR | O_CREAT, 0600);
                const auto held = ::flock (folderLock, LOCK_EX) == 0 && ::flock (fileLock, LOCK_EX) == 0;
                // Sends "1" only when both locks were taken.
                [[maybe_unused]] const auto told = ::write (ready[1], held ? "1" : "0", 1);
                // poll returns when the parent closes its end or after 8000 ms. _exit then ends
                // the child without running cleanup inherited from the parent, and the locks go
                // with its descriptors.
                pollfd released { release[0], POLLIN, 0 };
                ::poll (&released, 1, 8000);
                ::_exit (0);
            }

            ::close (ready[1]);
            ::close (release[0]);
            char held = '0';
            // Blocks until the child has reported, so the constructor returns only after the locks
            // are held.
            EXPECT_EQ (::read (ready[0], &held, 1), 1);
            EXPECT_EQ (held, '1');
            ::close (ready[0]);
        }

        ~LockHolder()   { letGo(); }

        void letGo()
        {
            // letGo runs once; the destructor calls it again and returns straight away.
            if (release[1] < 0)
                return;

            ::close (release[1]);
            release[1] = -1;
            ::waitpid (pid, nullptr, 0);
        }

    private:
        pid_t pid = -1;
        int release[2] { -1, -1 };
    };

    /** The lines the plug-in logs while it lives. The first processor of a process installs a
        logger of its own, so this one comes after it. */
    struct CapturedLog final : juce::Logger
    {
        // Installs itself as the current logger; the previous one, captured before this body ran,
        // comes back on destruction.
        CapturedLog()   { juce::Logger::setCurrentLogger (this); }
        ~CapturedLog() override  { juce::Logger::setCurrentLogger (previous); }
        // The lock keeps a line being added and text() reading the lines from running at the same
        // time.
        void logMessage (const juce::String& line) override   { const juce::ScopedLock sl (lock); lines.add (line); }
        juce::String text() const   { const juce::ScopedLock sl (lock); return lines.joinIntoString ("\n"); }

        juce::Logger* const previous = juce::Logger::getCurrentLogger();
        juce::CriticalSection lock;
        juce::StringArray lines;
    };

    // The same folder, name and suffix the processor uses, with saves only on request.
    juce::PropertiesFile::Options storeOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Vantrel Cut";
        options.filenameSuffix = "settings";
        options.folderName = "Orvik Lumora/Vantrel Cut";
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    double millisecondsTakenBy (const std::function<void()>& action)
    {
        // Elapsed wall time in milliseconds, from JUCE's high-resolution counter.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        action();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }
}

// Another process holds the lock, and the start, a save and the final save of a store must each
// finish within the bound. Once the lock is free, the pending change must be written alongside the
// other process's change.
TEST_F (SettingsStoreTest, ALockHeldForSecondsByAnotherProcessNeverHoldsUpTheHost)
{
    // Another process (stopped in a debugger, a frozen sandbox) holds the lock, and has read the file.
    settingsFile().getParentDirectory().createDirectory();
    LockHolder otherProcess (settingsFile());

    // The start (with its self-test save), a save and a store's last save each wait a second at most.
    constexpr double bound = 2500;
    std::unique_ptr<CorvaneAudioProcessor> processor;
    EXPECT_LT (millisecondsTakenBy ([&] { processor = std::make_unique<CorvaneAudioProcessor>(); }), bound) << "the start";
    const CapturedLog log;
    auto* settings = processor->analytics.getSettings();
    ASSERT_NE (settings, nullptr);

    settings->setValue ("pluginSizeScaler", "1.2");
    // The save fails under the held lock, but it returns within the bound.
    EXPECT_LT (millisecondsTakenBy ([&] { EXPECT_FALSE (settings->saveIfNeeded()); }), bound) << "a save";
    EXPECT_EQ (settings->getValue ("pluginSizeScaler"), "1.2") << "the change stays in memory";

    auto lastStore = SettingsFile::open (storeOptions());
    ASSERT_NE (lastStore, nullptr);
    lastStore->setValue ("slowDownLightsOn", "true");
    // Destroying the store runs its final save, which also gives up within the bound and logs why.
    EXPECT_LT (millisecondsTakenBy ([&] { lastStore.reset(); }), bound) << "the last save";
    EXPECT_TRUE (log.text().contains ("another process holds the settings lock")) << log.text();

    // That process writes its own change and lets go: the pending save then keeps both.
    juce::StringPairArray otherValues;
    // Plays the other process: reads the current values, adds its own change and writes the whole
    // file.
    SettingsFile::readValues (settingsFile(), otherValues);
    otherValues.set ("tooltipsEnabled", "false");
    juce::XmlElement document ("PROPERTIES");
    for (auto& key : otherValues.getAllKeys())
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", otherValues[key]);
    }
    ASSERT_TRUE (document.writeTo (settingsFile()));
    otherProcess.letGo();

    // Waits up to 10,000 ms of message loop for the retried save to write the change.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return valueOnDisk ("pluginSizeScaler") == "1.2"; }, 10000));
    EXPECT_EQ (valueOnDisk ("tooltipsEnabled"), "false");
    // The store's memory picked up the other process's value when it merged the file.
    EXPECT_EQ (settings->getValue ("tooltipsEnabled"), "false");
}

TEST_F (SettingsStoreTest, AValueChosenAgainIsWrittenOverAnotherInstancesChoice)
{
    CorvaneAudioProcessor first, second;
    auto* a = first.analytics.getSettings();
    auto* b = second.analytics.getSettings();

    a->setValue ("presetLastAuthor", "Ada");
    ASSERT_TRUE (a->saveIfNeeded());
    b->setValue ("presetLastAuthor", "Bob");
    ASSERT_TRUE (b->saveIfNeeded());
    // The first store still holds "Ada" in memory, so setting it again is no difference from its
    // own point of view; the save must still write it over "Bob".
    a->setValue ("presetLastAuthor", "Ada");
    ASSERT_TRUE (a->saveIfNeeded());

    EXPECT_EQ (valueOnDisk ("presetLastAuthor"), "Ada");
}

//==============================================================================
namespace
{
    // A user id with no password entry; the test asserts that before using it.
    constexpr unsigned noPasswordEntryUser = 54321;

    /** Prints the folders the plug-in would write to, then tries to save a change. */
    const testing_support::ChildRoutine printsItsFolders ("printsItsFolders", []
    {
        CorvaneAudioProcessor processor;
        auto* settings = processor.analytics.getSettings();
        if (settings == nullptr)
            return 1;

        // Prints each path, which is empty when the folder could not be found, and then whether
        // the save succeeded.
        std::printf ("settings=%s\nevents=%s\npresets=%s\n", settings->getFile().getFullPathName().toRawUTF8(),
                     processor.analytics.getEventsFile().getFullPathName().toRawUTF8(),
                     PresetManagerLumora::getUserPresetsFolder().getFullPathName().toRawUTF8());
        settings->setValue ("tooltipsEnabled", "false");
        std::printf ("saved=%d\n", settings->saveIfNeeded() ? 1 : 0);
        // Flushed so the parent sees the whole output even if the child ends abruptly.
        std::fflush (stdout);
        return 0;
    });

    const testing_support::ChildRoutine savesOverAFileItCannotRead ("savesOverAFileItCannotRead", []
    {
        CorvaneAudioProcessor processor;
        auto* settings = processor.analytics.getSettings();
        // Fails if there is no store, or if it read a value from the file it was not allowed to
        // read.
        if (settings == nullptr || settings->getValue ("tooltipsEnabled", "default") != "default")
            return 1;

        settings->setValue ("tooltipsEnabled", "false");
        // The exit code is inverted: 0 only when the save fails.
        return settings->saveIfNeeded() ? 1 : 0;
    });
}

// Without HOME, a user's files go under the home in the password database; a user with neither
// gets no paths and no save.
TEST_F (SettingsStoreTest, WithoutHomeTheFoldersComeFromThePasswordDatabaseOrThereAreNone)
{
    const auto* nobody = getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr);
    ASSERT_EQ (getpwuid (noPasswordEntryUser), nullptr);
    const juce::String nobodyHome (nobody->pw_dir);

    // An empty HOME: the password database's home folder, for every file of the plug-in.
    for (const auto& homeVariable : { std::optional<std::string> (""), std::optional<std::string>() })
    {
        const auto run = testing_support::runChild ("printsItsFolders", { { "HOME", homeVariable }, { "DISPLAY", std::nullopt } }, nobody->pw_uid);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_NE (run.output.find ("settings=" + nobodyHome.toStdString() + "/Orvik Lumora/Vantrel Cut/Vantrel Cut.settings\n"), std::string::npos) << run.output;
        EXPECT_NE (run.output.find ("events=" + nobodyHome.toStdString() + "/Orvik Lumora/Vantrel Cut/analytics.txt\n"), std::string::npos) << run.output;
        EXPECT_NE (run.output.find ("presets=" + nobodyHome.toStdString() + "/Documents/[Orvik] Lumora/Presets/Vantrel Cut/User\n"), std::string::npos) << run.output;
    }

    // No home at all: nothing is saved, anywhere, and the log says why.
    const auto run = testing_support::runChild ("printsItsFolders", { { "HOME", std::nullopt }, { "DISPLAY", std::nullopt } }, noPasswordEntryUser);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The uid without a password entry gets three empty paths and a failed save.
    EXPECT_NE (run.output.find ("settings=\nevents=\npresets=\nsaved=0\n"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("no home folder"), std::string::npos) << run.output;
}

// A lock file owned by root must not stop nobody's save. A settings folder owned by root makes the
// save fail, and the log says why.
TEST_F (SettingsStoreTest, ALockFileAnotherUserLeftNeverStopsASaveAndAFailedSaveSaysWhy)
{
    struct Case { const char* name; std::function<void (const NobodysHome&)> leave; int exitCode; const char* logged; };
    const Case cases[] = {
        // A run as root (a host started under sudo) left its lock file, readable by root alone.
        { "root's lock file", [] (const NobodysHome& nobody) {
              // Created by this process with mode 0600, so nobody cannot open it.
              const auto fd = ::open ((nobody.settings.getFullPathName() + ".lock").toRawUTF8(), O_RDWR | O_CREAT, 0600);
              EXPECT_GE (fd, 0);
              ::close (fd); }, 0, nullptr },
        { "root's folder", [] (const NobodysHome& nobody) {
              // With the folder owned by root, nobody cannot write in it.
              EXPECT_EQ (::chown (nobody.settingsFolder.getFullPathName().toRawUTF8(), 0, 0), 0); }, 1, "not writable" },
    };

    for (auto& c : cases)
    {
        const NobodysHome nobody;
        c.leave (nobody);

        const auto run = nobody.run ("savesTooltipsOff");
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        // The value is on disk only when the child reported success.
        EXPECT_EQ (testing_support::settingOnDisk (nobody.settings, "tooltipsEnabled"), c.exitCode == 0 ? "false" : "") << c.name;
        // The failure line appears exactly in the case that expects a log message.
        EXPECT_EQ (run.output.find ("settings file is not saved") != std::string::npos, c.logged != nullptr) << c.name << "\n" << run.output;
        if (c.logged != nullptr)
            EXPECT_NE (run.output.find (c.logged), std::string::npos) << c.name << "\n" << run.output;
    }
}

// A file that another user can find but not read must stay byte for byte as it was, with no
// damaged copy and no overwrite.
TEST_F (SettingsStoreTest, ASettingsFileWithoutReadPermissionIsLeftAsItIs)
{
    writeSettingsText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"tooltipsEnabled\" val=\"true\"/></PROPERTIES>");
    const auto before = settingsFile().loadFileAsString();

    // Another user may write the folder but not read the file (root reads every file).
    for (auto folder = settingsFile().getParentDirectory(); folder != home.folder().getParentDirectory(); folder = folder.getParentDirectory())
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    // The file itself gets no permissions at all, so the child cannot read it.
    ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0000), 0);

    const auto* nobody = getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr);
    // Runs as nobody with this process's HOME, so the child reaches the same file.
    const auto run = testing_support::runChild ("savesOverAFileItCannotRead", { { "DISPLAY", std::nullopt } }, nobody->pw_uid);
    // Exit 0 means the child read nothing and its save failed.
    EXPECT_EQ (run.exitCode, 0) << run.output;

    EXPECT_TRUE (damagedCopies().isEmpty());
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}
