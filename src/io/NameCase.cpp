/*
 * Compares two names as a drive that ignores letter case would, through libunistring. The first
 * test compares the Unicode case-folded forms. Only where that finds the names different, or
 * fails, are both names put in upper case and compared, so a pair that folding keeps apart but
 * upper-casing joins still counts as one name.
 */
#include "NameCase.h"

#include <cstdlib>
#include <memory>
#include <unicase.h>

namespace
{
    /** The name in upper case, by Unicode's rules with no language's own; empty when it cannot be made. */
    std::string upperCaseOf (const juce::String& name)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (name.toRawUTF8());
        size_t length = 0;
        const std::unique_ptr<uint8_t, decltype (&std::free)> upper (u8_toupper (bytes, name.getNumBytesAsUTF8(), nullptr, nullptr,
                                                                                  nullptr, &length),
                                                                     &std::free);

        return upper != nullptr ? std::string (reinterpret_cast<const char*> (upper.get()), length) : std::string();
    }
}

bool NameCase::sameIgnoringCase (const juce::String& a, const juce::String& b)
{
    int order = 1;

    if (u8_casecmp (reinterpret_cast<const uint8_t*> (a.toRawUTF8()), a.getNumBytesAsUTF8(),
                    reinterpret_cast<const uint8_t*> (b.toRawUTF8()), b.getNumBytesAsUTF8(), nullptr, nullptr, &order) == 0
         && order == 0)
        return true;

    const auto upperA = upperCaseOf (a);
    // An empty upper-case form, from an empty name or a failed conversion, never counts as a
    // match.
    return ! upperA.empty() && upperA == upperCaseOf (b);
}
