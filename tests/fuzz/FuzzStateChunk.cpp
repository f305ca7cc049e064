// The state chunk a host hands back: decoded as setStateInformation decodes it, then read as the
// parameter tree.
#include "ReadLikeTheProduct.h"
#include "processor/StateChunk.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    if (auto xml = StateChunk::decode (data, (int) size))
        ReadLikeTheProduct::parameterTree (*xml);

    return 0;
}
