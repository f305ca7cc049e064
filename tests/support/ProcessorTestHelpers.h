#pragma once

#include "processor/CorvaneAudioProcessor.h"

namespace testing_support
{
    /** Sets a host parameter to a value in its own units, notifying the host like an edit would. */
    inline void setHostValue (CorvaneAudioProcessor& processor, const char* id, float plain)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    inline float hostValue (CorvaneAudioProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    /** Intervals that let a whole assistant run pass in well under a second. */
    inline AssistantLumora::Intervals fastAssistantIntervals()
    {
        AssistantLumora::Intervals fast;
        fast.signalPoll = 5;
        fast.firstTick = 5;
        fast.afterStart = 5;
        fast.whileCollecting = 5;
        fast.afterHandOver = 5;
        fast.whileAwaitingAnswer = 5;
        fast.afterAnswer = 5;
        fast.afterAnnouncement = 5;
        fast.afterCommit = 200;
        fast.requestPoll = 5;
        return fast;
    }

    /** The assistant's override value of an ID, or -1 when the table has no such entry. */
    inline float overrideValue (const AssistantLumora& assistant, const char* id)
    {
        for (auto& entry : assistant.parameterOverrides)
            if (juce::String (entry.parameterID) == id)
                return entry.value;

        return -1.0f;
    }
}
