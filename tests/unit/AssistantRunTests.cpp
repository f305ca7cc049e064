#include "ProcessorTestHelpers.h"
#include "ProcessorTestHost.h"
#include "StandInServer.h"
#include "processor/DeviceIdentifier.h"

#include <thread>

using testing_support::hostValue;
using testing_support::overrideValue;
using testing_support::pumpUntil;
using testing_support::setHostValue;
using testing_support::StandInServer;

namespace
{
    constexpr const char* suggestPath = "/suggest-a-start/vantrel-cut";
    // The request is expected to carry this value both in its X-API-Key header and in its
    // access-key field.
    constexpr const char* testApiKey = "TestAssistantKey0123456789";

    // Distinct values the suggestions would change, so an accidental write to the host is always
    // visible. Output is included because no suggestion may touch it.
    const char* const hostSettings[][2] = {
        { "threshold", "4" }, { "release", "6" }, { "modeChoice", "0" }, { "balance", "2" },
        { "balanceBypassed", "1" }, { "softSat", "1" }, { "softSatMode", "0" }, { "weight", "1" },
        { "width", "1" }, { "stereoLink", "50" }, { "matchGainButton", "1" }, { "output", "-1" },
    };
}

/** A processor whose settings point at a stand-in web service on loopback. */
class AssistantRunTest : public MessageLoopTest
{
protected:
    // The shared server answers nothing until a test scripts it.
    AssistantRunTest() { makeProcessor (server.baseAddress()); }

    /** A fresh prepared processor with the host's values set and the service at that address. */
    void makeProcessor (const juce::String& serviceAddress)
    {
        // The previous processor is destroyed first, so its assistant thread and timers are gone
        // before the new one starts.
        processor.reset();
        processor = std::make_unique<CorvaneAudioProcessor>();
        // Short waits keep the runs quick.
        processor->assistant.intervals = testing_support::fastAssistantIntervals();
        // Sixty seconds keeps an applied answer in the override state long enough for checks to
        // run, instead of moving on to the commit.
        processor->assistant.intervals.afterAnswer = 60000;   // an applied answer stays in view
        // Preparing at 48 kHz with 512-sample blocks gives the meters and the balance stage a
        // context before any audio is fed.
        ProcessorTestHost (*processor).prepareAndResume (48000.0, 512);
        useService (serviceAddress);

        // Host values are set after preparation, so preparation cannot overwrite them.
        for (auto& setting : hostSettings)
            setHostValue (*processor, setting[0], juce::String (setting[1]).getFloatValue());
    }

    AssistantLumora& assistant() { return processor->assistant; }

    void useService (const juce::String& baseAddress)
    {
        // The assistant reads the service address from the shipped settings when it sends, so
        // changing it between runs retargets the same processor.
        processor->analytics.shippedSettings.setValue (WebService::baseAddressKey, baseAddress);
    }

    void expectHostValuesUntouched()
    {
        for (auto& setting : hostSettings)
            EXPECT_FLOAT_EQ (hostValue (*processor, setting[0]), juce::String (setting[1]).getFloatValue()) << setting[0];
    }

    /** A run fed by hand, with six published band readings, up to the hand-over to its request.
        The output meter hears none of it: the loudness it shows at the sixth reading is given. */
    bool runUntilRequest (float outputLoudness = -20.0f)
    {
        auto& engine = assistant();
        // The run uses tonal 1, loudness 2 and aggressivity 2, the values the full-run test later
        // finds in the request body.
        engine.startMeasure (1, 2, 2);
        feed (0.5f);

        // Waits until measuring has begun and the output meter has finished its reset. Setting the
        // loudness any earlier would let that reset wipe it.
        if (! pumpUntil ([&] { return engine.timerState == 1 && ! processor->outputMeter.resetRequested; }))
            return false;

        // Stands in for what the output meter would have integrated, since this hand-fed audio
        // never reaches it.
        processor->outputMeter.integratedLoudness = outputLoudness;

        for (int reading = 0; reading < 6; ++reading)
        {
            // Each pass looks to the assistant like a fresh measurement window: new band values,
            // with the taken flag cleared so the assistant will collect them.
            processor->balanceProcessor.bandMeasurements.fill (0.2f);
            processor->balanceProcessor.measurementTaken = false;
            // The block gives process a chance to collect the reading.
            feed (0.5f);
        }

        // State 3 means the six readings were collected and the request handed over.
        return pumpUntil ([&] { return engine.timerState == 3; });
    }

    /** The same, until the answer is applied or the run has failed. */
    bool runUntilAnswered()
    {
        auto& engine = assistant();
        // Failure counts as finished only once the timer has stopped, so the assertions that
        // follow see a run that has fully ended. The longer wait covers a request timeout.
        return runUntilRequest()
            && pumpUntil ([&] { return engine.timerState >= 4 || (engine.requestFailed && ! engine.isTimerRunning()); }, 15000);
    }

    void feed (float level)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), level, 512);
        // The right channel at half the left gives nonzero mid and side signals for the width
        // meters.
        juce::FloatVectorOperations::fill (block.getWritePointer (1), level * 0.5f, 512);
        assistant().process (juce::dsp::AudioBlock<float> (block));
    }

    StandInServer server;
    std::unique_ptr<CorvaneAudioProcessor> processor;
};

TEST_F (AssistantRunTest, EachAnswerEndsTheRequestAsTheServiceMeantIt)
{
    // One scripted answer, the expected outcome, and the override values expected once an answer
    // is applied.
    struct Case
    {
        const char* name;
        int status;
        const char* body;
        bool fails;
        const char* statusText;
        float width, balance, weight, softSat, softSatMode;   // the override values once applied
    };

    // NO_ACCESS and 403 mean the service refused the device. A lower-case status is not a refusal,
    // and a 500 carrying amounts is still applied. Bodies that are not objects, and a redirect,
    // count as a lost connection. Out-of-range amounts are clamped: weight 50 becomes 10 and mode
    // 9 becomes 2. The capped balance of 5 follows from tonal choice 1.
    const Case cases[] = {
        { "five amounts", 200, R"({"widthAmount": 3.5, "balanceAmount": 9, "weightAmount": 2.5, "softSatAmount": 4, "softSatModeValue": 1.6})",
          false, AssistantLumora::connectedText, 3.5f, 5.0f, 2.5f, 4.0f, 2.0f },
        { "refused device", 200, R"({"status": "NO_ACCESS", "widthAmount": 3})", true, AssistantLumora::unavailableText, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "forbidden", 403, R"({"widthAmount": 3, "balanceAmount": 1})", true, AssistantLumora::unavailableText, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "status in other letter case", 200, R"({"status": "no_access", "widthAmount": 1})",
          false, AssistantLumora::connectedText, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "server error with an amount", 500, R"({"widthAmount": 2})", false, AssistantLumora::connectedText, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "not JSON", 200, "<html>maintenance</html>", true, AssistantLumora::connectionFailedText, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "empty", 200, "", true, AssistantLumora::connectionFailedText, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "array", 200, R"([{"widthAmount": 3}])", true, AssistantLumora::connectionFailedText, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "amounts as text", 200, R"({"widthAmount": "1.5", "balanceAmount": "4", "softSatModeValue": "1"})",
          false, AssistantLumora::connectedText, 1.5f, 4.0f, 0.0f, 0.0f, 1.0f },
        { "exponent past int", 200, R"({"widthAmount": "3e4294967296", "balanceAmount": 2})",
          false, AssistantLumora::connectedText, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f },
        { "not finite or out of range", 200, R"({"widthAmount": "nan", "balanceAmount": -3, "weightAmount": 50, "softSatAmount": "inf", "softSatModeValue": 9})",
          false, AssistantLumora::connectedText, 0.0f, 0.0f, 10.0f, 0.0f, 2.0f },
        { "redirect", 302, "", true, AssistantLumora::connectionFailedText, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new server per case keeps each request log down to that case's one request.
        StandInServer service;
        StandInServer::Answer answer = StandInServer::json (c.body, c.status);

        // The redirect points at a path that would answer with an amount, so following it would
        // show up as a width of 7 and a second request.
        if (c.status == 302)
            answer.headers.set ("Location", service.baseAddress() + "/elsewhere");

        service.script (suggestPath, { answer });
        service.script ("/elsewhere", { StandInServer::json (R"({"widthAmount": 7})") });

        // A fresh processor per case starts every run with zero amounts and host values untouched.
        makeProcessor (service.baseAddress());
        ASSERT_TRUE (runUntilAnswered());
        auto& engine = assistant();

        EXPECT_EQ (engine.getStatusText(), c.statusText);
        EXPECT_EQ (engine.requestFailed.load(), c.fails);
        EXPECT_FALSE (engine.isBusy);
        // Neither a failure nor a redirect sends a second request.
        EXPECT_EQ (service.requests().size(), 1) << "one request, never retried nor redirected";

        if (c.fails)
        {
            // Only a refusal by the service sets noAccess; a broken answer does not.
            EXPECT_EQ (engine.noAccess.load(), juce::String (c.statusText) == AssistantLumora::unavailableText);
            EXPECT_FALSE (engine.overridesActive);
            EXPECT_FALSE (engine.isTimerRunning());
            EXPECT_FALSE (engine.isThreadRunning());
            EXPECT_FLOAT_EQ (engine.serverAmounts.widthAmount, 0.0f) << "a failed answer reads no amounts";
            expectHostValuesUntouched();
            continue;
        }

        EXPECT_TRUE (engine.overridesActive);
        EXPECT_FLOAT_EQ (overrideValue (engine, "width"), c.width);
        EXPECT_FLOAT_EQ (overrideValue (engine, "balance"), c.balance);
        EXPECT_FLOAT_EQ (overrideValue (engine, "weight"), c.weight);
        EXPECT_FLOAT_EQ (overrideValue (engine, "softSat"), c.softSat);
        EXPECT_FLOAT_EQ (overrideValue (engine, "softSatMode"), c.softSatMode);
        // Returns to idle so no applied answer goes on to commit while the next case's processor
        // replaces this one.
        engine.resetToIdle();
    }
}

TEST_F (AssistantRunTest, LostConnectionsEndTheRunWithoutTouchingTheHost)
{
    StandInServer::Answer drop;
    drop.drop = true;
    // The connection is closed without sending any answer.
    server.script (suggestPath, { drop });

    StandInServer tls (StandInServer::Protocol::https);
    tls.script (suggestPath, { StandInServer::json (R"({"widthAmount": 3})") });

    StandInServer stalled;
    stalled.script (suggestPath, { StandInServer::stall (30.0) });
    // One second, so the stalled server fails the run by timeout within the wait.
    assistant().intervals.requestTimeout = 1000;

    // A dropped answer, nothing listening, a server whose certificate nobody vouches for, and one
    // that takes the request but never answers.
    for (const auto& address : { server.baseAddress(), StandInServer::refusedAddress(), tls.baseAddress(), stalled.baseAddress() })
    {
        SCOPED_TRACE (address);
        useService (address);

        // One processor serves all four addresses, so each failed run must end fully, with no
        // timer or thread left, for the next run to start.
        ASSERT_TRUE (runUntilAnswered());
        auto& engine = assistant();
        EXPECT_EQ (engine.getStatusText(), AssistantLumora::connectionFailedText);
        EXPECT_FALSE (engine.noAccess);
        EXPECT_FALSE (engine.isBusy);
        EXPECT_FALSE (engine.overridesActive);
        EXPECT_FALSE (engine.isTimerRunning());
        EXPECT_FALSE (engine.isThreadRunning());
        // A failed run also stops the meter's thread, not just the request thread.
        EXPECT_FALSE (engine.midMeter.isThreadRunning());
        expectHostValuesUntouched();
    }
}

TEST_F (AssistantRunTest, NothingMeasuredAtTheOutputEndsTheRunWithoutAskingOrCommitting)
{
    server.script (suggestPath, { StandInServer::json (R"({"widthAmount": 3})") });

    // -300 is the never-measured loudness, so the run must stop before sending anything.
    ASSERT_TRUE (runUntilRequest (-300.0f));
    auto& engine = assistant();
    // The failure comes after the hand-over, so the test waits for the timer itself to stop.
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.isTimerRunning(); }));

    EXPECT_EQ (engine.getStatusText(), AssistantLumora::connectionFailedText);
    EXPECT_TRUE (engine.requestFailed);
    EXPECT_FALSE (engine.noAccess);
    EXPECT_FALSE (engine.isBusy);
    EXPECT_FALSE (engine.overridesActive);
    EXPECT_FALSE (engine.isThreadRunning());
    // Gives any late request time to arrive before checking that none was sent.
    pumpMessages (100);
    EXPECT_EQ (server.requests().size(), 0);
    expectHostValuesUntouched();
}

TEST_F (AssistantRunTest, StoppingDuringAStalledRequestCancelsItPromptly)
{
    server.script (suggestPath, { StandInServer::stall (30.0) });

    // Three ways to end a run while its request is still waiting for an answer: a reset, a new run
    // over it, and destroying the processor.
    const std::pair<const char*, std::function<void()>> stoppers[] = {
        { "reset", [this] { assistant().resetToIdle(); } },
        { "new run", [this] { assistant().startMeasure (0, 0, 0); } },
        { "destruction", [this] { processor.reset(); } },
    };

    for (auto& [name, stop] : stoppers)
    {
        SCOPED_TRACE (name);
        makeProcessor (server.baseAddress());

        const auto requestsBefore = server.requests().size();
        ASSERT_TRUE (runUntilRequest());
        // Waits until the server holds the request, so the stop really cancels a request in flight
        // and not one that has not yet been sent.
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1));

        const auto started = juce::Time::getMillisecondCounter();
        stop();
        // The stop must return within the thread's stop wait plus a second's margin, well short of
        // the 30-second stall.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) AssistantLumora::threadStopWaitMs + 1000);

        // With the processor destroyed there is no engine left to inspect.
        if (processor == nullptr)
            continue;

        // The cancelled request leaves nothing behind: no failure, no text of its own.
        pumpMessages (100);
        // A cancelled request does not count as a failure and leaves no failure text.
        EXPECT_FALSE (assistant().requestFailed);
        EXPECT_EQ (assistant().timerState, 0);
        EXPECT_NE (assistant().getStatusText(), AssistantLumora::connectionFailedText);

        assistant().resetToIdle();
        EXPECT_FALSE (assistant().isThreadRunning());
        expectHostValuesUntouched();
    }
}

TEST_F (AssistantRunTest, WholeRunMeasuresAsksAndCommitsThroughTheProcessingRoad)
{
    server.script (suggestPath, { StandInServer::json (R"({"widthAmount": 3.5, "balanceAmount": 9, "weightAmount": 2.5, "softSatAmount": 4, "softSatModeValue": 1.6})") });
    // With analytics opted in, the run's snapshot events are written to the events file checked at
    // the end.
    processor->analytics.optUserIn (true);

    auto& engine = assistant();
    // Long enough for the limiter to meet the first pass's gain, and for the fine-tuning to hear
    // the suggestion.
    engine.intervals.afterHandOver = 400;
    // Long enough for the limiter to meet the first pass's gain and for the fine-tuning to hear
    // the suggestion.
    engine.intervals.afterAnswer = 600;
    engine.intervals.afterAnnouncement = 600;

    struct Notifications : juce::AudioProcessorListener
    {
        explicit Notifications (AssistantLumora& e) : engine (e) {}

        // Records each parameter change together with the state the run was in, which shows
        // whether the host was touched before the commit.
        void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
        {
            const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]);
            changed.add (parameter->getParameterID());
            statesAtChange.add (engine.timerState);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        AssistantLumora& engine;
        juce::StringArray changed;
        juce::Array<int> statesAtChange;
    } notifications (engine);

    processor->addListener (&notifications);

    // The host's audio thread, about twice as fast as real time: noise with a side signal 0.3 times
    // the mid signal, and a click now and then for the limiter to catch.
    std::atomic<bool> stopAudio { false };
    // The audio thread is separate from the message loop, as in a host, so the run's timers and
    // the audio race for real.
    std::thread audio ([&]
    {
        ProcessorTestHost audioHost (*processor);
        juce::Random random (7);
        juce::AudioBuffer<float> block (2, 512);
        juce::int64 sampleCount = 0;

        while (! stopAudio)
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                // A click every 2400 samples, which is every 50 ms at 48 kHz.
                const auto click = sampleCount++ % 2400 == 0;
                const auto mid = click ? 0.8f : 0.1f * (2.0f * random.nextFloat() - 1.0f);
                // The side signal spans 0.3 times the mid signal's range, so the measured width
                // should come out near 20·log10(1/0.3), about 10.5 dB.
                const auto side = 0.03f * (2.0f * random.nextFloat() - 1.0f);
                block.setSample (0, i, mid + side);
                block.setSample (1, i, mid - side);
            }

            audioHost.process (block);
            // About 5 ms per 512-sample block, against roughly 10.7 ms of audio at 48 kHz.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    engine.startMeasure (1, 2, 2);

    // Either an answer is applied or the run has stopped; the second pass's loudness and the
    // commit come after this.
    const auto answered = pumpUntil ([&] { return engine.timerState >= 4 || ! engine.isTimerRunning(); }, 120000);
    const auto firstLoudness = engine.measuredLoudness.load();
    const auto firstPass = overrideValue (engine, "threshold");
    const auto requests = server.requests();
    // Before the commit, suggestions live only in the override table.
    expectHostValuesUntouched();

    // State 6 follows the commit, so reaching it means the commit ran.
    const auto committed = answered && pumpUntil ([&] { return engine.timerState == 6; }, 20000);
    const auto secondLoudness = engine.measuredLoudness.load();
    // The timer stops once the minute-after snapshot has been logged.
    const auto minuteLogged = committed && pumpUntil ([&] { return ! engine.isTimerRunning(); }, 5000);

    stopAudio = true;
    audio.join();
    processor->removeListener (&notifications);

    ASSERT_TRUE (answered);
    ASSERT_TRUE (committed) << engine.getStatusText();
    EXPECT_TRUE (minuteLogged);

    // The request: the run's choices and measurements, nothing else.
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);

    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, suggestPath);
    EXPECT_EQ (request.headers["Content-Type"], "application/json");
    EXPECT_EQ (request.headers["X-API-Key"], testApiKey);
    // A JSON body on a single line would fail this check.
    EXPECT_TRUE (request.body.containsChar ('\n')) << "the writer's multi-line layout";

    const auto body = juce::JSON::parse (request.body);
    ASSERT_NE (body.getDynamicObject(), nullptr);

    juce::StringArray names;
    for (auto& property : body.getDynamicObject()->getProperties())
        names.add (property.name.toString());

    // The property names must appear in exactly this order, with no field left out or added.
    EXPECT_EQ (names.joinIntoString (","),
               "product,os,id,access-key,tonal,loudness,aggressivity,width_targetDif,width_dif,"
               "balance_diff1,balance_diff2,balance_diff3,balance_diff4,balance_diff5,balance_diff6,"
               "weight_diff1,weight_diff2,weight_diff3,weight_diff4,weight_diff5,weight_diff6,bm1,bm2,bm3,bm4,bm5,bm6");
    EXPECT_EQ (body["product"].toString(), "Zephel");
    EXPECT_EQ (body["os"].toString(), juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (body["id"].toString(), getDeviceIdentifier());
    EXPECT_EQ (body["access-key"].toString(), testApiKey);
    EXPECT_TRUE (body["tonal"].isInt() && body["loudness"].isInt() && body["aggressivity"].isInt());
    EXPECT_EQ ((int) body["tonal"], 1);
    EXPECT_EQ ((int) body["loudness"], 2);
    EXPECT_EQ ((int) body["aggressivity"], 2);
    EXPECT_DOUBLE_EQ ((double) body["width_targetDif"], 7.5);
    // Wide tolerance: the noise and the clicks move the measured width around the ideal value.
    EXPECT_NEAR ((double) body["width_dif"], 20.0 * std::log10 (1.0 / 0.3), 1.5);
    EXPECT_DOUBLE_EQ ((double) body["weight_diff1"], 0.0);

    for (int band = 1; band <= 6; ++band)
    {
        const auto median = (double) body.getProperty ("bm" + juce::String (band), {});
        const auto reference = (double) AssistantLumora::balanceReference[(size_t) band - 1];
        EXPECT_FLOAT_EQ ((float) median, engine.bandMedians[(size_t) band - 1]) << band;
        EXPECT_GT (median, 0.0) << band;
        // Each balance difference is the band median's relative distance from its reference,
        // |reference − median| / reference.
        EXPECT_NEAR ((double) body.getProperty ("balance_diff" + juce::String (band), {}), std::abs (reference - median) / reference, 1.0e-4) << band;
    }

    // Both gain passes worked on measured loudness.
    ASSERT_GT (firstLoudness, -100.0f);
    ASSERT_GT (secondLoudness, -100.0f);
    // The first pass aims at -9.5 for loudness 2 and output -1, clamped to the threshold range 0
    // to 18.
    EXPECT_NEAR (firstPass, juce::jlimit (0.0f, 18.0f, -9.5f - firstLoudness), 0.01f);

    const auto miss = secondLoudness + 9.5f;
    // The second pass corrects only a miss of at most 3 LU; a larger miss leaves the first pass's
    // gain.
    const auto expectedGain = std::abs (miss) > 3.0f ? firstPass : juce::jlimit (0.0f, 18.0f, firstPass - miss);

    // The commit: every suggestion reaches its host parameter, each notified once, all at the commit.
    const std::pair<const char*, float> expected[] = {
        { "threshold", expectedGain }, { "release", juce::jmax (0.3f, engine.maxGainReduction * 0.5f) },
        { "modeChoice", (float) AssistantLumora::suggestedMode (1, 2, engine.maxGainReduction) },
        { "balance", 5.0f }, { "balanceBypassed", 0.0f }, { "softSat", 4.0f }, { "softSatMode", 2.0f },
        { "weight", 2.5f }, { "width", 3.5f }, { "stereoLink", 0.0f }, { "matchGainButton", 0.0f },
    };

    for (auto [id, value] : expected)
    {
        EXPECT_NEAR (hostValue (*processor, id), value, 0.01f) << id;
        // Each committed parameter is notified exactly once.
        EXPECT_EQ (std::count (notifications.changed.begin(), notifications.changed.end(), juce::String (id)), 1) << id;
    }

    // No parameter outside the list is notified, so output and every other parameter are left
    // alone.
    EXPECT_EQ (notifications.changed.size(), (int) std::size (expected));
    EXPECT_FLOAT_EQ (hostValue (*processor, "output"), -1.0f);

    // Every notification arrived during state 5, so nothing reached the host before the commit.
    for (auto state : notifications.statesAtChange)
        EXPECT_EQ (state, 5) << "the host's values change only in the commit";

    EXPECT_FALSE (engine.overridesActive);
    EXPECT_EQ (engine.getStatusText(), AssistantLumora::committedText);
    EXPECT_FALSE (engine.isBusy);
    EXPECT_TRUE (engine.measurementComplete);
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_FALSE (engine.midMeter.isThreadRunning());
    EXPECT_FALSE (engine.sideMeter.isThreadRunning());
    // One completed run counts as one use.
    EXPECT_EQ (processor->analytics.numAiUses.load(), 1);

    const auto events = home.folder().getChildFile ("Orvik Lumora/Vantrel Cut/analytics.txt").loadFileAsString();
    const auto afterUse = events.indexOf ("\"parameter_snapshot_after_ai_use\"");
    EXPECT_GE (afterUse, 0);
    // The minute-after snapshot is written after the after-use snapshot.
    EXPECT_GT (events.indexOf ("\"parameter_snapshot_minute_after_ai_use\""), afterUse);
}
