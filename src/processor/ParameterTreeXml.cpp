#include "ParameterTreeXml.h"
#include "io/StoredText.h"
#include "io/UntrustedInput.h"

namespace ParameterTreeXml
{
    namespace
    {
        /** Every root property the plug-in writes: its own, and those a chunk or preset adds. */
        bool isKnownProperty (const juce::Identifier& name)
        {
            static const juce::Identifier known[] { "presetName", "presetFullPath", "presetFileDigest", "Author", "unitBaseAltActive",
                                                    "pluginVersion", "pluginVersionCode", "maxOversamplingOfflineOn",
                                                    "PresetName" };
            return std::find (std::begin (known), std::end (known), name) != std::end (known);
        }

        /** A decimal number as JUCE writes one: sign, digits, point, exponent, nothing else. Far
            longer text is no number either, so a value never grows the saved tree. */
        bool isNumberText (const juce::String& text)
        {
            constexpr int maxNumberLength = 64;
            auto t = text.trim();

            if (t.isEmpty() || t.length() > maxNumberLength)
                return false;

            auto p = t.getCharPointer();
            auto skipDigits = [&p] { int count = 0; while (p.isDigit()) { ++p; ++count; } return count; };

            if (*p == '-' || *p == '+')
                ++p;

            auto digits = skipDigits();

            if (*p == '.')
            {
                ++p;
                digits += skipDigits();
            }

            if (digits == 0)
                return false;

            if (*p == 'e' || *p == 'E')
            {
                ++p;

                if (*p == '-' || *p == '+')
                    ++p;

                if (skipDigits() == 0)
                    return false;
            }

            return p.isEmpty();
        }

        /** The root's known properties, in the XML's order. The attributes are read in one pass:
            a hostile root may carry hundreds of thousands. */
        void copyKnownProperties (const juce::XmlElement& xml, juce::ValueTree& state)
        {
            juce::NamedValueSet attributes;
            attributes.setFromXmlAttributes (xml);

            for (const auto& attribute : attributes)
                if (isKnownProperty (attribute.name) && attribute.value.isString())
                    state.setProperty (attribute.name, keptText (attribute.value.toString()), nullptr);
        }

        /** The value a PARAM child gives its parameter, or a void var when it gives none: its text
            when that is a finite number in range (kept as written, so a clean state saves as it
            came), the number clamped when out of range, the default when there is no value. */
        juce::var parameterValue (const juce::RangedAudioParameter& parameter, const juce::XmlElement& child)
        {
            if (! child.hasAttribute ("value"))
                return parameter.convertFrom0to1 (parameter.getDefaultValue());

            const auto& text = child.getStringAttribute ("value");

            if (! isNumberText (text))
                return {};

            // The same conversion JUCE makes when it applies the value, short of the exponents
            // that overflow JUCE's reader.
            const auto value = (float) UntrustedInput::numberOf (text);

            if (! std::isfinite (value))
                return {};

            const auto& range = parameter.getNormalisableRange();
            const auto clamped = juce::jlimit (range.start, range.end, value);
            return clamped == value ? juce::var (text) : juce::var (clamped);
        }

        /** The first usable PARAM child of each parameter, in the XML's order, with "id" and
            "value" only. JUCE would apply any child carrying an "id", whatever its tag. */
        void copyParameters (juce::AudioProcessorValueTreeState& tree, const juce::XmlElement& xml, juce::ValueTree& state)
        {
            for (auto* child : xml.getChildIterator())
            {
                if (! child->getTagName().equalsIgnoreCase ("PARAM"))
                    continue;

                const auto& id = child->getStringAttribute ("id");
                const auto* parameter = tree.getParameter (id);

                if (parameter == nullptr || state.getChildWithProperty ("id", id).isValid())
                    continue;

                const auto value = parameterValue (*parameter, *child);

                if (value.isVoid())
                    continue;

                juce::ValueTree element ("PARAM");
                element.setProperty ("id", id, nullptr);
                element.setProperty ("value", value, nullptr);
                state.appendChild (element, nullptr);
            }
        }
    }

    bool apply (juce::AudioProcessorValueTreeState& tree, const juce::XmlElement& xml)
    {
        const auto type = tree.state.getType();

        if (! xml.getTagName().equalsIgnoreCase (type.toString()))
            return false;

        juce::ValueTree state (type);
        copyKnownProperties (xml, state);
        copyParameters (tree, xml, state);

        // JUCE resets a parameter that the new state lacks to its default: give each missing one
        // its current value instead, so it keeps that value and nothing is reported for it.
        for (const auto& current : tree.copyState())
            if (current.hasType ("PARAM") && ! state.getChildWithProperty ("id", current.getProperty ("id")).isValid())
                state.appendChild (current.createCopy(), nullptr);

        tree.replaceState (state);
        return true;
    }

    juce::String keptText (const juce::String& text)
    {
        const auto clean = StoredText::clean (text);
        return clean.length() > maxTextLength ? clean.substring (0, maxTextLength) : clean;
    }

    void keepTexts (juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (auto kept = keptText (element.getAttributeValue (i)); kept != element.getAttributeValue (i))
                element.setAttribute (element.getAttributeName (i), std::move (kept));
    }
}
