#include "ParameterTreeXml.h"

namespace ParameterTreeXml
{
    bool apply (juce::AudioProcessorValueTreeState& tree, juce::XmlElement& xml)
    {
        const auto type = tree.state.getType().toString();

        if (! xml.getTagName().equalsIgnoreCase (type))
            return false;

        xml.removeAttribute ("earlyBetaVersion");

        for (auto* child = xml.getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();

            if (child->getTagName().equalsIgnoreCase ("PARAM") && child->hasAttribute ("value")
                && ! std::isfinite (child->getStringAttribute ("value").getDoubleValue()))
                xml.removeChildElement (child, true);

            child = next;
        }

        // JUCE resets a parameter that the new state lacks to its default: give each missing one
        // its current value instead, so it keeps that value and nothing is reported for it.
        juce::StringArray present;

        for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
            present.add (child->getStringAttribute ("id"));

        for (const auto& current : tree.copyState())
            if (current.hasType ("PARAM") && ! present.contains (current.getProperty ("id").toString()))
                xml.addChildElement (current.createXml().release());

        xml.setTagName (type);
        tree.replaceState (juce::ValueTree::fromXml (xml));
        return true;
    }

    bool readSwitch (const juce::var& value)
    {
        if (value.isBool())
            return (bool) value;

        if (value.isInt() || value.isInt64())
            return (juce::int64) value != 0;

        if (value.isString())
        {
            // A non-zero integer: any non-zero digit before the first non-digit, after blanks and a sign.
            const auto text = value.toString().trimStart();
            const auto digits = text.substring (text.startsWithChar ('-') || text.startsWithChar ('+') ? 1 : 0)
                                    .initialSectionContainingOnly ("0123456789");
            return digits.containsAnyOf ("123456789") || text.equalsIgnoreCase ("true");
        }

        return false;
    }
}
