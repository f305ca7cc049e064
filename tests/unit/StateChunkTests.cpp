/*
 * Tests how CorvaneAudioProcessor saves and restores its state chunk. The chunk is a magic number
 * and a little-endian text length, then UTF-8 XML under a lumoraAPVTS root, then a zero byte.
 * Helpers build chunks from text or raw bytes and read plain parameter values back. The tests
 * cover the exact layout and round trips, malformed chunks that must change nothing, per-element
 * PARAM validation, root attributes, the unit art decoded on restore, caps on saved texts, and
 * reads bounded by the header length and first zero.
 */
#include "ProcessorTestHost.h"
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"
#include "processor/UnitColourState.h"
#include "io/UntrustedInput.h"
#include "editor/CorvaneAudioProcessorEditor.h"

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    // Saves the processor's current state through its own getStateInformation.
    juce::MemoryBlock chunkOf (CorvaneAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Builds a chunk in the tested layout: magic, byte count of the UTF-8 text, the text, then a
    // zero byte that the count leaves out. MemoryOutputStream writes ints little-endian, so the
    // default magic appears as bytes 0x56 0x43 0x32 0x21. Passing another magic builds a header
    // that must be refused.
    juce::MemoryBlock chunkFromText (const juce::String& xml, juce::uint32 magic = 0x21324356)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out << xml;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Same layout as chunkFromText, but the bytes are copied unchanged, so sequences that are not
    // valid UTF-8 reach the reader as they are.
    juce::MemoryBlock chunkFromBytes (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    void restore (CorvaneAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        // Hands over the block at its full size, as a host would.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void restore (CorvaneAudioProcessor& processor, const juce::String& xml)
    {
        restore (processor, chunkFromText (xml));
    }

    float valueOf (CorvaneAudioProcessor& processor, const char* id)
    {
        // getRawParameterValue holds the plain value, in the same units setValue takes.
        return processor.apvts.getRawParameterValue (id)->load();
    }

    void setValue (CorvaneAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // The parameter stores values in the 0 to 1 range, so the plain value is converted first
        // and the host notified.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::String chunkText (const juce::String& rootAttributes, const juce::String& params)
    {
        // Puts params under a lumoraAPVTS root behind the same declaration and single space that a
        // saved chunk begins with; both arguments go in as they stand.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <lumoraAPVTS " + rootAttributes + ">" + params + "</lumoraAPVTS>";
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& chunk)
    {
        // Skips the 8 header bytes and leaves out the trailing zero, so 9 bytes of the block are
        // not text.
        return juce::parseXML (juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 9));
    }
}

class StateChunkTest : public MessageLoopTest
{
protected:
    CorvaneAudioProcessor processor;

    int eventLines()
    {
        auto file = processor.analytics.getEventsFile();
        // Trims the file and counts its lines, or returns 0 if the file does not exist, so tests
        // can compare counts before and after a restore.
        return file.existsAsFile() ? juce::StringArray::fromLines (file.loadFileAsString().trim()).size() : 0;
    }
};

TEST_F (StateChunkTest, ChunkHasTheExactByteLayout)
{
    // Set to true so the attribute check below sees 1 rather than the default.
    processor.maxOversamplingOfflineOn = true;
    const auto block = chunkOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field equals the block size less 9: the 8 header bytes and the trailing zero are
    // not counted.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <lumoraAPVTS ")) << text;
    // Neither carriage return nor line feed appears, so the XML is written on one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "1.0.1");
    EXPECT_EQ (xml->getStringAttribute ("pluginVersionCode"), "65537");
    EXPECT_EQ (xml->getStringAttribute ("maxOversamplingOfflineOn"), "1");
    // One child per parameter; the id comparison in a later test shows they are exactly
    // ParameterIDs::all.
    EXPECT_EQ (xml->getNumChildElements(), 20);
}

TEST_F (StateChunkTest, RoundTripRestoresEveryValueAndProperty)
{
    setValue (processor, "threshold", 6.5f);
    setValue (processor, "modeChoice", 4.0f);
    setValue (processor, "release", 7.25f);
    setValue (processor, "output", -1.5f);
    processor.apvts.state.setProperty ("presetName", "Punch", nullptr);
    processor.apvts.state.setProperty ("Author", "Studio & Co", nullptr);
    processor.maxOversamplingOfflineOn = true;
    const auto saved = chunkOf (processor);

    CorvaneAudioProcessor other;
    restore (other, saved);

    // Every id is compared, not only the four set above, so untouched values must survive the
    // round trip too.
    for (auto* id : ParameterIDs::all)
        EXPECT_FLOAT_EQ (valueOf (other, id), valueOf (processor, id)) << id;

    EXPECT_EQ (other.apvts.state.getProperty ("presetName").toString(), "Punch");
    EXPECT_EQ (other.apvts.state.getProperty ("Author").toString(), "Studio & Co");
    EXPECT_TRUE (other.maxOversamplingOfflineOn);
    EXPECT_TRUE (other.stateRestored);
    EXPECT_EQ (other.apvts.state.getType().toString(), "lumoraAPVTS");

    // The restored tree carries the version attributes; the next chunk is the same.
    EXPECT_EQ (other.apvts.state.getProperty ("pluginVersion").toString(), "1.0.1");
    // Byte equality of the next save shows that restore keeps attribute order, values and version
    // attributes exactly.
    EXPECT_EQ (chunkOf (other), saved);
}

TEST_F (StateChunkTest, UnacceptableChunksChangeNothing)
{
    // Analytics is opted in so that an accepted restore writes an event line, and a refused one
    // would show in the line count.
    processor.analytics.optUserIn (true);
    setValue (processor, "release", 3.0f);
    processor.apvts.state.setProperty ("presetName", "Kept", nullptr);

    const auto good = chunkOf (processor);
    const auto goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);
    const auto foreign = chunkText ("maxOversamplingOfflineOn=\"1\"", "<PARAM id=\"release\" value=\"9\"/>");

    // Each broken block comes from the good chunk: its header alone, its first half, a length
    // field of 0 or of -5 as unsigned, and a zero-padded copy one byte over the size limit.
    juce::MemoryBlock eightBytes (good.getData(), 8);
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    auto zeroLength = good;
    auto negativeLength = good;
    // Element 1 of the uint32 view is the length field at bytes 4 to 7.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    // -5 as uint32 is a huge length; swapIfBigEndian stores it in the little-endian order the
    // format uses.
    static_cast<juce::uint32*> (negativeLength.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) -5);
    juce::MemoryBlock oversized (good);
    // setSize with true zero-fills the added bytes, so only the size makes this block
    // unacceptable.
    oversized.setSize ((size_t) CorvaneAudioProcessor::maxStateChunkBytes + 1, true);

    // The other-root case differs from an accepted chunk only in its root tag. The DOCTYPE and
    // entity cases carry content that would otherwise pass, so their refusal comes from the
    // declarations alone.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "eight bytes", eightBytes },
        { "reversed magic", chunkFromText (goodText, 0x56433221) },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "truncated", truncated },
        { "other root", chunkFromText (foreign.replace ("lumoraAPVTS", "otherTree")) },
        { "doctype", chunkFromText ("<?xml version=\"1.0\"?><!DOCTYPE lumoraAPVTS SYSTEM \"/dev/zero\">"
                                    "<lumoraAPVTS><PARAM id=\"release\" value=\"9\"/></lumoraAPVTS>") },
        { "entities", chunkFromText ("<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]><lumoraAPVTS presetName=\"&a;\"/>") },
        { "not xml", chunkFromText ("hello") },
        { "oversized", oversized },
        { "nesting behind a comment in the root tag", chunkFromText ("<lumoraAPVTS <!--\"-->>" + juce::String::repeatedString ("<a>", 100000)) },
        { "nesting behind a processing instruction", chunkFromText ("<lumoraAPVTS <?x \"?>>" + juce::String::repeatedString ("<a>", 100000)) },
        { "overlong markup", chunkFromBytes ("\xc0\xbclumoraAPVTS\xc0\xbe\xc0\xbcPARAM id=\"release\" value=\"9\"/\xc0\xbe") },
    };

    const auto linesBefore = eventLines();

    // After each refused block the earlier state must hold: release 3, preset name Kept, the
    // offline flag still at its default false, and stateRestored false.
    for (auto& [name, block] : cases)
    {
        restore (processor, block);
        EXPECT_FLOAT_EQ (valueOf (processor, "release"), 3.0f) << name;
        EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(), "Kept") << name;
        EXPECT_FALSE (processor.maxOversamplingOfflineOn) << name;
        EXPECT_FALSE (processor.stateRestored) << name;
    }

    EXPECT_EQ (eventLines(), linesBefore) << "no event for a refused chunk";

    // The same chunk under its own root, in other letters, is accepted and keeps the tree's type.
    restore (processor, chunkFromText (foreign.replace ("lumoraAPVTS", "LUMORAapvts")));
    EXPECT_FLOAT_EQ (valueOf (processor, "release"), 9.0f);
    EXPECT_TRUE (processor.maxOversamplingOfflineOn);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "lumoraAPVTS");
    // Exactly one event line is added for the one accepted chunk.
    EXPECT_EQ (eventLines(), linesBefore + 1);

    // The last line of the events file is parsed as JSON; its parameters object carries the
    // restored release.
    const auto event = juce::JSON::parse (juce::StringArray::fromLines (processor.analytics.getEventsFile().loadFileAsString().trim())
                                              .strings.getLast());
    EXPECT_EQ (event["event"].toString(), "parameter_snapshot_project_open");
    EXPECT_DOUBLE_EQ ((double) event["parameters"]["release"], 9.0);
}

TEST_F (StateChunkTest, ParamElementsAreMatchedByIdAndNonFiniteValuesDropped)
{
    setValue (processor, "release", 4.0f);
    setValue (processor, "threshold", 5.0f);
    setValue (processor, "width", 6.0f);
    setValue (processor, "softSat", 7.0f);
    setValue (processor, "output", -2.0f);
    setValue (processor, "balance", 3.0f);
    setValue (processor, "weight", 2.0f);

    // Only width has a finite value. The others give NaN, infinities, an exponent beyond any
    // double, or no value attribute at all.
    restore (processor, chunkText ("", "<PARAM id=\"width\" value=\"1.5\"/>"
                                       "<PARAM id=\"release\" value=\"nan\"/>"
                                       "<PARAM id=\"threshold\" value=\"inf\"/>"
                                       "<PARAM id=\"output\" value=\"-1e999\"/>"
                                       "<PARAM id=\"weight\" value=\"3e4294967296\"/>"
                                       "<PARAM id=\"softSat\"/>"));

    EXPECT_FLOAT_EQ (valueOf (processor, "width"), 1.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "release"), 4.0f) << "NaN dropped";
    EXPECT_FLOAT_EQ (valueOf (processor, "threshold"), 5.0f) << "infinity dropped";
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), -2.0f) << "minus infinity dropped";
    EXPECT_FLOAT_EQ (valueOf (processor, "weight"), 2.0f) << "an exponent beyond any double dropped";
    EXPECT_FLOAT_EQ (valueOf (processor, "balance"), 3.0f) << "no element: value kept";
    // An element without a value sets the default, 0 for softSat, while an element with an
    // unusable value leaves the old value.
    EXPECT_FLOAT_EQ (valueOf (processor, "softSat"), 0.0f) << "no value: default";

    // Whatever was dropped, no parameter is left non-finite.
    for (auto* id : ParameterIDs::all)
        EXPECT_TRUE (std::isfinite (valueOf (processor, id))) << id;
}

TEST_F (StateChunkTest, OnlyParamElementsReachTheParameters)
{
    setValue (processor, "balance", 3.0f);
    setValue (processor, "release", 4.0f);
    setValue (processor, "weight", 2.0f);

    // JUCE applies any child carrying an "id": foreign tags, other letter cases and values out of
    // range must not get through.
    restore (processor, chunkText ("", "<PARAM id=\"softSat\" value=\"5\"/><Q id=\"softSat\" value=\"nan\"/>"
                                       "<Q id=\"balance\" value=\"nan\"/>"
                                       "<param id=\"release\" value=\"inf\"/>"
                                       "<PARAM id=\"width\" value=\"1e6\"/>"
                                       "<PARAM id=\"weight\" value=\"1e39\"/>"
                                       "<PARAM id=\"output\" value=\"-400\"/>"));

    EXPECT_FLOAT_EQ (valueOf (processor, "softSat"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "balance"), 3.0f) << "foreign tag dropped";
    // A lower-case param tag does not slip past the checks: its infinite value is dropped and
    // release keeps 4.
    EXPECT_FLOAT_EQ (valueOf (processor, "release"), 4.0f) << "lower-case param is still validated";
    // Width 1e6 is clamped to its range top, 10.
    EXPECT_FLOAT_EQ (valueOf (processor, "width"), 10.0f) << "clamped";
    // 1e39 fits a double but not a float, so it is dropped like infinity and weight keeps 2.
    EXPECT_FLOAT_EQ (valueOf (processor, "weight"), 2.0f) << "infinite as a float";
    // Output -400 becomes the range start, read from the parameter itself rather than written as a
    // number.
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), processor.apvts.getParameterRange ("output").start);

    // JUCE's getXmlFromBinary must accept the saved chunk; the save is parsed twice here, once for
    // the data and once for the size.
    auto saved = processor.getXmlFromBinary (chunkOf (processor).getData(), (int) chunkOf (processor).getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("Q"), nullptr) << "the foreign child is not written again";

    for (auto* child : saved->getChildIterator())
        EXPECT_TRUE (child->getTagName() == "PARAM" && std::isfinite (child->getDoubleAttribute ("value")))
            << child->toString();

    // The audio stays finite and audible.
    ProcessorTestHost host (processor);
    host.prepareAndResume (48000.0, 512);
    // Noise is rendered in blocks of 512; the tail taken from sample 24000 on is where the level
    // is checked.
    const auto output = host.render (testing_support::noise (2, 48000, 0.5f), 512);
    const auto tail = testing_support::section (output, 24000, 24000);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

        // An RMS above 0.01 in the tail shows the restored settings did not silence the output.
        EXPECT_GT (tail.getRMSLevel (ch, 0, tail.getNumSamples()), 0.01f) << ch;
    }
}

TEST_F (StateChunkTest, OfflineOversamplingFlagIsReadFromItsFirstCharacter)
{
    // Only the first non-space character decides: 1, t or y in either case give true, and anything
    // else, including an empty string and 2, gives false.
    const std::pair<const char*, bool> cases[] = {
        { "1", true }, { "true", true }, { "Yes", true }, { "  y", true }, { "T", true },
        { "0", false }, { "false", false }, { "no", false }, { "", false }, { "2", false },
    };

    for (auto& [text, expected] : cases)
    {
        // The flag starts opposite to the expected result, so a restore that left it alone would
        // fail.
        processor.maxOversamplingOfflineOn = ! expected;
        restore (processor, chunkText (juce::String ("maxOversamplingOfflineOn=\"") + text + "\"", {}));
        EXPECT_EQ (processor.maxOversamplingOfflineOn.load(), expected) << "'" << text << "'";
    }

    for (bool before : { false, true })
    {
        processor.maxOversamplingOfflineOn = before;
        // Empty root attributes mean no flag attribute at all, which must leave the flag as it
        // was.
        restore (processor, chunkText ({}, {}));
        EXPECT_EQ (processor.maxOversamplingOfflineOn.load(), before) << "absent attribute keeps the flag";
    }
}

TEST_F (StateChunkTest, EarlyBetaAndForeignAttributesNeverEnterTheTree)
{
    // Unknown root attributes are not copied into the tree. pluginVersion is copied as it stands,
    // but the next save writes the current 1.0.1.
    restore (processor, chunkText ("earlyBetaVersion=\"1\" pluginVersion=\"0.9\" Custom=\"x\"", {}));
    EXPECT_FALSE (processor.apvts.state.hasProperty ("earlyBetaVersion"));
    EXPECT_FALSE (processor.apvts.state.hasProperty ("Custom"));
    EXPECT_EQ (processor.apvts.state.getProperty ("pluginVersion").toString(), "0.9");

    // fromUTF8 without a length reads up to the trailing zero after the text.
    auto next = juce::parseXML (juce::String::fromUTF8 ((const char*) chunkOf (processor).getData() + 8));
    ASSERT_NE (next, nullptr);
    EXPECT_FALSE (next->hasAttribute ("earlyBetaVersion"));
    EXPECT_EQ (next->getStringAttribute ("pluginVersion"), "1.0.1");
    EXPECT_FALSE (next->hasAttribute ("Custom"));
}

TEST_F (StateChunkTest, RestoreChoosesTheUnitArtToDecode)
{
    auto& images = *processor.sharedGuiImages;
    // unitSetDecoded marks which of the two unit image sets has been decoded; a cache left from an
    // earlier test would make these checks meaningless.
    ASSERT_FALSE (images.unitSetDecoded[0] || images.unitSetDecoded[1]) << "needs a fresh image cache";

    // No property: the settings default decides, "1" counts.
    auto* settings = processor.analytics.getSettings();
    // The setting is stored as text, here 1, which counts as on.
    settings->setValue ("defaultUnitBaseAltOn", "1");
    restore (processor, chunkText ({}, {}));
    EXPECT_TRUE (images.unitSetDecoded[1]);
    EXPECT_FALSE (images.unitSetDecoded[0]);

    // The property wins over the settings.
    restore (processor, chunkText ("unitBaseAltActive=\"0\"", {}));
    EXPECT_TRUE (images.unitSetDecoded[0]);
}

/** A restore prepares the art of the colour the editor then shows, however the stored word is
    written: one reading for both, exact as every settings value. */
TEST (UnitArtSwitch, RestoreAndEditorReadTheColourAlike)
{
    struct Case { const char* rootAttributes; const char* setting; bool alternative; };
    // The cases pin down the readings. The setting is on only when it reads exactly true or 1. An
    // attribute, when present, replaces the setting: true or 2 selects the alternative, while TRUE
    // or 0 does not.
    const Case cases[] {
        { "", "true", true }, { "", "1", true }, { "", "True", false }, { "", "TRUE", false }, { "", "yes", false },
        { "unitBaseAltActive=\"true\"", "0", true }, { "unitBaseAltActive=\"TRUE\"", "1", false },
        { "unitBaseAltActive=\"2\"", "", true }, { "unitBaseAltActive=\"0\"", "true", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rootAttributes) + " / " + c.setting);
        // Each case builds its own processor; the earlier case's processor is gone, so the shared
        // cache it held starts fresh.
        testing_support::ScopedTemporaryHome home;
        CorvaneAudioProcessor processor;
        auto& images = *processor.sharedGuiImages;
        ASSERT_FALSE (images.unitSetDecoded[0] || images.unitSetDecoded[1]) << "needs a fresh image cache";

        processor.analytics.getSettings()->setValue ("defaultUnitBaseAltOn", c.setting);
        restore (processor, chunkText (c.rootAttributes, {}));
        EXPECT_EQ (images.unitSetDecoded[1], c.alternative);
        EXPECT_EQ (images.unitSetDecoded[0], ! c.alternative);
        // readUnitBaseAltActive is the reading that restore and editor share, so it must agree
        // with the set restore decoded.
        EXPECT_EQ (readUnitBaseAltActive (processor.apvts.state, processor.analytics.getSettings()), c.alternative);

        // The editor opens on the colour that was prepared, and nothing else is decoded.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_EQ (static_cast<CorvaneAudioProcessorEditor&> (*editor).getPanel().isUnitBaseAltActive(), c.alternative);
        // Opening the editor must not decode the other set.
        EXPECT_FALSE (images.unitSetDecoded[c.alternative ? 0 : 1]);
    }
}

TEST_F (StateChunkTest, AStoredProjectSavesByteForByteAsItCame)
{
    // A project as this version has always saved it: every value and property comes back, and the
    // next save is the very same chunk.
    const auto stored = chunkFromText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <lumoraAPVTS presetName=\"Warm &amp; Wide\" "
        "presetFullPath=\"/home/me/Presets/Warm &amp; Wide.xml\" Author=\"Ann &quot;A&quot; &lt;3\" unitBaseAltActive=\"1\" "
        "PresetName=\"Warm &amp; Wide\" pluginVersion=\"1.0.1\" pluginVersionCode=\"65537\" maxOversamplingOfflineOn=\"1\">"
        "<PARAM id=\"threshold\" value=\"6.5\"/><PARAM id=\"release\" value=\"7.25\"/><PARAM id=\"modeChoice\" value=\"4.0\"/>"
        "<PARAM id=\"balance\" value=\"3.0\"/><PARAM id=\"balanceBypassed\" value=\"1.0\"/><PARAM id=\"softSat\" value=\"2.5\"/>"
        "<PARAM id=\"softSatBypassed\" value=\"0.0\"/><PARAM id=\"softSatMode\" value=\"2.0\"/><PARAM id=\"weight\" value=\"1.1\"/>"
        "<PARAM id=\"weightBypassed\" value=\"0.0\"/><PARAM id=\"width\" value=\"4.0\"/><PARAM id=\"widthBypassed\" value=\"1.0\"/>"
        "<PARAM id=\"output\" value=\"-1.5\"/><PARAM id=\"globalBypassed\" value=\"0.0\"/><PARAM id=\"stereoLink\" value=\"42.0\"/>"
        "<PARAM id=\"truePeakAware\" value=\"1.0\"/><PARAM id=\"matchGainButton\" value=\"0.0\"/><PARAM id=\"ditherMode\" value=\"3.0\"/>"
        "<PARAM id=\"oversampling\" value=\"3.0\"/><PARAM id=\"oneToOneButton\" value=\"0.0\"/></lumoraAPVTS>");

    restore (processor, stored);
    EXPECT_FLOAT_EQ (valueOf (processor, "threshold"), 6.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), -1.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "oversampling"), 3.0f);
    EXPECT_EQ (processor.apvts.state.getProperty ("Author").toString(), "Ann \"A\" <3");
    // Byte equality means the save reproduces the stored attribute order, value spellings such as
    // 4.0, and escapes.
    EXPECT_EQ (chunkOf (processor), stored);
}

TEST_F (StateChunkTest, AHostileChunkSavesOnlyWhatThePluginKnows)
{
    setValue (processor, "release", 4.0f);
    setValue (processor, "balance", 3.0f);
    setValue (processor, "width", 6.0f);

    // As many root attributes as the reader takes, children the plug-in never writes, repeated and
    // unknown ids, values that are no number.
    juce::MemoryOutputStream attributes, params;
    // presetName comes first, and the loop adds maxXmlAttributes - 1 more, so the root has exactly
    // the limit.
    attributes << "presetName=\"Kept\" ";
    // Each name is four letters, the base-26 digits of i with the lowest first, and an empty
    // value. For example, i 27 gives bbaa.
    for (int i = 0; i < UntrustedInput::maxXmlAttributes - 1; ++i)
        for (int digit = 0, rest = i; digit < 4; ++digit, rest /= 26)
            attributes << (char) ('a' + rest % 26) << (digit == 3 ? "=\"\" " : "");

    // This first output element has an extra attribute and a nested child, yet it sets output to
    // -6; the nested width element is not applied.
    params << "<PARAM id=\"output\" value=\"-6\" extra=\"1\"><Inner id=\"width\" value=\"1\"/></PARAM>";
    // 5000 later duplicates of output with other values are ignored.
    for (int i = 0; i < 5000; ++i)
        params << "<PARAM id=\"output\" value=\"-" << (i % 10) << "\"/>";

    // An unknown id, a missing id, childless and Q tags, and values that are not plain decimal
    // numbers: format specifiers, hex and an empty string.
    params << "<PARAM id=\"nosuch\" value=\"1\"/><PARAM value=\"2\"/><Foo/><Q id=\"softSat\" value=\"5\"/>"
              "<PARAM id=\"release\" value=\"%n%s%x\"/><PARAM id=\"balance\" value=\"0x7f\"/><PARAM id=\"width\" value=\"\"/>"
              "<PARAM id=\"weight\" value=\"2.5\" foreign=\"x\"/>";

    const auto hostile = chunkFromText (chunkText (attributes.toString(), params.toString()));
    // The chunk stays under the size limit, so any refusal can only come from its content.
    ASSERT_LT (hostile.getSize(), (size_t) CorvaneAudioProcessor::maxStateChunkBytes);
    restore (processor, hostile);

    EXPECT_FLOAT_EQ (valueOf (processor, "output"), -6.0f) << "the first usable element counts";
    EXPECT_FLOAT_EQ (valueOf (processor, "weight"), 2.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "release"), 4.0f) << "no number: kept";
    EXPECT_FLOAT_EQ (valueOf (processor, "balance"), 3.0f) << "no number: kept";
    EXPECT_FLOAT_EQ (valueOf (processor, "width"), 6.0f) << "no number: kept";
    EXPECT_FLOAT_EQ (valueOf (processor, "softSat"), 0.0f);

    const auto saved = xmlOf (chunkOf (processor));
    ASSERT_NE (saved, nullptr);

    const juce::StringArray known { "presetName", "pluginVersion", "pluginVersionCode", "maxOversamplingOfflineOn" };
    // The save writes only the four root attributes named here; every generated name is gone.
    ASSERT_EQ (saved->getNumAttributes(), known.size());
    for (int i = 0; i < saved->getNumAttributes(); ++i)
        EXPECT_TRUE (known.contains (saved->getAttributeName (i))) << saved->getAttributeName (i);

    EXPECT_EQ (saved->getStringAttribute ("presetName"), "Kept");

    juce::StringArray ids;
    for (auto* child : saved->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        // Each saved PARAM has exactly id and value and no children, so the extra attributes and
        // the nested element are not written back.
        EXPECT_EQ (child->getNumAttributes(), 2) << child->toString();
        EXPECT_EQ (child->getNumChildElements(), 0) << child->toString();
        ids.add (child->getStringAttribute ("id"));

        const auto value = child->getStringAttribute ("value");
        // Values are written only with decimal digits, minus sign, point and exponent, and read
        // back finite.
        EXPECT_TRUE (value.isNotEmpty() && value.containsOnly ("0123456789.-e") && std::isfinite (value.getDoubleValue()))
            << child->toString();
    }

    ids.sort (true);
    juce::StringArray every (ParameterIDs::all, (int) std::size (ParameterIDs::all));
    every.sort (true);
    // Sorted ids equal to the sorted id list means each parameter appears exactly once, despite
    // the duplicates and unknown ids.
    EXPECT_EQ (ids, every) << "each parameter once";

    // One attribute more and the chunk is refused whole.
    restore (processor, chunkText (attributes.toString() + " zzzz=\"\"", "<PARAM id=\"output\" value=\"-3\"/>"));
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), -6.0f);
}

TEST_F (StateChunkTest, TextsAreCutSoEverySaveLoadsBack)
{
    // A name far longer than any real one, escaped on saving to four times its size: the save
    // would pass the load limit and the next restore would lose everything.
    setValue (processor, "release", 3.0f);
    // Each of the 300000 characters escapes to four, so the full name would be saved at about
    // 1200000 characters.
    const auto longName = juce::String::repeatedString (">", 300000);
    restore (processor, chunkText ("presetName=\"" + longName + "\"", "<PARAM id=\"output\" value=\"-6\"/>"));
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), -6.0f);
    // Only the first maxTextLength characters of the name are kept.
    EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(), longName.substring (0, ParameterTreeXml::maxTextLength))
        << "cut, and nothing else changed";

    CorvaneAudioProcessor reopened;
    restore (reopened, chunkOf (processor));
    EXPECT_FLOAT_EQ (valueOf (reopened, "output"), -6.0f);
    EXPECT_FLOAT_EQ (valueOf (reopened, "release"), 3.0f);
    // The reopened processor sees the same cut name, so the cut does not change again between
    // saves.
    EXPECT_EQ (reopened.apvts.state.getProperty ("presetName"), processor.apvts.state.getProperty ("presetName"));

    // The largest tree the plug-in keeps: every known property at its longest, in the character
    // whose escape is longest. Its save stays under the load limit and comes back whole.
    const auto widest = juce::String::repeatedString (juce::String::charToString (0x10ffff), ParameterTreeXml::maxTextLength + 10);
    juce::String attributes;
    for (auto* name : { "presetName", "presetFullPath", "Author", "unitBaseAltActive", "PresetName",
                        "pluginVersion", "pluginVersionCode", "maxOversamplingOfflineOn" })
        attributes << name << "=\"" << widest << "\" ";

    restore (processor, chunkText (attributes, {}));
    const auto largest = chunkOf (processor);
    EXPECT_LT (largest.getSize(), (size_t) CorvaneAudioProcessor::maxStateChunkBytes);

    restore (reopened, largest);
    EXPECT_EQ (reopened.apvts.state.getProperty ("Author").toString().length(), ParameterTreeXml::maxTextLength);
    // Restoring and saving again gives identical bytes, so a cut text is stable from one save to
    // the next.
    EXPECT_EQ (chunkOf (reopened), largest);

    // A text set during the session at any length is cut when it is saved.
    processor.apvts.state.setProperty ("Author", juce::String::repeatedString ("\"", 2000000), nullptr);
    setValue (processor, "release", 8.0f);
    const auto session = chunkOf (processor);
    EXPECT_LT (session.getSize(), (size_t) CorvaneAudioProcessor::maxStateChunkBytes);
    restore (reopened, session);
    EXPECT_FLOAT_EQ (valueOf (reopened, "release"), 8.0f);
    EXPECT_EQ (reopened.apvts.state.getProperty ("Author").toString().length(), ParameterTreeXml::maxTextLength);
}

TEST_F (StateChunkTest, ReadsNoFurtherThanItsHeaderLengthAndTheFirstZero)
{
    // A wrapper that miscounts its own trailer hands a size past the block, and the block's header
    // declares a length past it too. The block sits right before a page that cannot be read, so a
    // single byte read beyond its terminating zero ends the test.
    const auto pageSize = (size_t) ::sysconf (_SC_PAGESIZE);
    // Two anonymous pages; the second is made unreadable so the block can end exactly at the
    // boundary between them.
    auto* pages = static_cast<char*> (::mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (pages, MAP_FAILED);
    ASSERT_EQ (::mprotect (pages + pageSize, pageSize, PROT_NONE), 0);

    const auto chunk = chunkFromText (chunkText ({}, "<PARAM id=\"release\" value=\"6\"/>"));
    // The chunk ends at the page boundary, so its terminating zero is the last readable byte.
    auto* block = pages + pageSize - chunk.getSize();
    std::memcpy (block, chunk.getData(), chunk.getSize());
    // The header now claims 20000 bytes more than the text holds.
    const auto claimedLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (chunk.getSize() + 20000));
    std::memcpy (block + 4, &claimedLength, 4);

    // The size handed over is 20220 bytes past the chunk, yet the text up to the first zero is
    // still used, so release becomes 6.
    processor.setStateInformation (block, (int) chunk.getSize() + 20220);
    EXPECT_FLOAT_EQ (valueOf (processor, "release"), 6.0f);

    ::munmap (pages, 2 * pageSize);
}

namespace
{
    /** The size JUCE 7.0.5's VST3 wrapper (setStateInformation) hands the plug-in for a block that
        ends in its private-data trailer: the block's size less the trailer's claimed length, its
        identifier and two 64-bit fields, in unsigned 64-bit arithmetic, cut to an int. */
    int sizeTheWrapperHandsOn (const char* block, size_t blockSize)
    {
        // idSize counts characters, which for this ASCII identifier equal bytes.
        static const juce::String identifier ("JUCEPrivateData");
        const auto idSize = (size_t) identifier.length();

        // A block too short for the identifier and its 8-byte length, or not ending in the
        // identifier, is handed on at its full size.
        if (blockSize < idSize + 8 || juce::String (juce::CharPointer_UTF8 (block + blockSize - idSize), idSize) != identifier)
            return (int) blockSize;

        juce::uint64 privateSize;
        // The 64-bit length just before the identifier is copied out with memcpy, since it may be
        // unaligned, and swapped only on big-endian machines.
        std::memcpy (&privateSize, block + blockSize - idSize - 8, 8);
        // Unsigned 64-bit arithmetic lets a claimed size near 2 to the 64 wrap around, so the
        // result can exceed the block size.
        return (int) ((juce::uint64) blockSize - (juce::ByteOrder::swapIfBigEndian (privateSize) + idSize + 8) - 8);
    }
}

TEST_F (StateChunkTest, AWrapperTrailerThatMiscountsIsRefusedWithoutReadingPastTheBlock)
{
    // A chunk whose text runs to the end of its block, then a trailer whose length makes the
    // wrapper hand a size past the block. The block ends right before a page that cannot be read.
    setValue (processor, "release", 3.0f);
    const auto pageSize = (size_t) ::sysconf (_SC_PAGESIZE);
    auto* pages = static_cast<char*> (::mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (pages, MAP_FAILED);
    ASSERT_EQ (::mprotect (pages + pageSize, pageSize, PROT_NONE), 0);

    for (const int pastTheBlock : { 1, 2, 9, 1000 })
    {
        // The trailing <!-- opens a comment that never closes, so a parser would keep reading past
        // the text to find its end.
        const auto text = chunkText ({}, "<PARAM id=\"release\" value=\"6\"/>") + "<!--";
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The length is written as 0 here; the real field is patched into the copied block below.
        out.writeInt (0);
        out << text;
        // The block holds the header and text, then 8 bytes of private size and the 15-character
        // identifier.
        const auto blockSize = out.getDataSize() + 8 + 15;

        // Its length reaches one byte past the block, as does its missing terminator.
        const auto length = (juce::uint32) (blockSize - 8 + (size_t) pastTheBlock);
        // privateSize + 15 + 8 wraps to -(8 + pastTheBlock), so blockSize less that, less 8, is
        // blockSize + pastTheBlock: one byte past the block when pastTheBlock is 1.
        const auto privateSize = (juce::uint64) 0 - (juce::uint64) (31 + pastTheBlock);
        out.writeInt64 ((juce::int64) privateSize);
        out << "JUCEPrivateData";
        ASSERT_EQ (out.getDataSize(), blockSize);

        // The block ends at the page boundary, so the identifier's last byte is the last readable
        // one.
        auto* block = pages + pageSize - blockSize;
        std::memcpy (block, out.getData(), blockSize);
        // The header length, blockSize - 8 + pastTheBlock, runs past the block by the same amount
        // as the handed-on size.
        const auto littleLength = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (block + 4, &littleLength, 4);

        const auto size = sizeTheWrapperHandsOn (block, blockSize);
        ASSERT_EQ (size, (int) blockSize + pastTheBlock);

        // The chunk is refused: release stays 3 and stateRestored stays false, with no read into
        // the protected page.
        processor.setStateInformation (block, size);
        EXPECT_FLOAT_EQ (valueOf (processor, "release"), 3.0f) << pastTheBlock;
        EXPECT_FALSE (processor.stateRestored) << pastTheBlock;
    }

    ::munmap (pages, 2 * pageSize);
}
