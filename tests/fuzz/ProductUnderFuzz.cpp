#include "ProductUnderFuzz.h"

namespace ProductUnderFuzz
{
    ParameterTree& tree (int index)
    {
        static ParameterTree trees[2];
        return trees[index];
    }

    juce::File scratchFile (const juce::String& name)
    {
        static const struct ScratchFolder
        {
            ScratchFolder()  { folder.createDirectory(); }
            ~ScratchFolder() { folder.deleteRecursively(); }

            const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getNonexistentChildFile ("vantrel-fuzz", {}, false);
        } scratch;

        return scratch.folder.getChildFile (name);
    }
}

// The preset library's one call into the processor (after a load from the browser), which the fuzz
// build does not hold; the readers never reach it.
void CorvaneAudioProcessor::resetLoudness() noexcept {}
