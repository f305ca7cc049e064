#pragma once

#include "io/OpenedFolder.h"
#include "services/PresetManagerLumora.h"

namespace testing_support
{
    /** Writes the tree as a preset file, the bytes Save writes (presetFileBytes), through the one
        file writer, replacing an old file only with a complete new one. */
    inline bool savePresetAsXML (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                                 const juce::String& author, const juce::String& presetName)
    {
        const auto bytes = PresetManagerLumora::presetFileBytes (tree, author, presetName);
        return ! bytes.isEmpty() && OpenedFolder::writeFile (file, bytes).wasWritten();
    }

    /** readPresetFile, then loadPreset, as a click on a row loads a preset. */
    inline bool loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
    {
        return PresetManagerLumora::loadPreset (tree, PresetManagerLumora::readPresetFile (file, tree.state.getType()), file);
    }

    /** A rename as a Rename press and its OK make it: the preset found, then renamed within its folder. */
    inline PresetManagerLumora::Renamed renamePresetFile (const juce::File& oldFile, const juce::File& newFile, const juce::MemoryBlock& newBytes,
                                                          const std::optional<PresetManagerLumora::Digest>& inEffect, bool replaceTaken)
    {
        if (oldFile.getParentDirectory() != newFile.getParentDirectory())
            return PresetManagerLumora::Renamed::failed;

        return PresetManagerLumora::renamePresetFile (PresetManagerLumora::findPreset (oldFile), newFile.getFileName(), newBytes, inEffect,
                                                      replaceTaken);
    }
}
