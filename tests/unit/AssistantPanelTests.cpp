/*
 * Exercises the assistant panel against a local StandInServer. It checks that the choice buttons
 * become the run's arguments, that the status line animates dots while the engine is busy, and
 * that the panel hides only after a committed valid result. It also checks that a whole run
 * commits the server's amounts to parameters the host is told of, that failures and leaving change
 * no host value, and that the layout scales. PlayingHost feeds generated audio into the processor
 * on its own thread. tickUntil calls the panel's timerCallback by hand while pumping messages, and
 * records each distinct status text without its dots. Each fixture prepares the processor, points
 * the service base address at the server and sizes the panel to 810 by 670.
 */
#include "ProcessorTestHost.h"
#include "StandInServer.h"
#include "panels/AssistantComponent.h"

#include <thread>

using testing_support::hostValue;
using testing_support::overrideValue;
using testing_support::pumpUntil;
using testing_support::StandInServer;

namespace
{
    // The endpoint the run posts to; fiveAmounts is the answer whose width 3.5, weight 2.5 and
    // softSatMode 1 the whole-run test expects on the host.
    constexpr const char* suggestPath = "/suggest-a-start/vantrel-cut";
    constexpr const char* fiveAmounts = R"({"widthAmount": 3.5, "balanceAmount": 4, "weightAmount": 2.5, "softSatAmount": 4, "softSatModeValue": 1})";

    // Every parameter a run may override; hostValues reads them in this order, and the whole-run
    // test finds a parameter's position here to index the values saved before the run.
    const char* const overridableIDs[] = { "threshold", "release", "modeChoice", "balance", "balanceBypassed", "softSat",
                                           "softSatMode", "weight", "width", "stereoLink", "matchGainButton" };

    /** The host's audio thread, a little faster than real time: silence, or noise at a level, with
        a side signal and a click now and then for the limiter to catch. */
    class PlayingHost
    {
    public:
        explicit PlayingHost (CorvaneAudioProcessor& p) : processor (p) {}
        ~PlayingHost() { stop(); }

        // Only the first call starts the thread; later calls just change the level the running
        // loop reads for its next block.
        void play (float newLevel)
        {
            level = newLevel;

            if (! audio.joinable())
                audio = std::thread ([this] { run(); });
        }

        // The destructor calls this too, so the thread is joined before the processor reference
        // can go stale.
        void stop()
        {
            stopping = true;

            if (audio.joinable())
                audio.join();
        }

    private:
        void run()
        {
            // The test host is built on the audio thread itself and lives as long as the loop.
            ProcessorTestHost host (processor);
            // A fixed seed gives the same noise on every run.
            juce::Random random (7);
            juce::AudioBuffer<float> block (2, 512);
            juce::int64 sampleCount = 0;

            while (! stopping)
            {
                const auto gain = level.load();

                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    // A click every 2400 samples, 20 per second at 48 kHz; its mid is 8 times the
                    // level, so at 0.1 a 0.8 peak stands over noise within ±0.1.
                    const auto click = sampleCount++ % 2400 == 0;
                    const auto mid = gain * (click ? 8.0f : 2.0f * random.nextFloat() - 1.0f);
                    // Left is mid plus side and right is mid minus side, so side sits at 30% of
                    // the level beside the noise in mid.
                    const auto side = 0.3f * gain * (2.0f * random.nextFloat() - 1.0f);
                    block.setSample (0, i, mid + side);
                    block.setSample (1, i, mid - side);
                }

                host.process (block);
                // Each 512-sample block is about 10.7 ms of audio at 48 kHz, against a 5 ms sleep
                // plus processing time.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        CorvaneAudioProcessor& processor;
        std::atomic<float> level { 0.0f };
        std::atomic<bool> stopping { false };
        std::thread audio;
    };

    /** The status text without its progress dots. */
    juce::String withoutDots (const juce::String& text)
    {
        // Trailing dots are stripped, then three are put back on a text ending in 'analysis...',
        // so 'Fine-tuning..' becomes 'Fine-tuning' while that ending keeps its dots.
        return text.trimCharactersAtEnd (".") + (text.endsWith ("analysis...") ? "..." : "");
    }

    void click (juce::Button& button)
    {
        // triggerClick reaches the button's handlers through the message queue, so messages are
        // pumped before the caller reads the result.
        button.triggerClick();
        testing_support::pumpMessages (10);
    }
}

class AssistantPanelTest : public MessageLoopTest
{
protected:
    // One processor kept alive for the whole suite, outside each test's own processor.
    static void SetUpTestSuite()    { artKeeper = new CorvaneAudioProcessor(); }
    static void TearDownTestSuite() { delete artKeeper; artKeeper = nullptr; }

    AssistantPanelTest()
    {
        processor.assistant.intervals = testing_support::fastAssistantIntervals();
        // A temporary host prepares the processor before the panel is used.
        ProcessorTestHost (processor).prepareAndResume (48000.0, 512);
        useService (server.baseAddress());
        panel.setBounds (0, 0, 810, 670);
    }

    void useService (const juce::String& baseAddress)
    {
        // The engine reads its service base address from the shipped settings, so changing this
        // value points the next run at another server.
        processor.analytics.shippedSettings.setValue (WebService::baseAddressKey, baseAddress);
    }

    void open()
    {
        panel.prepareToShow();
        panel.setVisible (true);
    }

    /** Ticks the panel (as its timer would, only faster) until the condition holds, collecting
        every status line it showed. */
    bool tickUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        // pumpUntil calls this repeatedly, so each pass is one panel tick followed by the check.
        return pumpUntil ([&]
        {
            panel.timerCallback();
            // addIfNotAlreadyThere keeps the order of first appearance and drops repeats across
            // ticks, which makes the joined sequence comparable.
            shownTexts.addIfNotAlreadyThere (withoutDots (panel.statusLabel.getText()));
            return condition();
        }, timeoutMs);
    }

    juce::Array<float> hostValues()
    {
        juce::Array<float> values;
        for (auto* id : overridableIDs)
            values.add (hostValue (processor, id));
        return values;
    }

    static inline CorvaneAudioProcessor* artKeeper = nullptr;
    StandInServer server;
    CorvaneAudioProcessor processor;
    AssistantComponent panel { processor };
    juce::StringArray shownTexts;
};

TEST_F (AssistantPanelTest, ChoicesBecomeTheRunsArguments)
{
    struct Case
    {
        const char* name;
        std::vector<ToggleButton*> clicks;
        int tonal, loudness, aggressivity;
    };

    // The cases run in turn on one panel, so each starts from the previous selection. The indices
    // follow the groups below: tonal controlled 0 and lively 1; loudness natural 0 to extreme 3;
    // aggressivity smooth 0 to aggressive 3. 'One of each' clicks smooth (aggressivity 0), extreme
    // (loudness 3) and controlled (tonal 0).
    const Case cases[] = {
        { "defaults", {}, 1, 2, 2 },
        { "the selected choice again", { &panel.boldButton, &panel.loudButton, &panel.livelyButton }, 1, 2, 2 },
        { "one of each", { &panel.smoothButton, &panel.extremeButton, &panel.controlledButton }, 0, 3, 0 },
        { "the last click of a group counts", { &panel.mediumButton, &panel.aggressiveButton, &panel.naturalButton, &panel.normalButton }, 0, 1, 3 },
        { "back again", { &panel.livelyButton, &panel.loudButton, &panel.boldButton }, 1, 2, 2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (auto* button : c.clicks)
            click (*button);

        // Exactly one choice of each group is on: the one the run gets.
        const std::vector<std::pair<std::vector<ToggleButton*>, int>> groups = {
            { { &panel.controlledButton, &panel.livelyButton }, c.tonal },
            { { &panel.naturalButton, &panel.normalButton, &panel.loudButton, &panel.extremeButton }, c.loudness },
            { { &panel.smoothButton, &panel.mediumButton, &panel.boldButton, &panel.aggressiveButton }, c.aggressivity },
        };

        for (auto& [buttons, selected] : groups)
            for (size_t i = 0; i < buttons.size(); ++i)
                EXPECT_EQ (buttons[i]->getToggleState(), (int) i == selected) << buttons[i]->getButtonText();

        // The connect button does not stay toggled; clicking it starts a run with the selected
        // choices.
        click (panel.connectButton);
        EXPECT_FALSE (panel.connectButton.getToggleState());
        EXPECT_TRUE (processor.assistant.measuring);
        EXPECT_EQ (processor.assistant.tonalChoice, c.tonal);
        EXPECT_EQ (processor.assistant.loudnessChoice, c.loudness);
        EXPECT_EQ (processor.assistant.aggressivityChoice, c.aggressivity);
        // Reset so the next case's click starts a new run rather than meeting a busy one.
        processor.assistant.resetToIdle();
    }
}

TEST_F (AssistantPanelTest, StatusLineShowsTheEngineWithDotsWhileItIsBusy)
{
    auto& engine = processor.assistant;

    // Writes the engine's fields directly, taking statusLock for the text as a reader of it would
    // expect.
    const auto setEngine = [&] (bool measuring, bool signal, bool complete, bool busy, const juce::String& status)
    {
        engine.measuring = measuring;
        engine.signalDetected = signal;
        engine.measurementComplete = complete;
        engine.isBusy = busy;
        const juce::SpinLock::ScopedLockType lock (engine.statusLock);
        engine.statusText = status;
    };

    // The panel's own timer may already have ticked while a slow fixture was set up.
    panel.prepareToShow();

    // The panel's own text while the input level is set, whatever the engine writes meanwhile.
    setEngine (true, true, false, true, AssistantLumora::contactingText);
    juce::StringArray shown;

    for (int tick = 0; tick < 5; ++tick)
    {
        panel.timerCallback();
        shown.add (panel.statusLabel.getText());
    }

    // While the measurement is incomplete, the panel shows its own setting-level text instead of
    // the engine's, and the dots cycle 1, 2, 3, none, 1 across five ticks.
    EXPECT_EQ (shown.joinIntoString ("|"), "Setting input level.|Setting input level..|Setting input level...|"
                                           "Setting input level|Setting input level.");

    // Once the measurement is complete, the engine's text is shown, and the dot count carries on
    // from the previous tick's one dot to two.
    setEngine (true, true, true, true, AssistantLumora::fineTuningText);
    panel.timerCallback();
    EXPECT_EQ (panel.statusLabel.getText(), "Fine-tuning..");

    // When the engine is no longer busy, its text is shown without dots.
    setEngine (true, true, true, false, AssistantLumora::unavailableText);
    panel.timerCallback();
    EXPECT_EQ (panel.statusLabel.getText(), AssistantLumora::unavailableText);
}

TEST_F (AssistantPanelTest, PanelHidesOnlyForACommittedResultAfterItsFourthTick)
{
    struct Case
    {
        const char* status;
        bool measuring, signal, complete;
        int hidesAtTick;      // 0: stays open
    };

    // 'valid' matches case-insensitively after trimming whitespace, and only with measuring,
    // signal and complete all set; every other row must stay open through eight ticks.
    const Case cases[] = {
        { "valid", true, true, true, 4 },
        { "  VaLiD\t", true, true, true, 4 },
        { "valid", true, true, false, 0 },
        { "valid", true, false, true, 0 },
        { "valid", false, true, true, 0 },
        { "invalid", true, true, true, 0 },
        { AssistantLumora::connectionFailedText, true, true, true, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.status) + " " + juce::String ((int) c.measuring) + juce::String ((int) c.signal) + juce::String ((int) c.complete));
        // Opened again for every case; the second row also hides at tick 4, so the count starts
        // over on each opening.
        open();

        auto& engine = processor.assistant;
        engine.measuring = c.measuring;
        engine.signalDetected = c.signal;
        engine.measurementComplete = c.complete;
        {
            const juce::SpinLock::ScopedLockType lock (engine.statusLock);
            engine.statusText = c.status;
        }

        int hiddenAt = 0;

        for (int tick = 1; tick <= 8 && hiddenAt == 0; ++tick)
        {
            panel.timerCallback();

            if (! panel.isVisible())
                hiddenAt = tick;
        }

        EXPECT_EQ (hiddenAt, c.hidesAtTick);
    }

    // Opening again leaves the last text in the label until the next tick.
    EXPECT_EQ (panel.statusLabel.getText(), AssistantLumora::connectionFailedText);
    open();
    EXPECT_EQ (panel.statusLabel.getText(), AssistantLumora::connectionFailedText);
    panel.timerCallback();
    EXPECT_EQ (panel.statusLabel.getText(), AssistantLumora::noticeText);
}

TEST_F (AssistantPanelTest, WholeRunShowsEveryStepAndCommitsWhatTheHostThenReads)
{
    // The first suggest request gets the five amounts as JSON.
    server.script (suggestPath, { StandInServer::json (fiveAmounts) });

    // Long enough for the limiter to meet the first pass's gain, and for the fine-tuning to hear it.
    auto& engine = processor.assistant;
    // Longer waits for this run only, raised after the fixture's fast intervals were set.
    engine.intervals.afterHandOver = 400;
    engine.intervals.afterAnswer = 600;
    engine.intervals.afterAnnouncement = 600;

    /** What the host hears: the last value it was told of each parameter. */
    struct HostView : juce::AudioProcessorListener
    {
        // Later notifications for an index overwrite earlier ones, and the lock guards the map for
        // the reads made after the run.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            const juce::ScopedLock sl (lock);
            told[index] = value;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::CriticalSection lock;
        std::map<int, float> told;
    } hostView;

    const auto before = hostValues();
    processor.addListener (&hostView);

    PlayingHost host (processor);
    // Silence at first, so the run waits at feedAudioText until the level is raised.
    host.play (0.0f);
    open();
    click (panel.connectButton);

    ASSERT_TRUE (tickUntil ([&] { return engine.getStatusText() == AssistantLumora::feedAudioText; }, 5000));
    host.play (0.1f);

    // Up to 60 s for timerState to reach 4; the host values must still equal those read before the
    // run.
    ASSERT_TRUE (tickUntil ([&] { return engine.timerState >= 4; }, 60000)) << engine.getStatusText();
    EXPECT_EQ (hostValues(), before) << "nothing reaches the host before the commit";

    ASSERT_TRUE (tickUntil ([&] { return ! panel.isVisible(); }, 20000)) << engine.getStatusText();
    host.stop();
    processor.removeListener (&hostView);

    // Only the texts from feedAudioText onward are compared; earlier texts depend on timing.
    EXPECT_EQ (shownTexts.joinIntoString ("|").fromFirstOccurrenceOf (AssistantLumora::feedAudioText, true, false),
               "Feed audio to start|Setting input level|Contacting the server|Connected successfully|Fine-tuning|valid");
    EXPECT_EQ (engine.timerState, 6);
    EXPECT_FALSE (engine.overridesActive);

    // Exactly one request, carrying the default choices 1, 2 and 2.
    ASSERT_EQ (server.requests().size(), 1);
    const auto body = juce::JSON::parse (server.requests()[0].body);
    EXPECT_EQ ((int) body["tonal"], 1);
    EXPECT_EQ ((int) body["loudness"], 2);
    EXPECT_EQ ((int) body["aggressivity"], 2);

    // Every suggestion is on the host's side: the parameter holds it and the host was told it.
    const auto& parameters = processor.getParameters();

    for (auto* id : overridableIDs)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.apvts.getParameter (id);
        EXPECT_FLOAT_EQ (hostValue (processor, id), overrideValue (engine, id));

        // The position of id in overridableIDs indexes the saved values; only a parameter the run
        // changed must have reached the listener.
        if (hostValue (processor, id) != before[(int) (std::find (std::begin (overridableIDs), std::end (overridableIDs), id) - std::begin (overridableIDs))])
        {
            const auto index = parameters.indexOf (parameter);
            ASSERT_EQ (hostView.told.count (index), 1u);
            // Both sides are normalised values, so the last value the host was told equals the
            // parameter's current getValue.
            EXPECT_FLOAT_EQ (hostView.told[index], parameter->getValue());
        }
    }

    EXPECT_FLOAT_EQ (hostValue (processor, "width"), 3.5f);
    EXPECT_FLOAT_EQ (hostValue (processor, "weight"), 2.5f);
    EXPECT_FLOAT_EQ (hostValue (processor, "softSatMode"), 1.0f);
}

TEST_F (AssistantPanelTest, FailedRunsShowTheReasonAndKeepThePanelOpen)
{
    StandInServer stalled;
    // A second server that stalls for 30 s against a 1000 ms request timeout.
    stalled.script (suggestPath, { StandInServer::stall (30.0) });
    processor.assistant.intervals.requestTimeout = 1000;

    struct Case { const char* name; juce::String address; StandInServer::Answer answer; const char* text; };

    // Each way a request can fail is paired with the status text the engine must settle on.
    const Case cases[] = {
        { "refused connection", StandInServer::refusedAddress(), {}, AssistantLumora::connectionFailedText },
        { "forbidden", server.baseAddress(), StandInServer::json (R"({"widthAmount": 3})", 403), AssistantLumora::unavailableText },
        { "no access", server.baseAddress(), StandInServer::json (R"({"status": "NO_ACCESS"})"), AssistantLumora::unavailableText },
        { "stalled", stalled.baseAddress(), {}, AssistantLumora::connectionFailedText },
    };

    PlayingHost host (processor);
    host.play (0.1f);
    const auto before = hostValues();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The main server is rescripted for every case, including those pointed elsewhere.
        server.script (suggestPath, { c.answer });
        useService (c.address);
        open();
        click (panel.connectButton);

        auto& engine = processor.assistant;
        ASSERT_TRUE (tickUntil ([&] { return engine.getStatusText() == c.text; }, 60000)) << engine.getStatusText();

        // Six more ticks would change a dotted text, so a steady text shows the engine is resting.
        for (int tick = 0; tick < 6; ++tick)
            panel.timerCallback();

        EXPECT_EQ (panel.statusLabel.getText(), c.text) << "no dots once the engine rests";
        EXPECT_TRUE (panel.isVisible());
        EXPECT_FALSE (engine.overridesActive);
        EXPECT_EQ (hostValues(), before);
    }
}

TEST_F (AssistantPanelTest, LeavingDuringARunCommitsNothing)
{
    server.script (suggestPath, { StandInServer::stall (30.0) });
    auto& engine = processor.assistant;
    const auto before = hostValues();

    PlayingHost host (processor);
    host.play (0.1f);
    open();
    click (panel.connectButton);
    // Waits until the request has reached the stalling server, so the exit happens while it is
    // outstanding.
    ASSERT_TRUE (tickUntil ([&] { return server.requests().size() == 1; }, 60000)) << engine.getStatusText();

    const auto started = juce::Time::getMillisecondCounter();
    click (panel.exitButton);
    // Leaving must return sooner than the engine's thread stop wait.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) AssistantLumora::threadStopWaitMs);

    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (engine.measuring);
    EXPECT_FALSE (engine.overridesActive);
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_EQ (engine.getStatusText(), AssistantLumora::noticeText);

    // Gives any late completion time to arrive; none may reach the host or set requestFailed.
    pumpMessages (200);
    EXPECT_EQ (hostValues(), before);
    EXPECT_FALSE (engine.requestFailed) << "the abandoned request reported nothing";
}

TEST_F (AssistantPanelTest, LayoutCentresAnEightHundredThirtyUnitColumn)
{
    struct Case { float scale; int width; juce::Rectangle<int> headline, smooth, natural, lively, connect, status, exit; };

    // At scale 2, sizes double exactly (215 to 430, 28 to 56), while a position can differ by one
    // from twice its scale-1 value (297 to 595).
    const Case cases[] = {
        { 1.0f, 810, { 297, 90, 215, 28 }, { 237, 213, 83, 28 }, { 253, 324, 78, 28 }, { 428, 430, 61, 28 },
          { 277, 531, 256, 30 }, { 197, 564, 416, 37 }, { 747, 15, 45, 45 } },
        { 2.0f, 1620, { 595, 180, 430, 56 }, { 474, 426, 166, 56 }, { 506, 648, 156, 56 }, { 856, 861, 122, 56 },
          { 554, 1061, 512, 60 }, { 394, 1128, 832, 74 }, { 1497, 30, 90, 90 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        // The height follows the scale as 670 units.
        panel.setBounds (0, 0, c.width, juce::roundToInt (670.0f * c.scale));
        panel.setScale (c.scale);

        EXPECT_EQ (panel.headlineLabel.getBounds(), c.headline);
        EXPECT_EQ (panel.smoothButton.getBounds(), c.smooth);
        EXPECT_EQ (panel.naturalButton.getBounds(), c.natural);
        EXPECT_EQ (panel.livelyButton.getBounds(), c.lively);
        EXPECT_EQ (panel.connectButton.getBounds(), c.connect);
        EXPECT_EQ (panel.statusLabel.getBounds(), c.status);
        EXPECT_EQ (panel.exitButton.getBounds(), c.exit);
        // Padding is a third of the exit button's width: 45 / 3 = 15, and 90 / 3 = 30.
        EXPECT_EQ (panel.exitButton.padding, c.exit.getWidth() / 3);
        EXPECT_NEAR (panel.smoothButton.font.getHeightInPoints(), 20.0f * c.scale, 0.01f);
        // The natural button is nudged left by 0.25 units, scaled with the layout.
        EXPECT_NEAR (panel.naturalButton.getTransform().getTranslationX(), -0.25f * c.scale, 1.0e-6f);
    }
}
