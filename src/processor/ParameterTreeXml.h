#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The one road from outside XML (a state chunk or a preset file) into the parameter tree. */
namespace ParameterTreeXml
{
    /** Installs the XML as the tree's state when its root names the tree's type (letter case
        ignored). The tree keeps its own type name and "earlyBetaVersion" never enters it. Only
        PARAM children reach the parameters, their values clamped to range; a child of another tag
        that names a parameter is dropped, and a parameter keeps its value when the XML has no
        PARAM for it or one whose value is not a finite number.
        Returns false, changing nothing, for any other root. */
    bool apply (juce::AudioProcessorValueTreeState& tree, juce::XmlElement& xml);
}
