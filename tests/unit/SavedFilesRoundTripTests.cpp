#include "SavedPreset.h"
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"
#include "processor/StateChunk.h"
#include "services/PresetManagerLumora.h"
#include "io/UntrustedInput.h"

namespace
{
    // Text a person may type: CJK, an emoji with a variation selector, every XML special character,
    // a control character and white space at both ends.
    const auto typedText = juce::String::fromUTF8 ("  \xe6\xaf\x8d\xe5\xb8\xa6 \xf0\x9f\x8e\x9a\xef\xb8\x8f & < > \" ' \t tab ]]> end  ");

    /** Every parameter at a value no default, step or end of its range has. */
    void setOddValues (CorvaneAudioProcessor& processor)
    {
        int i = 0;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.137f + 0.0413f * (float) i++);
    }

    std::unique_ptr<juce::XmlElement> juceTreeOf (const juce::File& file)
    {
        return juce::parseXML (file);
    }
}

class SavedFilesRoundTripTest : public MessageLoopTest
{
protected:
    juce::File settingsFile() const
    {
        return home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/Vantrel Cut.settings");
    }

    void expectSameTree (const char* save, const juce::XmlElement* reference, const juce::XmlElement* read)
    {
        ASSERT_NE (reference, nullptr) << save;
        ASSERT_NE (read, nullptr) << save;
        EXPECT_TRUE (read->isEquivalentTo (reference, false)) << save << "\nJUCE:\n" << reference->toString() << "\nread:\n" << read->toString();
    }
};

TEST_F (SavedFilesRoundTripTest, EverySaveReadsBackToTheTreeJuceReadsFromIt)
{
    // The plug-in's own saves, read by JUCE's parser (trusted here, being our own output) and by
    // the reader for outside bytes: the trees are the same.
    CorvaneAudioProcessor processor;
    setOddValues (processor);
    processor.apvts.state.setProperty ("presetName", typedText, nullptr);
    processor.apvts.state.setProperty ("Author", typedText, nullptr);
    processor.apvts.state.setProperty ("unitBaseAltActive", true, nullptr);

    // A state saved on slot B after an A/B switch (the slots themselves live in memory only).
    juce::MemoryBlock stateA, stateB;
    processor.getStateInformation (stateA);
    processor.switchABSlot (1 - processor.abCurrentSlot);
    setOddValues (processor);
    processor.getStateInformation (stateB);

    for (auto* state : { &stateA, &stateB })
    {
        const auto reference = juce::AudioProcessor::getXmlFromBinary (state->getData(), (int) state->getSize());
        expectSameTree ("state chunk", reference.get(), StateChunk::decode (state->getData(), (int) state->getSize()).get());
    }

    // A preset as the browser saves it.
    const auto preset = home.folder().getChildFile ("presets/" + juce::File::createLegalFileName (typedText) + ".xml");
    preset.getParentDirectory().createDirectory();
    ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, preset, typedText, typedText));
    expectSameTree ("preset file", juceTreeOf (preset).get(), UntrustedInput::readXmlFile (preset, PresetManagerLumora::maxPresetFileBytes).get());

    // The user's settings with the keys the plug-in writes, encrypted and scrambled values among them.
    auto* settings = processor.analytics.getSettings();
    ASSERT_NE (settings, nullptr);
    ASSERT_TRUE (processor.analytics.saveEncryptedString ("suggestToken", typedText));
    processor.analytics.optUserIn (true);
    settings->setValue ("presetLastAuthor", typedText);
    settings->setValue ("pluginSizeScaler", "1.5");
    settings->setValue ("tooltipsEnabled", "false");
    settings->setValue ("defaultUnitBaseAltOn", "true");
    settings->setValue ("scrambled", scrambleSettingString (typedText));
    ASSERT_TRUE (settings->save());
    expectSameTree ("user settings", juceTreeOf (settingsFile()).get(), UntrustedInput::readXmlFile (settingsFile(), SettingsFile::maxFileBytes).get());

    // The settings the plug-in ships.
    const auto shipped = AnalyticsLumora::getShippedSettingsFile();
    expectSameTree ("shipped settings", juceTreeOf (shipped).get(), UntrustedInput::readXmlFile (shipped, SettingsFile::maxFileBytes).get());
}

TEST_F (SavedFilesRoundTripTest, SettingsWrittenByJucesStoreReadBackToTheSameValuesAndBytes)
{
    // Both settings files were written by JUCE's PropertiesFile until now, the machine's common one
    // still is by whoever sets it up; one value that looks like XML JUCE stores as a child element.
    const auto common = home.folder().getChildFile ("common/Vantrel Cut.settings");
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantrel Cut";
    options.filenameSuffix = "settings";
    options.folderName = common.getParentDirectory().getFullPathName();
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = -1;
    ASSERT_EQ (options.getDefaultFile(), common);

    const juce::StringPairArray values = [] {
        juce::StringPairArray v (false);
        v.set ("presetLastAuthor", typedText);
        v.set ("pluginSizeScaler", "1.5");
        v.set ("userHasOptedIn", scrambleSettingString ("true"));
        v.set ("suggestToken", "q83vEjRWeJASNFZ4kBI0VniQEjRWeJAS+/8=");
        v.set ("Mixed", "case");
        return v;
    }();

    {
        juce::PropertiesFile written (options);
        written.getAllProperties().addArray (values);
        written.setNeedsToBeSaved (true);
        ASSERT_TRUE (written.save());
    }

    juce::MemoryBlock juceBytes;
    ASSERT_TRUE (common.loadFileAsData (juceBytes));

    auto store = SettingsFile::open (options);
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store->getAllProperties(), values);

    // Saved again, the file is the very same bytes.
    store->setNeedsToBeSaved (true);
    ASSERT_TRUE (store->save());
    juce::MemoryBlock ownBytes;
    ASSERT_TRUE (common.loadFileAsData (ownBytes));
    EXPECT_TRUE (ownBytes == juceBytes) << common.loadFileAsString();

    // A value JUCE kept as a child element reads as JUCE read it, and is written back as text.
    {
        juce::PropertiesFile written (options);
        written.setValue ("window", "<state open=\"1\"/>");
        ASSERT_TRUE (written.save());
        ASSERT_NE (written.getXmlValue ("window"), nullptr);
    }

    store = SettingsFile::open (options);
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store->getValue ("window"), juce::PropertiesFile (options).getValue ("window"));
    store->setNeedsToBeSaved (true);
    ASSERT_TRUE (store->save());
    EXPECT_EQ (juce::PropertiesFile (options).getValue ("window"), "<state open=\"1\"/>");
}

//==============================================================================
namespace
{
    const auto verticalTab = juce::String::charToString (0x0b), escape = juce::String::charToString (0x1b),
               nonCharacter = juce::String::charToString (0xffff);

    void set (CorvaneAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float valueOf (CorvaneAudioProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    juce::String property (CorvaneAudioProcessor& processor, const char* id)
    {
        return processor.apvts.state.getProperty (id).toString();
    }

    /** Whether a saved document, as JUCE's own reader takes it, holds only characters XML 1.0
        allows in its attributes: JUCE writes a control character as a reference that any other
        XML 1.0 reader refuses, whatever ours makes of it. */
    bool holdsOnlyStorableText (const juce::XmlElement* document)
    {
        if (document == nullptr)
            return false;

        for (int i = 0; i < document->getNumAttributes(); ++i)
            for (auto c : document->getAttributeValue (i))
                if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff)
                    return false;

        for (auto* child : document->getChildIterator())
            if (! holdsOnlyStorableText (child))
                return false;

        return true;
    }

    std::unique_ptr<juce::XmlElement> savedStateOf (CorvaneAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    }

    /** The state a fresh instance restores from the processor's saved state. */
    std::unique_ptr<CorvaneAudioProcessor> restoredFrom (CorvaneAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        auto fresh = std::make_unique<CorvaneAudioProcessor>();
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        return fresh;
    }

    /** A chunk as getStateInformation frames it, around text written by hand. */
    juce::MemoryBlock chunkOf (const juce::String& xml)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }
}

TEST_F (SavedFilesRoundTripTest, NamesWithCharactersXmlForbidsRestoreInAFreshInstance)
{
    // A creator pasted with a manual line break, a name pasted with U+FFFF: no save holds either.
    CorvaneAudioProcessor processor;
    set (processor, "modeChoice", 4.0f);   // Hot
    set (processor, "width", 0.5f);
    processor.apvts.state.setProperty ("Author", "Ann" + verticalTab + "Lee", nullptr);
    processor.apvts.state.setProperty ("presetName", "Max" + nonCharacter + "Out", nullptr);
    EXPECT_TRUE (holdsOnlyStorableText (savedStateOf (processor).get())) << "state chunk";

    auto fresh = restoredFrom (processor);
    EXPECT_EQ (valueOf (*fresh, "modeChoice"), 4.0f);
    EXPECT_EQ (valueOf (*fresh, "width"), 0.5f);
    EXPECT_EQ (property (*fresh, "Author"), "AnnLee");
    EXPECT_EQ (property (*fresh, "presetName"), "MaxOut");

    // A user preset whose file name holds ESC: its file, and a state saved after loading it.
    const auto file = home.folder().getChildFile ("User/Esc" + escape + "Name.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (testing_support::savePresetAsXML (processor.apvts, file, "Ann" + verticalTab + "Lee", file.getFileNameWithoutExtension()));
    set (processor, "modeChoice", 0.0f);
    ASSERT_TRUE (testing_support::loadPreset (processor.apvts, file));
    processor.apvts.state.setProperty ("presetName", file.getFileNameWithoutExtension(), nullptr);
    EXPECT_EQ (PresetManagerLumora::findPreset (file).author, "AnnLee");
    EXPECT_TRUE (holdsOnlyStorableText (juce::parseXML (file).get())) << "preset file";
    EXPECT_TRUE (holdsOnlyStorableText (savedStateOf (processor).get())) << "state chunk after the preset";

    fresh = restoredFrom (processor);
    EXPECT_EQ (valueOf (*fresh, "modeChoice"), 4.0f);
    EXPECT_EQ (valueOf (*fresh, "width"), 0.5f);
    EXPECT_EQ (property (*fresh, "presetName"), "EscName");
    EXPECT_EQ (property (*fresh, "presetFullPath"), file.getFullPathName().removeCharacters (escape));

    // However long a creator was typed, it is kept at the length every stored text is.
    processor.apvts.state.setProperty ("Author", juce::String::repeatedString ("a", 5000), nullptr);
    EXPECT_EQ (property (*restoredFrom (processor), "Author").length(), ParameterTreeXml::maxTextLength);

    // The creator the preset window remembers, in the user's settings.
    auto* settings = processor.analytics.getSettings();
    ASSERT_NE (settings, nullptr);
    settings->setValue ("presetLastAuthor", "Ann" + verticalTab + "Lee");
    ASSERT_TRUE (settings->save());
    EXPECT_TRUE (holdsOnlyStorableText (juce::parseXML (settingsFile()).get())) << "settings file";
    juce::StringPairArray values;
    ASSERT_TRUE (SettingsFile::readValues (settingsFile(), values));
    EXPECT_EQ (values["presetLastAuthor"], "AnnLee");
}

TEST_F (SavedFilesRoundTripTest, APresetNameSavesAlikeWhateverWasLoadedBefore)
{
    // File names are bytes and may hold an overlong NUL (C0 80), where JUCE's comparison ends: to
    // the tree "Mix<NUL>Old" and "Mix<NUL>New" are one name, so loading the second after the first
    // keeps the first's text. The saved name must not depend on that. (The texts are made from
    // their bytes with a length: JUCE's other ways from such bytes to a String overrun the copy.)
    const auto folder = home.folder().getChildFile ("User").getFullPathName() + "/";
    const auto savedAfterLoading = [&folder] (std::initializer_list<std::string> names)
    {
        CorvaneAudioProcessor processor;

        for (const auto& name : names)
        {
            const auto text = juce::String::fromUTF8 (name.data(), (int) name.size());
            processor.apvts.state.setProperty ("presetName", text, nullptr);
            processor.apvts.state.setProperty ("presetFullPath", folder + text + ".xml", nullptr);
        }

        const auto fresh = restoredFrom (processor);
        return property (*fresh, "presetName").toStdString() + "|" + property (*fresh, "presetFullPath").toStdString();
    };

    const auto alone = savedAfterLoading ({ "Mix\xc0\x80New" });
    EXPECT_EQ (alone, "Mix|" + folder.toStdString() + "Mix");
    EXPECT_EQ (savedAfterLoading ({ "Mix\xc0\x80Old", "Mix\xc0\x80New" }), alone);
}

TEST_F (SavedFilesRoundTripTest, FilesOfEarlierBuildsWithForbiddenReferencesReadWithoutTheCharacter)
{
    // Earlier builds escaped every such character as a reference that XML 1.0 forbids: controls
    // and non-characters, and the lone surrogates and values past U+10FFFF (up to the largest,
    // U+3FFFFF) that JUCE decodes from bytes that are no UTF-8 in a file name (ED A0 80, F4 90 80 80).
    juce::Array<juce::juce_wchar> forbidden { 0x0b, 0x0c, 0xfffe, 0xffff, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0x110000, 0x3fffff };
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        if (c != 0x09 && c != 0x0a && c != 0x0b && c != 0x0c && c != 0x0d)
            forbidden.add (c);

    // A real save at values no default has, its names standing where the references go.
    CorvaneAudioProcessor saved;
    setOddValues (saved);
    saved.apvts.state.setProperty ("presetName", "@name@", nullptr);
    saved.apvts.state.setProperty ("Author", "@author@", nullptr);
    const auto savedTree = savedStateOf (saved)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    CorvaneAudioProcessor processor;
    const auto atDefaults = [&processor]
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    };

    const auto preset = home.folder().getChildFile ("Earlier.xml");
    juce::PropertiesFile::Options settingsOptions;
    settingsOptions.applicationName = "Earlier";
    settingsOptions.filenameSuffix = "settings";
    settingsOptions.folderName = home.folder().getChildFile ("settings").getFullPathName();
    settingsOptions.millisecondsBeforeSaving = -1;
    const auto settings = settingsOptions.getDefaultFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());

    for (auto c : forbidden)
    {
        for (const auto& reference : { "&#" + juce::String ((int) c) + ";", "&#x" + juce::String::toHexString ((int) c).toUpperCase() + ";" })
        {
            const auto author = "Ann" + reference + "Lee", name = reference + "Max" + reference + "Out" + reference;
            const auto tree = savedTree.replace ("@name@", name).replace ("@author@", author);

            atDefaults();
            const auto chunk = chunkOf (tree);
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
            EXPECT_EQ (property (processor, "Author"), "AnnLee") << reference;
            EXPECT_EQ (property (processor, "presetName"), "MaxOut") << reference;

            for (int i = 0; i < processor.getParameters().size(); ++i)
                EXPECT_EQ (processor.getParameters()[i]->getValue(), saved.getParameters()[i]->getValue())
                    << reference << " " << processor.getParameters()[i]->getName (64);

            atDefaults();
            ASSERT_TRUE (preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" + tree + "\n"));
            EXPECT_TRUE (testing_support::loadPreset (processor.apvts, preset)) << reference;
            EXPECT_EQ (property (processor, "Author"), "AnnLee") << reference;
            EXPECT_EQ (valueOf (processor, "modeChoice"), valueOf (saved, "modeChoice")) << reference;
            EXPECT_EQ (PresetManagerLumora::findPreset (preset).author, "AnnLee") << reference;

            ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                                   "  <VALUE name=\"presetLastAuthor\" val=\"" + author + "\"/>\n"
                                                   "  <VALUE name=\"pluginSizeScaler\" val=\"1.5\"/>\n</PROPERTIES>\n"));
            juce::StringPairArray values;
            EXPECT_TRUE (SettingsFile::readValues (settings, values)) << reference;
            EXPECT_EQ (values["presetLastAuthor"], "AnnLee") << reference;
            EXPECT_EQ (values["pluginSizeScaler"], "1.5") << reference;
            EXPECT_EQ (values.size(), 2) << reference;

            // The store keeps the file where it is, with every value.
            const auto store = SettingsFile::open (settingsOptions);
            ASSERT_NE (store, nullptr) << reference;
            EXPECT_EQ (store->getValue ("presetLastAuthor"), "AnnLee") << reference;
            EXPECT_EQ (store->getValue ("pluginSizeScaler"), "1.5") << reference;
            EXPECT_EQ (settings.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.damaged"), 0) << reference;
        }
    }
}
