// Arbitrary text as a creator, a preset name, a preset's file name and a settings value, written by
// the plug-in's state, preset, settings and event writers: each must read back through the
// product's readers, every text as the writers keep it (StoredText::clean, and for the state's and
// presets' texts the cut to ParameterTreeXml::maxTextLength). The same texts as earlier builds
// wrote them, every character XML 1.0 forbids as a reference, must read back the same way.
#include "ProductUnderFuzz.h"
#include "SavedPreset.h"
#include "io/StoredText.h"
#include "io/UntrustedInput.h"
#include "processor/ParameterTreeXml.h"
#include "processor/StateChunk.h"
#include "services/AnalyticsEvent.h"
#include "services/PresetManagerLumora.h"
#include "services/SettingsFile.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace
{
    void expect (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    /** The bytes as UTF-8 when they are, else as code points of three bytes each (any value JUCE
        decodes from a file name's bytes, up to U+3FFFFF, but zero; surrogates included): JUCE
        walks a string's UTF-8 without bounds, so no juce::String holds bytes it cannot walk. */
    juce::String textFrom (FuzzedDataProvider& input)
    {
        const auto bytes = input.ConsumeRandomLengthString (1 << 14);

        if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
            return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        juce::String text;

        for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        {
            const auto value = (((juce::uint32) (juce::uint8) bytes[i] << 16) | ((juce::uint32) (juce::uint8) bytes[i + 1] << 8)
                                | (juce::uint8) bytes[i + 2]) % 0x400000;

            if (value != 0)
                text += juce::String::charToString ((juce::juce_wchar) value);
        }

        return text;
    }

    void checkState (const juce::String& author, const juce::String& previousFileName, const juce::String& fileName)
    {
        // The browser names the state after each file it loads: one before, then this one. The
        // tree keeps a text when the next compares equal to it, so both must save alike.
        auto& writer = ProductUnderFuzz::tree (0).apvts;
        const auto pathOf = [] (const juce::String& file) { return "/presets/User/" + file + ".xml"; };
        const auto path = pathOf (fileName);
        writer.state.setProperty ("Author", author, nullptr);

        for (const auto& loaded : { previousFileName, fileName })
        {
            writer.state.setProperty ("presetName", loaded, nullptr);
            writer.state.setProperty ("presetFullPath", pathOf (loaded), nullptr);
        }

        juce::MemoryBlock chunk;
        StateChunk::encode (*writer.copyState().createXml(), chunk);

        auto& reader = ProductUnderFuzz::tree (1).apvts;
        const auto xml = StateChunk::decode (chunk.getData(), (int) chunk.getSize());
        expect (xml != nullptr && ParameterTreeXml::apply (reader, *xml));
        expect (reader.state["Author"].toString() == ParameterTreeXml::keptText (author));
        expect (reader.state["presetName"].toString() == ParameterTreeXml::keptText (fileName));
        expect (reader.state["presetFullPath"].toString() == ParameterTreeXml::keptText (path));
    }

    void checkPreset (const juce::String& author, const juce::String& name)
    {
        const auto file = ProductUnderFuzz::scratchFile ("preset.xml");
        expect (testing_support::savePresetAsXML (ProductUnderFuzz::tree (0).apvts, file, author, name));

        auto& reader = ProductUnderFuzz::tree (1).apvts;
        expect (testing_support::loadPreset (reader, file));
        expect (reader.state["Author"].toString() == ParameterTreeXml::keptText (author));
        expect (reader.state["presetName"].toString() == ParameterTreeXml::keptText (name));
        expect (PresetManagerLumora::findPreset (file).author == ParameterTreeXml::keptText (author));
    }

    void checkSettings (const juce::String& author, const juce::String& value)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Vantrel Cut";
        options.filenameSuffix = "settings";
        options.folderName = ProductUnderFuzz::scratchFile ("settings").getFullPathName();
        options.millisecondsBeforeSaving = -1;
        options.getDefaultFile().deleteFile();

        {
            auto settings = SettingsFile::open (options);
            expect (settings != nullptr);
            // As the preset browser remembers a creator.
            settings->setValue ("presetLastAuthor", ParameterTreeXml::keptText (author));
            settings->setValue ("value", value);
            expect (settings->save());
        }

        juce::StringPairArray values;
        expect (SettingsFile::readValues (options.getDefaultFile(), values));
        expect (values["presetLastAuthor"] == ParameterTreeXml::keptText (author));
        expect (values["value"] == StoredText::clean (value));
    }

    /** A state chunk, a preset and a settings file as earlier builds wrote them: JUCE's writer
        over the texts as typed, which escapes a lone surrogate or a value past U+10FFFF as a
        reference like any other character. */
    void checkEarlierFiles (const juce::String& author, const juce::String& name, const juce::String& value)
    {
        auto xml = ProductUnderFuzz::tree (0).apvts.copyState().createXml();
        xml->setAttribute ("Author", author);
        xml->setAttribute ("presetName", name);

        const auto expectKept = [&] (const juce::AudioProcessorValueTreeState& reader)
        {
            expect (reader.state["Author"].toString() == ParameterTreeXml::keptText (author));
            expect (reader.state["presetName"].toString() == ParameterTreeXml::keptText (name));
        };

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
        auto& reader = ProductUnderFuzz::tree (1).apvts;
        const auto read = StateChunk::decode (chunk.getData(), (int) chunk.getSize());
        expect (read != nullptr && ParameterTreeXml::apply (reader, *read));
        expectKept (reader);

        const auto preset = ProductUnderFuzz::scratchFile ("earlier.xml");
        expect (xml->writeTo (preset));
        expect (testing_support::loadPreset (reader, preset));
        expectKept (reader);

        juce::XmlElement settings ("PROPERTIES");
        auto* entry = settings.createNewChildElement ("VALUE");
        entry->setAttribute ("name", "value");
        entry->setAttribute ("val", value);
        const auto settingsFile = ProductUnderFuzz::scratchFile ("earlier.settings");
        expect (settings.writeTo (settingsFile));

        juce::StringPairArray values;
        expect (SettingsFile::readValues (settingsFile, values));
        expect (values["value"] == StoredText::clean (value));
    }

    void checkEvent (const juce::String& author, const juce::String& name)
    {
        // As the analytics log a created preset, read back as the events file's lines are.
        juce::DynamicObject::Ptr event (new juce::DynamicObject());
        event->setProperty ("event", "preset_was_created");
        event->setProperty ("preset_name", name + ".xml");
        event->setProperty ("author", author);

        const auto read = UntrustedInput::parseJson (AnalyticsEvent::toLine (*event).trim());
        expect (read["preset_name"].toString() == StoredText::clean (name + ".xml"));
        expect (read["author"].toString() == StoredText::clean (author));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider input (data, size);
    const auto author = textFrom (input), name = textFrom (input), fileName = textFrom (input), value = textFrom (input);

    checkState (author, name, fileName);
    checkPreset (author, name);
    checkEvent (author, name);
    checkSettings (author, value);
    checkEarlierFiles (author, name, value);
    return 0;
}
