#include "AssistantLumora.h"
#include "io/UntrustedInput.h"
#include "processor/DeviceIdentifier.h"

namespace
{
    constexpr const char* requestValueNames[] = {
        "width_targetDif", "width_dif",
        "balance_diff1", "balance_diff2", "balance_diff3", "balance_diff4", "balance_diff5", "balance_diff6",
        "weight_diff1", "weight_diff2", "weight_diff3", "weight_diff4", "weight_diff5", "weight_diff6",
        "bm1", "bm2", "bm3", "bm4", "bm5", "bm6"
    };

    static_assert (std::size (requestValueNames) == std::tuple_size_v<decltype (AssistantLumora::requestValues)>);

    /** Keeps a field of the answer unless it is a finite number (or a text holding one). */
    void readAmount (const juce::DynamicObject& answer, const char* name, float& amount)
    {
        const auto value = (float) UntrustedInput::numberOf (answer.getProperty (name));

        if (std::isfinite (value))
            amount = value;
    }
}

juce::var AssistantLumora::buildSuggestRequest (int tonal, int loudness, int aggressivity) const
{
    auto request = std::make_unique<juce::DynamicObject>();
    request->setProperty ("product", productCode);
    request->setProperty ("os", juce::SystemStats::getOperatingSystemName());
    request->setProperty ("id", getDeviceIdentifier());
    request->setProperty ("access-key", apiKey);
    request->setProperty ("tonal", tonal);
    request->setProperty ("loudness", loudness);
    request->setProperty ("aggressivity", aggressivity);

    for (size_t i = 0; i < requestValues.size(); ++i)
    {
        // JSON has no spelling for a non-finite number.
        const auto value = requestValues[i];
        request->setProperty (requestValueNames[i], std::isfinite (value) ? (double) value : 0.0);
    }

    return juce::var (request.release());
}

juce::String AssistantLumora::sendSuggestRequest (int tonal, int loudness, int aggressivity)
{
    const auto answer = postToService (juce::JSON::toString (buildSuggestRequest (tonal, loudness, aggressivity), false, 15));

    if (threadShouldExit())
        return {};

    if (! answer.connected)
    {
        requestFailed = true;
        return {};
    }

    const auto parsed = UntrustedInput::parseJson (answer.body);
    const auto* object = parsed.getDynamicObject();   // only a JSON object; var::isObject takes arrays too
    const auto status = object != nullptr ? object->getProperty ("status").toString() : juce::String();

    if (answer.statusCode == 403 || status == "NO_ACCESS")
    {
        noAccess = true;
        requestFailed = true;
        return answer.body;
    }

    // An error page or an empty body is no answer of the service: the run fails as it would
    // without a connection, rather than go on with the amounts of an earlier run.
    if (object == nullptr)
    {
        requestFailed = true;
        return answer.body;
    }

    readServerAmounts (object);
    return answer.body;
}

void AssistantLumora::parseServerResponse (const juce::String& answer)
{
    readServerAmounts (UntrustedInput::parseJson (answer).getDynamicObject());
}

void AssistantLumora::readServerAmounts (const juce::DynamicObject* answer)
{
    if (answer == nullptr)
        return;

    readAmount (*answer, "widthAmount", serverAmounts.widthAmount);
    readAmount (*answer, "balanceAmount", serverAmounts.balanceAmount);
    readAmount (*answer, "weightAmount", serverAmounts.weightAmount);
    readAmount (*answer, "softSatAmount", serverAmounts.softSatAmount);
    readAmount (*answer, "softSatModeValue", serverAmounts.softSatModeValue);
}

WebServiceRequest::Response AssistantLumora::postToService (const juce::String& body)
{
    // A fresh request per run: cancelling one also refuses everything it would send later.
    WebServiceRequest request;

    {
        const std::scoped_lock lock (requestLock);

        if (threadShouldExit())
            return {};

        liveRequest = &request;
    }

    const auto response = request.send (serviceAddress, body, WebService::jsonHeaders (apiKey),
                                        intervals.requestTimeout, maxAnswerBytes);

    const std::scoped_lock lock (requestLock);
    liveRequest = nullptr;
    return response;
}
