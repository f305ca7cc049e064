#pragma once

#include "ParameterOverride.h"

#include <juce_core/juce_core.h>
#include <array>

class CorvaneAudioProcessor;

/** The "Suggest A Start" engine. */
class AssistantLumora
{
public:
    explicit AssistantLumora (CorvaneAudioProcessor& p);
    ~AssistantLumora();

    //==============================================================================
    // The parameter override table (message thread, except readOverridable).

    /** Binds every entry to the value it shadows; called last by the processor's constructor. */
    void resolveParameterOverrides();

    /** Snaps the value to the parameter's range and step, then stores it while the table is on. */
    void setOverrideValue (const char* parameterID, float value);

    /** Stores a value in the first bound entry of that ID while the table is on. */
    bool storeOverrideValue (const char* parameterID, float value);

    /** Switches the table on with every entry equal to its source's current value. */
    void captureOverrides();

    /** Writes every differing value to its parameter (host notified), then switches the table off. */
    void commitOverrides();

    /** What the processor reads for a shadowable value: the override while the table is on. */
    float readOverridable (const std::atomic<float>* source) const noexcept
    {
        if (overridesActive.load (std::memory_order_acquire))
            for (auto& entry : parameterOverrides)
                if (entry.source == source)
                    return entry.value.load (std::memory_order_relaxed);

        return source->load (std::memory_order_relaxed);
    }

    static constexpr int numOverrides = 12;
    std::array<ParameterOverride, numOverrides> parameterOverrides;
    std::atomic<bool> overridesActive { false };

private:
    CorvaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantLumora)
};
