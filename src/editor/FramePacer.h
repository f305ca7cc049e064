#pragma once

/** Paces the main panel's 16 ms refresh to the rate at which frames are really delivered, and
    decides when renderer-side copies of cached images should be rebuilt because frames turned
    slow (or fast again). Pure: every call takes the current time in milliseconds. */
class FramePacer
{
public:
    /** Frame pacing for one tick; returns the time since the previous tick (16 for the first). */
    double tick (double nowMs);

    /** Starts the warm-up again: the next 60 ticks repaint on every tick. */
    void restartWarmUp()                    { warmUpTicks = 0; }

    /** Counts a tick; true on the ticks that should repaint the moving areas. */
    bool isRepaintTick();

    /** While the renderer is OpenGL: true when the renderer-side image copies should be rebuilt now. */
    bool shouldRefreshRendererCopies (double nowMs, double dt);

    /** Forgets what the renderer-copy refresh has seen (the renderer changed). */
    void resetRendererRefresh();

    int getRepaintDivider() const           { return repaintDivider; }
    double getSmoothedFrameMs() const       { return smoothedFrameMs; }
    bool isWarmingUp() const                { return warmUpTicks < warmUpLength; }

    static constexpr int warmUpLength = 60;
    static constexpr int ticksBeforeStepDown = 91;
    static constexpr double stallMs = 2000.0;

private:
    double lastTickMs = 0.0, smoothedFrameMs = 16.0;
    int warmUpTicks = 0, repaintDivider = 1, dividerDownTicks = 0, ticksSinceRepaint = 0;

    bool slowFramesSeen = false, cacheRefreshPending = false;
    double lastSlowFrameMs = 0.0, lastCacheRefreshMs = -2000.0, cacheSettleUntilMs = 0.0;
};
