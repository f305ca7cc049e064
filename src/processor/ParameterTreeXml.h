#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The one road from outside XML (a state chunk or a preset file) into the parameter tree. */
namespace ParameterTreeXml
{
    /** Installs the XML as the tree's state when its root names the tree's type (letter case
        ignored); the tree keeps its own type name. Only what the plug-in itself writes comes in:
        the known root properties, each text as keptText makes it, and one PARAM child
        per parameter of the tree, its value a finite number clamped to range. A PARAM without a
        value sets its parameter's default; a parameter keeps its value when the XML has no usable
        PARAM for it (none, or only ones whose value is no finite number). Anything else (unknown
        properties, "earlyBetaVersion", other children, unknown or repeated ids, other attributes)
        is left out, so the next save holds none of it.
        Returns false, changing nothing, for any other root. */
    bool apply (juce::AudioProcessorValueTreeState& tree, const juce::XmlElement& xml);

    /** The longest text a kept property holds: far beyond any real name, author or path, yet a
        tree full of such texts, every character escaped, still saves well inside the largest
        chunk or preset file that is read back. */
    constexpr int maxTextLength = 4096;

    /** The text as a kept property holds it: without the characters stored text never holds
        (StoredText::clean), cut to maxTextLength characters. */
    juce::String keptText (const juce::String& text);

    /** Makes every attribute of the element its keptText before it is written, so that a text set
        during the session (an author typed at any length, a file name holding ESC) saves as it will
        load. */
    void keepTexts (juce::XmlElement& element);
}
