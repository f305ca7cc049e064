#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** Parsing of bytes that come from outside the plug-in: state chunks, preset and settings files,
    answers of the web service. Every reader here refuses rather than guesses, and none of them
    recurses on nesting. */
namespace UntrustedInput
{
    /** The largest XML document that is read. */
    constexpr size_t maxXmlBytes = 1 << 20;

    /** The deepest element nesting that is read; every file the plug-in writes stays far above it. */
    constexpr int maxXmlDepth = 64;

    /** The most attributes one element may carry. */
    constexpr int maxXmlAttributes = 64;

    /** The most elements a document may hold; the plug-in's files hold a few dozen. */
    constexpr int maxXmlElements = 10000;

    /** Parses an XML document of UTF-8 bytes (at most maxXmlBytes) into the tree juce::XmlDocument
        gives for the files the plug-in writes. Refused (null): bytes that are no UTF-8, a DOCTYPE,
        any entity or notation declaration, processing instructions, nesting past maxXmlDepth, more
        than maxXmlAttributes on an element or maxXmlElements in all, and anything not well-formed. Nothing outside the bytes
        is ever read. A reference to a character XML 1.0 forbids (ForbiddenCharacterReferences), as
        earlier builds wrote for stray characters in names, is dropped, not refused. */
    std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes);

    /** parseXml of a string's UTF-8 bytes. */
    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

    /** Whether bytes are UTF-8 as the standard defines it: no overlong form, surrogate, value past
        U+10FFFF or broken sequence. JUCE makes a text of bytes without a length by copying them
        whole into the room their decoded characters need, so only such bytes may reach it so. */
    bool isWellFormedUtf8 (const char* bytes, size_t numBytes) noexcept;

    /** What became of reading a file's bytes. */
    enum class FileReading
    {
        read,           // a regular file (symbolic links followed) of at most maxBytes, all read
        missing,        // no such file
        tooLarge,       // a regular file of more than maxBytes, not read
        unreadable      // a folder, device, pipe or dangling link, no permission, a read error
    };

    /** Reads a file's bytes when it is a regular file (symbolic links followed) of at most maxBytes.
        shouldStop, when given, is asked before each file operation: once it is true, the reading
        ends there, unreadable, as nobody wants the bytes any more. */
    FileReading readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data,
                          const std::function<bool()>& shouldStop = {});

    /** readFile of a name within a folder: an opened folder's descriptor (the drive is then asked
        about that entry alone), or AT_FDCWD for a whole path. What the system says of the file once
        opened goes to opened, when given and the file is read. */
    FileReading readFile (int folder, const char* name, juce::int64 maxBytes, juce::MemoryBlock& data,
                          const std::function<bool()>& shouldStop = {}, struct stat* opened = nullptr);

    /** readFile, decoded as text the way juce::File reads text; false for anything but bytes read. */
    bool readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text);

    /** readFile, then parseXml of those bytes; null for anything but bytes read. */
    std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes);

    /** Parses JSON whose nesting stays shallow; anything else gives a void var. */
    juce::var parseJson (const juce::String& text);

    /** parseJson of raw UTF-8 bytes. */
    juce::var parseJson (const void* data, size_t numBytes);

    /** The text of a JSON value: strings, numbers and bools as text, anything else empty, at most
        maxLength characters. */
    juce::String textOf (const juce::var& value, int maxLength);

    /** The number a value holds, as juce::var and juce::String read it, except that a text whose
        exponent runs past four digits gives NaN: JUCE's reader gathers an exponent in an int without
        bound and overflows. For every number read from outside text. */
    double numberOf (const juce::var& value);
}
