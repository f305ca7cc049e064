#pragma once

#include <juce_core/juce_core.h>

/** Parsing of text that comes from outside the plug-in: state chunks, preset and settings files,
    answers of the web service. Every reader here refuses rather than guesses. */
namespace UntrustedInput
{
    /** Parses XML from text alone. Documents with a DOCTYPE or entity declarations are refused, so
        nothing outside the text is ever read and no entity is expanded. */
    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

    /** parseXml of raw UTF-8 bytes. */
    std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes);

    /** True when parseXml would hand the text to JUCE's parser: no DOCTYPE or entity declaration,
        and nesting shallow enough for its recursion. For readers that parse with JUCE directly. */
    bool isSafeXml (const juce::String& text);

    /** Reads a file's text when it is a regular file (symbolic links followed) of at most maxBytes;
        returns false for anything else (folders, devices, pipes, larger files, read errors). */
    bool readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text);

    /** readTextFile, then parseXml. */
    std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes);

    /** Parses JSON whose nesting stays shallow; anything else gives a void var. */
    juce::var parseJson (const juce::String& text);

    /** parseJson of raw UTF-8 bytes. */
    juce::var parseJson (const void* data, size_t numBytes);

    /** The text of a JSON value: strings, numbers and bools as text, anything else empty, at most
        maxLength characters. */
    juce::String textOf (const juce::var& value, int maxLength);
}
