#pragma once

#include "ParameterOverride.h"
#include "WebService.h"
#include "dsp/LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include <array>
#include <mutex>

class CorvaneAudioProcessor;

/** The "Suggest A Start" engine: measures the input for a few seconds, asks the web service for
    amounts, completes them with local rules and commits the result to the host parameters.

    Threads: the audio thread feeds `process`; the message thread runs the panel's calls and the
    timer (the run's state machine); the "Assistant Thread" sends the run's one request. The audio
    thread never posts anything: it publishes through atomics that the timer reads. */
class AssistantLumora : public juce::Thread,
                        public juce::Timer
{
public:
    explicit AssistantLumora (CorvaneAudioProcessor& p);
    ~AssistantLumora() override;

    /** Milliseconds each step of a run waits before the next one. */
    struct Intervals
    {
        int signalPoll = 20;          // while waiting for the first block with signal
        int firstTick = 30;           // from that block to the start of the collection
        int afterStart = 100;
        int whileCollecting = 20;
        int afterHandOver = 2500;
        int whileAwaitingAnswer = 100;
        int afterAnswer = 1200;
        int afterAnnouncement = 3000;
        int afterCommit = 60000;
        int requestPoll = 300;        // the engine thread's turn
        int requestTimeout = 9000;    // connecting, and any pause in the answer
    };

    static constexpr const char* noticeText = "We will send only measurements to the server, which calculates\n"
                                              "the output. Your music won't be sent anywhere.";
    static constexpr const char* startingText = "Starting analysis...";
    static constexpr const char* feedAudioText = "Feed audio to start";
    static constexpr const char* settingLevelText = "Setting input level";
    static constexpr const char* contactingText = "Contacting the server";
    static constexpr const char* connectedText = "Connected successfully";
    static constexpr const char* fineTuningText = "Fine-tuning";
    static constexpr const char* committedText = "valid";
    static constexpr const char* connectionFailedText = "Check your internet connection and try again.";
    static constexpr const char* unavailableText = "Suggest a Start isn't available for this device.";

    static constexpr const char* suggestPath = "/suggest-a-start/vantrel-cut";
    static constexpr const char* apiKeySetting = "assistantApiKey";
    static constexpr int maxAnswerBytes = 65536;
    static constexpr int threadStopWaitMs = 2000;   // a cancelled request returns within about a second

    //==============================================================================
    /** Starts a run with the panel's three choices (message thread). */
    void startMeasure (int tonal, int loudness, int aggressivity);

    /** Cancels whatever runs, without committing, and returns to idle (message thread). */
    void resetToIdle();

    /** Audio thread: the processor's input block, before any stage runs. */
    void process (const juce::dsp::AudioBlock<float>& input) noexcept;

    /** Prepares and starts the mid and side meters; nothing while the host has not prepared. */
    void setupLoudnessMeters (double sampleRate, int samplesPerBlock);

    /** The status text, copied under its lock. */
    juce::String getStatusText() const;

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

    //==============================================================================
    // The run's local rules, called by the state machine (message thread).

    /** Median of one balance band (1 to 6) over the rows of the readings. */
    static float medianOfBand (const juce::dsp::Matrix<float>& readings, int band);

    /** The "modeChoice" index for the choices and the run's maximum gain reduction (dB). */
    static int suggestedMode (int tonal, int loudness, float maxGainReductionDb);

    void applyGainSuggestion();
    void computeWidthDifferences();
    void computeBalanceDifferences();
    void computeWeightDifferences();
    void computeSoftSatMeasures();
    void applyReleaseSuggestion();
    void applyModeSuggestion();
    void applyBalanceSuggestion();
    void applySoftSatSuggestion();
    void applySecondGainPass();

    //==============================================================================
    // The suggest-a-start request (engine thread).

    /** Sends the run's measurements and records the outcome; returns the answer text. */
    juce::String sendSuggestRequest (int tonal, int loudness, int aggressivity);

    /** Stores the amounts of an answer that is a JSON object; anything else changes nothing. */
    void parseServerResponse (const juce::String& answer);

    /** The request body, fields in the service's order. */
    juce::var buildSuggestRequest (int tonal, int loudness, int aggressivity) const;

    //==============================================================================
    Intervals intervals;

    std::atomic<bool> measuring { false };
    std::atomic<bool> signalDetected { false };
    std::atomic<bool> measurementComplete { false };
    std::atomic<bool> isBusy { false };

    std::atomic<int> tonalChoice { -1 };          // 0 Controlled, 1 Lively
    std::atomic<int> loudnessChoice { -1 };       // 0 Natural, 1 Normal, 2 Loud, 3 Extreme
    std::atomic<int> aggressivityChoice { -1 };   // 0 Smooth, 1 Medium, 2 Bold, 3 Aggressive

    juce::SpinLock statusLock;
    juce::String statusText { noticeText };

    /** The audio feed's step: 0 wait for signal, -1 idle, 1 collect, 2 collected, 3 after the collection. */
    std::atomic<int> audioStage { 0 };

    /** The state machine's state, 0 to 6. */
    std::atomic<int> timerState { 0 };

    std::atomic<float> measuredLoudness { -300.0f };
    float maxGainReduction = 0.0f;
    std::array<float, 6> bandMedians {};

    LoudnessMeter midMeter, sideMeter;
    std::atomic<float> midLoudness { -300.0f };
    std::atomic<float> sideLoudness { -300.0f };

    static constexpr float widthTarget = 7.5f;
    static constexpr std::array<float, 5> weightReference { 0.25f, 0.21f, 0.001f, 0.001f, 0.001f };         // bands 2 to 6
    static constexpr std::array<float, 6> balanceReference { 0.001f, 0.001f, 0.323f, 0.24f, 0.158f, 0.026f };

    static constexpr int numOverrides = 12;
    std::array<ParameterOverride, numOverrides> parameterOverrides;
    std::atomic<bool> overridesActive { false };

    /** width_targetDif, width_dif, balance_diff1-6, weight_diff1-6, bm1-6. */
    std::array<float, 20> requestValues {};

    struct ServerAmounts
    {
        float widthAmount = 0.0f, balanceAmount = 0.0f, weightAmount = 0.0f,
              softSatAmount = 0.0f, softSatModeValue = 0.0f;
    };

    /** The last answer's amounts; kept from run to run. */
    ServerAmounts serverAmounts;

    juce::dsp::Matrix<float> readings { 6, 6 };

    const juce::String productCode { "Zephel" };

    /** Read from the shipped settings when a run starts; serviceAddress is the full endpoint,
        empty when they name no allowed address. */
    juce::String apiKey, serviceAddress;

    std::atomic<bool> requestPending { true };
    std::atomic<bool> requestFailed { false };
    std::atomic<bool> noAccess { false };

private:
    void run() override;
    void timerCallback() override;

    void initialiseOverrideIDs();
    void setStatus (const juce::String& text, bool busy);
    void readServiceSettings();
    void stopRun();
    void clearRunState();
    void resetMeasurement();

    /** Asks the engine thread to end and cancels its live request, then waits for it; it is never
        killed, and never left running into the next run. */
    void stopEngineThread (int timeoutMs);
    void cancelLiveRequest();
    void stopLoudnessMeters();

    void collectBandReading() noexcept;
    void pushMidSide (const juce::dsp::AudioBlock<float>& input) noexcept;

    // One tick of each state.
    void awaitSignal();
    void startCollecting();
    void awaitCollection();
    void handOverToRequest();
    void applyAnswer();
    void announceFineTuning();
    void fineTuneAndCommit();
    void logMinuteAfterCommit();
    void endFailedRun();
    void endRunWithNothingMeasured();

    float hostOutputDb() const;

    WebServiceRequest::Response postToService (const juce::String& body);

    /** Stores the amounts of a parsed answer; nothing when it is not a JSON object. */
    void readServerAmounts (const juce::DynamicObject* answer);

    CorvaneAudioProcessor& processor;

    // Audio thread only.
    juce::AudioBuffer<float> midBuffer { 1, 4096 }, sideBuffer { 1, 4096 };
    int readingCount = 0;

    std::atomic<bool> silenceSeen { false };
    std::atomic<bool> metersPrepared { false };
    bool signalAnnounced = false;
    bool waitingAnnounced = false;

    std::mutex requestLock;
    WebServiceRequest* liveRequest = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantLumora)
};
