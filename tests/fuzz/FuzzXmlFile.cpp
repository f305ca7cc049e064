// Preset and settings files: read from the file by the settings store's and the preset library's
// readers; a preset that loads is saved again and must load again. References to characters XML
// 1.0 forbids are dropped only where an allowed character's reference would have been read.
#include "ProductUnderFuzz.h"
#include "SavedPreset.h"
#include "io/ForbiddenCharacterReferences.h"
#include "io/UntrustedInput.h"
#include "services/PresetManagerLumora.h"
#include "services/SettingsFile.h"

namespace
{
    constexpr juce::juce_wchar marker = 0xe000;

    /** The tree without the marker character, and without text left blank by its going. Recursion
        is bounded by the reader's depth limit. */
    void removeMarkers (juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            element.setAttribute (element.getAttributeName (i), element.getAttributeValue (i).removeCharacters (juce::String::charToString (marker)));

        for (auto i = element.getNumChildElements(); --i >= 0;)
        {
            auto* child = element.getChildElement (i);

            if (child->isTextElement())
            {
                child->setText (child->getText().removeCharacters (juce::String::charToString (marker)));

                if (! child->getText().containsNonWhitespaceChars())
                    element.removeChildElement (child, true);
            }
            else
            {
                removeMarkers (*child);
            }
        }
    }

    /** With each dropped reference replaced by a reference to an allowed character, the document
        must be read the same, but for that character. */
    void checkDroppedReferences (const char* data, size_t size)
    {
        const auto dropped = ForbiddenCharacterReferences::find (data, size);

        if (dropped.empty())
            return;

        auto read = UntrustedInput::parseXml (data, size);

        if (read == nullptr)
            return;

        std::string marked;
        size_t from = 0;

        for (const auto& reference : dropped)
        {
            // A carriage return and a line feed that the dropped reference stood between are one
            // line end once it is gone, as XML reads them: no marker can stand for that.
            if (reference.start > 0 && data[reference.start - 1] == '\r'
                && reference.start + reference.length < size && data[reference.start + reference.length] == '\n')
                return;

            marked.append (data + from, reference.start - from);
            marked += "&#xE000;";
            from = reference.start + reference.length;
        }

        marked.append (data + from, size - from);
        auto readMarked = UntrustedInput::parseXml (marked.data(), marked.size());

        if (readMarked == nullptr)
            __builtin_trap();

        removeMarkers (*read);
        removeMarkers (*readMarked);

        if (! read->isEquivalentTo (readMarked.get(), false))
            __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkDroppedReferences (reinterpret_cast<const char*> (data), size);

    const auto file = ProductUnderFuzz::scratchFile ("input.xml");

    if (! file.replaceWithData (data, size))
        return 0;

    juce::StringPairArray values;
    SettingsFile::readValues (file, values);

    auto& tree = ProductUnderFuzz::tree();

    if (testing_support::loadPreset (tree.apvts, file))
    {
        const auto saved = ProductUnderFuzz::scratchFile ("saved.xml");
        const auto& state = tree.apvts.state;

        if (! testing_support::savePresetAsXML (tree.apvts, saved, state["Author"].toString(), state["presetName"].toString())
             || ! testing_support::loadPreset (tree.apvts, saved))
            __builtin_trap();
    }

    return 0;
}
