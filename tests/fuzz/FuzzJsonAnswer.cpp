// The web service's answers and the lines of the events file: parsed as raw bytes and as the text
// the callers hold, then read the way the update check, the assistant and the analytics upload do.
#include "io/UntrustedInput.h"

namespace
{
    void readAsTheCallersDo (const juce::var& answer)
    {
        // The update check.
        UntrustedInput::textOf (answer["latest_version"], 32);
        UntrustedInput::textOf (answer["download_url"], std::numeric_limits<int>::max());
        UntrustedInput::textOf (answer["message"], 256);
        (void) (bool) answer["use_message_as_status"];

        // The assistant.
        if (auto* object = answer.getDynamicObject())
        {
            object->getProperty ("status").toString();

            for (auto* name : { "widthAmount", "balanceAmount", "weightAmount", "softSatAmount", "softSatModeValue" })
                UntrustedInput::numberOf (object->getProperty (name));
        }

        // The analytics upload writes the events read back from the file.
        if (! answer.isVoid())
            juce::JSON::toString (answer, false, 15);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readAsTheCallersDo (UntrustedInput::parseJson (data, size));

    if (size <= (size_t) std::numeric_limits<int>::max())
        readAsTheCallersDo (UntrustedInput::parseJson (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size)));

    return 0;
}
