// The state chunk a host hands back: read as setStateInformation reads it, into the plug-in's
// parameter tree; the next save of that tree must read back.
#include "ProductUnderFuzz.h"
#include "processor/ParameterTreeXml.h"
#include "processor/StateChunk.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& tree = ProductUnderFuzz::tree();

    if (auto xml = StateChunk::decode (data, (int) size); xml != nullptr && ParameterTreeXml::apply (tree.apvts, *xml))
    {
        juce::MemoryBlock saved;
        StateChunk::encode (*tree.apvts.copyState().createXml(), saved);

        if (StateChunk::decode (saved.getData(), (int) saved.getSize()) == nullptr)
            __builtin_trap();
    }

    return 0;
}
