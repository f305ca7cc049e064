/*
 * Holds the pacing arithmetic. tick measures the gap since the previous call, smooths it and picks
 * a repaint divider of 1, 2 or 3, which isRepaintTick counts ticks against. frameRequested records
 * the delivered frame count and time, and isFrameOnItsWay holds until that count changes or
 * frameWaitMs pass. The renderer-copy refresh keeps its own slow-frame state, which
 * resetRendererRefresh clears; its slowness test reads the smoothed time that tick updates.
 */
#include "FramePacer.h"

#include <algorithm>

double FramePacer::tick (double nowMs)
{
    // A zero lastTickMs means no tick yet, so the first gap is taken as 16 ms and is never read as
    // a stall.
    const bool hadTick = lastTickMs > 0.0;
    const double dt = hadTick ? nowMs - lastTickMs : 16.0;
    lastTickMs = nowMs;

    auto restartAdapting = [this]
    {
        smoothedFrameMs = 16.0;
        repaintDivider = 1;
        dividerDownTicks = 0;
    };

    // The stalled tick itself counts as the first warm-up tick.
    if (hadTick && dt > stallMs)
    {
        // Stalled or hidden: what was measured before says nothing about the frames to come.
        warmUpTicks = 1;
        restartAdapting();
    }
    else if (warmUpTicks < warmUpLength)
    {
        ++warmUpTicks;
        restartAdapting();
    }
    else
    {
        // A 10% moving average with each gap clamped: from 16 ms, one 100 ms gap gives 24.4,
        // already enough for a divider of 2.
        smoothedFrameMs += 0.1 * (std::clamp (dt, 8.0, 100.0) - smoothedFrameMs);

        // Rising and falling thresholds differ, so the divider does not flap at a boundary.
        const int up = smoothedFrameMs > 45.0 ? 3 : (smoothedFrameMs > 24.0 ? 2 : 1);
        const int down = smoothedFrameMs > 40.0 ? 3 : (smoothedFrameMs > 22.0 ? 2 : 1);

        if (up > repaintDivider)
        {
            repaintDivider = up;
            dividerDownTicks = 0;
        }
        else if (down < repaintDivider)
        {
            // The divider steps down only after 91 ticks in a row below its falling threshold: 90
            // ticks raise the count, the 91st steps.
            if (dividerDownTicks >= ticksBeforeStepDown - 1)
            {
                --repaintDivider;
                dividerDownTicks = 0;
            }
            else
            {
                ++dividerDownTicks;
            }
        }
        else
        {
            dividerDownTicks = 0;
        }
    }

    return dt;
}

bool FramePacer::isRepaintTick()
{
    // With a divider of 2, the first call leaves the count at 1 and returns false; the second
    // reaches 2, resets and returns true.
    if (++ticksSinceRepaint < getEffectiveDivider())
        return false;

    ticksSinceRepaint = 0;
    return true;
}

bool FramePacer::isFrameOnItsWay (int framesDelivered, double nowMs) const
{
    return frameRequestPending && framesDelivered == framesAtRequest && nowMs - frameRequestMs < frameWaitMs;
}

void FramePacer::frameRequested (int framesDelivered, double nowMs)
{
    frameRequestPending = true;
    framesAtRequest = framesDelivered;
    frameRequestMs = nowMs;
}

bool FramePacer::hasRendererRefreshWork (double nowMs, double dt) const
{
    return cacheRefreshPending || (nowMs >= cacheSettleUntilMs && (slowFramesSeen || isSlow (dt)));
}

bool FramePacer::shouldRefreshRendererCopies (double nowMs, double dt)
{
    // A refresh returned by the previous call opens a 250 ms window in which none is judged.
    if (cacheRefreshPending)
    {
        cacheRefreshPending = false;
        cacheSettleUntilMs = nowMs + 250.0;
        return false;
    }

    if (nowMs < cacheSettleUntilMs)
        return false;

    const bool slow = isSlow (dt);
    const bool refreshDue = nowMs - lastCacheRefreshMs >= 2000.0;
    bool refresh = false;

    if (slow)
    {
        slowFramesSeen = true;
        lastSlowFrameMs = nowMs;
        refresh = refreshDue;
    }
    else
    {
        // Once frames turned slow, a refresh back to fast frames needs 250 ms without a slow frame
        // and 2 s since the last refresh.
        refresh = slowFramesSeen && refreshDue && nowMs - lastSlowFrameMs >= 250.0;
    }

    if (refresh)
    {
        lastCacheRefreshMs = nowMs;
        slowFramesSeen = slow;
        cacheRefreshPending = true;
    }

    return refresh;
}

void FramePacer::resetRendererRefresh()
{
    slowFramesSeen = false;
    cacheRefreshPending = false;
    lastSlowFrameMs = 0.0;
    // Minus 2000 lets the first refresh pass the 2 s interval at any time from 0.
    lastCacheRefreshMs = -2000.0;
    cacheSettleUntilMs = 0.0;
}

bool FramePacer::isCpuRasteriser (std::string_view name)
{
    // Mesa's software drivers, Google's SwiftShader, Microsoft's and Apple's software renderers.
    for (const std::string_view software : { "llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader",
                                             "GDI Generic", "Apple Software Renderer" })
        if (name.find (software) != std::string_view::npos)
            return true;

    return false;
}
