#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>

/** What this instance last loaded from or wrote to each preset file, as a digest of its bytes: a
    rename writes the knobs only into a file that still holds that, and moves any other as it is,
    so that bytes another instance or program put there are never lost. The message thread's. */
class PresetFilesSeen
{
public:
    using Digest = std::array<unsigned char, 32>;

    static Digest digestOf (const juce::MemoryBlock& bytes);

    void saw (const juce::File& file, const Digest& digest)     { seen[file.getFullPathName()] = digest; }
    void forget (const juce::File& file)                        { seen.erase (file.getFullPathName()); }

    std::optional<Digest> lastSeen (const juce::File& file) const
    {
        const auto found = seen.find (file.getFullPathName());
        return found != seen.end() ? std::optional (found->second) : std::nullopt;
    }

private:
    std::map<juce::String, Digest> seen;
};
