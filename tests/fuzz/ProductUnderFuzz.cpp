#include "ProductUnderFuzz.h"

#include <cstdlib>

namespace ProductUnderFuzz
{
    ParameterTree& tree (int index)
    {
        static ParameterTree trees[2];
        return trees[index];
    }

    juce::File scratchFile (const juce::String& name)
    {
        // Made by mkdtemp: the targets fuzz side by side, and a name looked for and then made could
        // be taken by another target in between, which removes it when it ends.
        static const struct ScratchFolder
        {
            ~ScratchFolder() { folder.deleteRecursively(); }

            static juce::File make()
            {
                auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantrel-fuzz-XXXXXX").getFullPathName().toStdString();
                if (::mkdtemp (path.data()) == nullptr)
                    std::abort();

                return juce::File (juce::String (path));
            }

            const juce::File folder = make();
        } scratch;

        return scratch.folder.getChildFile (name);
    }
}

// The preset library's one call into the processor (after a load from the browser), which the fuzz
// build does not hold; the readers never reach it.
void CorvaneAudioProcessor::resetLoudness() noexcept {}
