/*
 * Checks preset names and creators in two ways: a whole-word, case-blind search through a built-in
 * word list, and an ordered series of file-name rules that reports the first one a name breaks.
 * presetFileIn puts the rules to use: it turns a name into the file inside a folder only when no
 * rule is broken. The word list is lowercased once so that each search needs only the text
 * lowercased.
 */
#include "PresetNameRules.h"
#include "io/StoredText.h"

namespace
{
    const juce::StringArray& prohibitedWords()
    {
        // Built once, on first use (thread-safe static initialisation), then only read.
        static const juce::StringArray words = []
        {
            static const char* const entries[] = {
               #include "wordlist/ProhibitedWords.inc"
            };

            // Entries are lowercased here so that matching them against the lowercased text
            // ignores case on both sides.
            juce::StringArray list;
            for (auto* entry : entries)
                list.add (juce::String (entry).toLowerCase());
            return list;
        }();

        return words;
    }

    // Locale-independent: only ASCII letters, digits and the underscore join words.
    bool isWordCharacter (juce::juce_wchar c) noexcept
    {
        // The cast to char comes only after the c < 128 test, so a wide character is never
        // truncated into the ASCII range and mistaken for a letter.
        return c == '_' || (c < 128 && juce::CharacterFunctions::isLetterOrDigit ((char) c));
    }

    // Example: "LPT9.backup" gives the stem "LPT9": four characters, starting "LPT" and ending in
    // '9', so it is reserved. "COM10" is five characters and "COM0" ends in '0', so neither is.
    bool isWindowsDeviceName (const juce::String& name)
    {
        // Windows treats "CON", "con.txt" or "COM1 .xml" as the device whatever follows the dot.
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return true;

        return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
                && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
    }
}

namespace PresetNameRules
{
    bool containsProhibitedWord (const juce::String& text)
    {
        const auto t = text.toLowerCase();
        const auto length = t.length();

        for (auto& word : prohibitedWords())
        {
            const auto wordLength = word.length();

            // The next search starts one past the last hit, so overlapping and later occurrences
            // are all tried. Example: the entry "ab" in "xab ab" is first found at 1, joined to
            // 'x', so it is skipped; the hit at 4 has a blank before it and the end after it, so
            // the text matches.
            for (auto i = t.indexOf (word); i >= 0; i = t.indexOf (i + 1, word))
            {
                const auto joinedBefore = i > 0 && isWordCharacter (t[i - 1]);
                // When i + wordLength equals length, the entry ends the text and nothing joins it
                // after.
                const auto joinedAfter = i + wordLength < length && isWordCharacter (t[i + wordLength]);

                if (! joinedBefore && ! joinedAfter)
                    return true;
            }
        }

        return false;
    }

    // The order of the checks decides which problem is reported. For example, "../x" breaks both
    // the ".." and the separator rule, but it reports parentFolder.
    FileNameProblem fileNameProblem (const juce::String& name)
    {
        if (name.isEmpty())
            return FileNameProblem::empty;

        // The character limit alone is not enough for the file name. 100 characters of three bytes
        // each make 300 bytes, plus 4 for ".xml", which is over 255, so that name fails the next
        // check.
        if (name.length() > maxNameLength)
            return FileNameProblem::tooLong;

        // Letters beyond ASCII take two to four bytes each.
        if ((name + ".xml").getNumBytesAsUTF8() > (size_t) maxFileNameBytes)
            return FileNameProblem::fileNameTooLong;

        if (name.contains (".."))
            return FileNameProblem::parentFolder;

        if (name.containsAnyOf ("/\\:"))
            return FileNameProblem::pathSeparator;

        if (name.startsWithChar ('~'))
            return FileNameProblem::leadingTilde;

        // Control characters are tested before storability, so a tab reports controlCharacter even
        // though XML would also reject some of them.
        for (auto c : name)
            if (c < 0x20 || c == 0x7f)
                return FileNameProblem::controlCharacter;

        for (auto c : name)
            if (! StoredText::isAllowed (c))
                return FileNameProblem::unstorableCharacter;

        // The empty check at the top guarantees that name[0] exists.
        const auto first = name[0], last = name.getLastCharacter();

        if (first == '.' || last == '.' || juce::CharacterFunctions::isWhitespace (first)
             || juce::CharacterFunctions::isWhitespace (last))
            return FileNameProblem::dotOrBlankAtEnds;

        return isWindowsDeviceName (name) ? FileNameProblem::reservedName : FileNameProblem::none;
    }

    bool isUsableAsFileName (const juce::String& name)
    {
        return fileNameProblem (name) == FileNameProblem::none;
    }

    juce::File presetFileIn (const juce::File& folder, const juce::String& name)
    {
        if (! isUsableAsFileName (name))
            return {};

        const auto file = folder.getChildFile (name + ".xml");
        // Even after the rules pass, the file is returned only if it resolves to a direct child of
        // the folder; otherwise the result is a default File.
        return file.getParentDirectory() == folder ? file : juce::File();
    }
}
