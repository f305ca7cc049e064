#pragma once

// What the plug-in does with a tree it has parsed from outside bytes, for the fuzz targets: the
// reads of the settings store and of the parameter tree, and the writes of the next save.
#include "io/UntrustedInput.h"

#include <juce_data_structures/juce_data_structures.h>

namespace ReadLikeTheProduct
{
    /** As the settings store: a PROPERTIES root of VALUE name/val pairs, saved again. */
    inline void settings (const juce::XmlElement& xml)
    {
        if (xml.getTagName() != "PROPERTIES")
            return;

        juce::StringPairArray values;

        for (auto* element : xml.getChildWithTagNameIterator ("VALUE"))
            if (const auto name = element->getStringAttribute ("name"); name.isNotEmpty())
                values.set (name, element->getStringAttribute ("val"));

        juce::XmlElement saved ("PROPERTIES");

        for (auto& key : values.getAllKeys())
        {
            auto* element = saved.createNewChildElement ("VALUE");
            element->setAttribute ("name", key);
            element->setAttribute ("val", values[key]);
        }

        saved.toString();
    }

    /** As a state chunk or a preset: the tree's root (letter case ignored), its properties and
        PARAM values (as numbers, the way ParameterTreeXml reads them), then the whole tree as a
        host's project or the next save holds it. */
    inline void parameterTree (const juce::XmlElement& xml)
    {
        if (! xml.getTagName().equalsIgnoreCase ("lumoraAPVTS"))
            return;

        juce::NamedValueSet attributes;
        attributes.setFromXmlAttributes (xml);

        for (auto* child : xml.getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("PARAM"))
                UntrustedInput::numberOf (child->getStringAttribute ("value"));

        if (auto saved = juce::ValueTree::fromXml (xml).createXml())
            saved->toString();
    }
}
