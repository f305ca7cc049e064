/*
 * Tests two parts of the editor's refresh. For the meters, a helper feeds one level to both input
 * channels and both output channels on each tick; the tests check that the shown level rises to
 * the loudest value of each 50 ms window, falls at a rate chosen by transport, slow lights and an
 * output fast fall, holds through silent ticks, and counts each tick's elapsed time only between 1
 * and 50 ms. For the frame pacer, the tests tick at fixed intervals and check the warm-up, the
 * repaint divider rising on slow frames and falling after a run of fast ones, the restart after a
 * stall, the limit for CPU renderers, renderer-copy refresh timing and tracking of requested
 * frames.
 */
#include "editor/FramePacer.h"
#include "editor/MeterBallistics.h"

#include <gtest/gtest.h>

namespace
{
    // Passed for a side that has no level on that tick, as in the silent runs below.
    constexpr float none = MeterBallistics::noLevel;

    /** Feeds one channel pair per tick; returns the meters after the last tick. */
    struct MeterRun
    {
        MeterBallistics meters;
        MeterBallistics::Conditions conditions;

        // output defaults to none, so a plain tick(level) feeds only the input meters; 16 ms is
        // one frame at about 60 Hz.
        void tick (float input, float output = none, double elapsedMs = 16.0)
        {
            // Both channels of a pair get the same value, so input channels 0 and 1 read alike, as
            // do the output channels.
            meters.step ({ input, input }, { output, output }, elapsedMs, conditions);
        }

        /** A level, published at once by a full 50 ms window. */
        void showLevel (float level)  { tick (level, level, 50.0); }
    };
}

TEST (MeterBallisticsTest, RisesToTheLoudestValueOfEachFiftyMillisecondWindow)
{
    MeterRun run;

    // Three 16 ms ticks make 48 ms, short of the 50 ms window, so nothing is shown yet.
    for (float level : { -10.0f, -6.0f, -8.0f })
    {
        run.tick (level);
        EXPECT_LE (run.meters.getShownLevel (0), MeterBallistics::silenceFloor) << "nothing is shown before the window closes";
    }

    // The fourth tick brings the total to 64 ms and closes the window; -9 belongs to it, but -6 is
    // its loudest value.
    run.tick (-9.0f);
    EXPECT_FLOAT_EQ (run.meters.getShownLevel (0), -6.0f);
    EXPECT_FLOAT_EQ (run.meters.getShownLevel (1), -6.0f);
}

TEST (MeterBallisticsTest, FallingRateFollowsTransportLightsAndMatchGain)
{
    struct Case { const char* what; bool slowLights, playing, fastFall; int channel; float dbPerSecond; };

    // Rates are in dB per second; the two 50 ms ticks below make 100 ms of falling, hence rate *
    // 0.1. The fast fall changes only the output (channel 2), and slow lights override it.
    const Case cases[] {
        { "input, playing",                   false, true,  false, 0, 8.6f },
        { "input, transport stopped",         false, false, false, 0, 40.0f },
        { "output, match gain just switched", false, true,  true,  2, 150.0f },
        { "input while output falls fast",    false, true,  true,  0, 8.6f },
        { "slow lights, playing",             true,  true,  true,  2, 1.0f },
        { "slow lights, stopped",             true,  false, false, 0, 15.0f },
    };

    for (const auto& c : cases)
    {
        MeterRun run;
        run.conditions = { c.slowLights, c.playing };
        // Publishes -6 as the shown level, the starting point of each fall.
        run.showLevel (-6.0f);

        if (c.fastFall)
            run.meters.startOutputFastFall();

        // The signal continues 30 dB lower: the meters fall towards it, over two windows.
        run.tick (-36.0f, -36.0f, 50.0);
        run.tick (-36.0f, -36.0f, 50.0);

        EXPECT_NEAR (run.meters.getShownLevel (c.channel), -6.0f - c.dbPerSecond * 0.1f, 1.0e-3f) << c.what;
    }
}

TEST (MeterBallisticsTest, FastFallOfTheOutputLastsTwentyEightTicks)
{
    MeterRun run;
    run.showLevel (-6.0f);
    run.meters.startOutputFastFall();

    // Ticks 1 to 27 of the fast fall keep the output at -6, so it has nowhere to fall; the next
    // tick is the 28th.
    for (int i = 1; i < MeterBallistics::outputFastFallLength; ++i)
        run.tick (none, -6.0f, 50.0);

    run.tick (none, -30.0f, 50.0);
    // 150 dB/s for 50 ms gives 7.5 dB, so -13.5.
    EXPECT_NEAR (run.meters.getShownLevel (2), -6.0f - 150.0f * 0.05f, 1.0e-3f) << "the 28th tick still falls fast";

    run.tick (none, -30.0f, 50.0);
    // One tick later the normal 8.6 dB/s applies: another 0.43 dB, -13.93.
    EXPECT_NEAR (run.meters.getShownLevel (2), -6.0f - 150.0f * 0.05f - 8.6f * 0.05f, 1.0e-3f);
}

TEST (MeterBallisticsTest, HoldsTheLastValueUntilThirtyTicksWithoutAudio)
{
    MeterRun run;
    run.showLevel (-6.0f);

    // Holds -6 through silentTicksBeforeFloor ticks with no input level.
    for (int i = 0; i < MeterBallistics::silentTicksBeforeFloor; ++i)
        run.tick (none);

    EXPECT_FLOAT_EQ (run.meters.getShownLevel (0), -6.0f) << "never below the latest published value";

    run.tick (none);
    // The next silent tick falls at 40 dB/s for 16 ms, 0.64 dB, to -6.64.
    EXPECT_NEAR (run.meters.getShownLevel (0), -6.0f - 40.0f * 0.016f, 1.0e-3f) << "towards -100, below -60: fast";

    // 400 more ticks are 6.4 s, enough to reach the floor.
    for (int i = 0; i < 400; ++i)
        run.tick (none);

    EXPECT_FLOAT_EQ (run.meters.getShownLevel (0), MeterBallistics::silenceFloor);
}

TEST (MeterBallisticsTest, ElapsedTimeCountsAtLeastOneAndAtMostFiftyMilliseconds)
{
    // 0.5 ms counts as 1 ms and 200 ms as 50 ms; 20 ms counts as it is.
    for (auto [elapsedMs, countedMs] : { std::pair { 0.5, 1.0f }, std::pair { 20.0, 20.0f }, std::pair { 200.0, 50.0f } })
    {
        MeterRun run;
        run.showLevel (-6.0f);
        run.tick (-36.0f, none, 50.0);   // publishes -36 as the target
        const auto before = run.meters.getShownLevel (0);
        run.tick (-36.0f, none, elapsedMs);
        // At the playing rate of 8.6 dB/s, 50 counted ms give a fall of 0.43 dB and 1 ms gives
        // 0.0086 dB.
        EXPECT_NEAR (before - run.meters.getShownLevel (0), 8.6f * countedMs / 1000.0f, 1.0e-4f) << elapsedMs;
    }
}

//==============================================================================
namespace
{
    /** Ticks the pacer at a fixed interval; returns the time reached. */
    double tickEvery (FramePacer& pacer, double startMs, double intervalMs, int ticks)
    {
        auto now = startMs;

        for (int i = 0; i < ticks; ++i)
            pacer.tick (now += intervalMs);

        return now;
    }
}

TEST (FramePacerTest, WarmsUpThenSlowsTheRepaintsOfSlowFrames)
{
    FramePacer pacer;
    // 100 ms frames would be slow, yet during the warm-up they leave the divider at 1.
    auto now = tickEvery (pacer, 1000.0, 100.0, FramePacer::warmUpLength);
    EXPECT_EQ (pacer.getRepaintDivider(), 1) << "the first 60 ticks never slow the repaints";

    // Ticks every 50 ms: the smoothed frame time passes 24 ms on the 3rd tick, 45 ms on the 19th.
    int tickOfDivider2 = 0, tickOfDivider3 = 0;

    for (int i = 1; i <= 25; ++i)
    {
        pacer.tick (now += 50.0);

        if (pacer.getRepaintDivider() == 2 && tickOfDivider2 == 0)
            tickOfDivider2 = i;
        if (pacer.getRepaintDivider() == 3 && tickOfDivider3 == 0)
            tickOfDivider3 = i;
    }

    EXPECT_EQ (tickOfDivider2, 3);
    EXPECT_EQ (tickOfDivider3, 19);

    // Every third tick repaints now.
    int repaints = 0;
    // Nine calls with divider 3 give three repaints, so isRepaintTick keeps its own count from
    // call to call, with no tick in between.
    for (int i = 0; i < 9; ++i)
        repaints += pacer.isRepaintTick() ? 1 : 0;
    EXPECT_EQ (repaints, 3);
}

TEST (FramePacerTest, StepsDownOnlyAfterNinetyOneFastTicks)
{
    FramePacer pacer;
    auto now = tickEvery (pacer, 1000.0, 16.0, FramePacer::warmUpLength);
    // 40 ticks at 60 ms raise the divider to 3.
    now = tickEvery (pacer, now, 60.0, 40);
    ASSERT_EQ (pacer.getRepaintDivider(), 3);

    // Back to 16 ms: count the ticks from the first eligible one (smoothed below 40 ms) to the step.
    int eligibleTicks = 0;
    while (pacer.getRepaintDivider() == 3)
    {
        pacer.tick (now += 16.0);
        // Only ticks whose smoothed frame time is at most 40 ms count, which leaves out those
        // spent decaying from 60 ms; the ASSERT ends the loop if the divider never drops.
        eligibleTicks += pacer.getSmoothedFrameMs() <= 40.0 ? 1 : 0;
        ASSERT_LT (eligibleTicks, 200);
    }

    // After ticksBeforeStepDown such ticks the divider drops by one level, 3 to 2, not straight to
    // 1.
    EXPECT_EQ (eligibleTicks, FramePacer::ticksBeforeStepDown);
    EXPECT_EQ (pacer.getRepaintDivider(), 2);
}

TEST (FramePacerTest, AStallRestartsTheWarmUp)
{
    FramePacer pacer;
    auto now = tickEvery (pacer, 1000.0, 16.0, FramePacer::warmUpLength);
    now = tickEvery (pacer, now, 60.0, 40);
    ASSERT_EQ (pacer.getRepaintDivider(), 3);

    // A 3000 ms gap: tick returns the raw elapsed time and the divider goes back to 1.
    EXPECT_DOUBLE_EQ (pacer.tick (now += 3000.0), 3000.0);
    EXPECT_EQ (pacer.getRepaintDivider(), 1);

    // The stalled tick was the first of the new warm-up, so 59 more complete it, and their 100 ms
    // frames do not raise the divider.
    tickEvery (pacer, now, 100.0, FramePacer::warmUpLength - 1);
    EXPECT_EQ (pacer.getRepaintDivider(), 1) << "60 warm-up ticks, the stalled one included";
    EXPECT_FALSE (pacer.isWarmingUp());
}

TEST (FramePacerTest, ACpuRasteriserRepaintsOnEverySecondTickAtMost)
{
    // Counts repaints over a number of isRepaintTick calls, without ticking.
    auto repaintsIn = [] (FramePacer& pacer, int ticks)
    {
        int repaints = 0;
        for (int i = 0; i < ticks; ++i)
            repaints += pacer.isRepaintTick() ? 1 : 0;
        return repaints;
    };

    FramePacer pacer;
    pacer.setRasterisedOnTheCpu (true);
    auto now = tickEvery (pacer, 1000.0, 16.0, 10);
    // Half of 12 calls repaint, though the divider is 1 and the warm-up has not finished.
    EXPECT_EQ (repaintsIn (pacer, 12), 6) << "even while warming up";
    EXPECT_EQ (pacer.getRepaintDivider(), 1) << "the pacing itself is unchanged";

    // Slow frames still slow it further.
    now = tickEvery (pacer, now, 16.0, FramePacer::warmUpLength);
    tickEvery (pacer, now, 60.0, 40);
    ASSERT_EQ (pacer.getRepaintDivider(), 3);
    // With divider 3 the repaints already come every third call, 4 in 12, sparser than the CPU
    // limit.
    EXPECT_EQ (repaintsIn (pacer, 12), 4);

    pacer.setRasterisedOnTheCpu (false);
    // With the flag cleared, the warm-up restarted and a stalled tick, the divider is 1 again, so
    // every call repaints.
    pacer.restartWarmUp();
    pacer.tick (now + 3000.0);
    EXPECT_EQ (repaintsIn (pacer, 12), 12) << "a hardware renderer repaints on every tick again";
}

TEST (FramePacerTest, KnowsTheRenderersThatRasteriseOnTheCpu)
{
    // Software renderers' names count as CPU; hardware names do not, even when they mention LLVM,
    // and neither does an empty name.
    const std::pair<const char*, bool> cases[] {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "Software Rasterizer", true },
        { "Google SwiftShader", true },
        { "GDI Generic", true },
        { "Apple Software Renderer", true },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "", false },
    };

    for (const auto& [name, onTheCpu] : cases)
        EXPECT_EQ (FramePacer::isCpuRasteriser (name), onTheCpu) << name;
}

TEST (FramePacerTest, RendererCopiesAreRebuiltWhenFramesTurnSlowAndFastAgainAtMostEveryTwoSeconds)
{
    FramePacer pacer;
    double now = 1000.0;
    // The warm-up ticks end at 960 ms, before the refresh checks, which take their own time and
    // frame-length arguments.
    tickEvery (pacer, 0.0, 16.0, FramePacer::warmUpLength);

    EXPECT_FALSE (pacer.shouldRefreshRendererCopies (now, 16.0)) << "fast frames: nothing to do";
    // The refresh at 1060 ms opens a 2 s interval: neither slow nor fast frames before 3060 ms
    // trigger another, and a fast frame at 3060 ms does.
    const auto refreshedAt = now += 60.0;
    EXPECT_TRUE (pacer.shouldRefreshRendererCopies (refreshedAt, 60.0)) << "a slow frame";
    EXPECT_FALSE (pacer.shouldRefreshRendererCopies (now += 16.0, 16.0)) << "settling starts";
    EXPECT_FALSE (pacer.shouldRefreshRendererCopies (now += 100.0, 60.0)) << "settling";
    EXPECT_FALSE (pacer.shouldRefreshRendererCopies (now += 200.0, 60.0)) << "slow again, but within 2 s";
    EXPECT_FALSE (pacer.shouldRefreshRendererCopies (refreshedAt + 1900.0, 16.0)) << "fast, but within 2 s of the refresh";
    EXPECT_TRUE (pacer.shouldRefreshRendererCopies (refreshedAt + 2000.0, 16.0)) << "fast again, 2 s after the refresh";

    // After the reset a fast frame alone is not enough; a slow frame has to be seen first.
    pacer.resetRendererRefresh();
    EXPECT_FALSE (pacer.shouldRefreshRendererCopies (refreshedAt + 2100.0, 16.0)) << "nothing slow seen since the reset";
}

TEST (FramePacerTest, SkippingTheRendererCheckWhenItHasNoWorkChangesNoDecision)
{
    // Two pacers see the same ticks; one is asked about the renderer copies on every tick, the other
    // only when it says there is work. Their answers must agree tick for tick.
    FramePacer always, onlyWithWork;
    double now = 1000.0;
    int refreshes = 0;

    for (int i = 0; i < 1200; ++i)
    {
        // Fast frames with a slow stretch, a single slow frame and a stall in between.
        const double step = (i >= 300 && i < 360) ? 60.0 : (i == 700 ? 55.0 : (i == 900 ? 2500.0 : 16.0));
        now += step;
        const auto dt = always.tick (now);
        ASSERT_EQ (onlyWithWork.tick (now), dt);

        const bool expected = always.shouldRefreshRendererCopies (now, dt);
        // && skips shouldRefreshRendererCopies whenever hasRendererRefreshWork is false, so the
        // skipped calls must leave the pacer deciding as if they had been made.
        const bool got = onlyWithWork.hasRendererRefreshWork (now, dt) && onlyWithWork.shouldRefreshRendererCopies (now, dt);
        ASSERT_EQ (got, expected) << "tick " << i;
        refreshes += expected ? 1 : 0;
    }

    // At least three refreshes show that the agreement was tested on real decisions, not only on
    // refusals.
    EXPECT_GE (refreshes, 3) << "the run must exercise refreshes";
}

TEST (FramePacerTest, AFrameIsOnItsWayUntilTheRendererCountsOneOrFiftyMillisecondsPass)
{
    FramePacer pacer;
    EXPECT_FALSE (pacer.isFrameOnItsWay (7, 1000.0)) << "nothing asked for yet";

    // Frame 7 is requested at 1000 ms.
    pacer.frameRequested (7, 1000.0);
    EXPECT_TRUE (pacer.isFrameOnItsWay (7, 1016.0));
    // 49 ms after the request the frame is still on its way; at 50 ms it no longer is.
    EXPECT_TRUE (pacer.isFrameOnItsWay (7, 1049.0));
    // Once the renderer's count has moved past 7, the frame counts as painted.
    EXPECT_FALSE (pacer.isFrameOnItsWay (8, 1016.0)) << "the frame was painted";
    EXPECT_FALSE (pacer.isFrameOnItsWay (7, 1050.0)) << "a renderer that paints nothing is not waited for";
}
