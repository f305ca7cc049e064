#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"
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
    ASSERT_TRUE (savePresetAsXML (processor.apvts, preset, typedText, typedText));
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
