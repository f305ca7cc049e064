// Preset and settings files: parsed from the file's bytes as the readers do, then read as settings
// and as a preset.
#include "ReadLikeTheProduct.h"
#include "io/UntrustedInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (auto xml = UntrustedInput::parseXml (data, size))
    {
        ReadLikeTheProduct::settings (*xml);
        ReadLikeTheProduct::parameterTree (*xml);
    }

    return 0;
}
