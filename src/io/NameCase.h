#pragma once

#include <juce_core/juce_core.h>

/** Letter case of file names as a drive that ignores it compares them, in every script (é and É,
    Σ and ς, Ж and ж), whatever locale the host has set: JUCE's own comparison folds through the
    C library's locale, which in a host that sets none folds A to Z alone. */
namespace NameCase
{
    /** Whether two names differ in letter case alone: equal once case-folded, or once in upper
        case (such drives store an upper-case table: "ı" and "I" are one name there). */
    bool sameIgnoringCase (const juce::String& a, const juce::String& b);
}
