#pragma once

#include "io/AtomicFileWriter.h"
#include "services/PresetManagerLumora.h"

namespace testing_support
{
    /** Writes the tree as a preset file, the bytes Save writes (presetFileBytes), through the one
        file writer, replacing an old file only with a complete new one. */
    inline bool savePresetAsXML (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                                 const juce::String& author, const juce::String& presetName)
    {
        const auto bytes = PresetManagerLumora::presetFileBytes (tree, author, presetName);
        return ! bytes.isEmpty() && AtomicFileWriter::write (file, bytes).wasWritten();
    }
}
