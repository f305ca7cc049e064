#pragma once

#include <string_view>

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

    /** A renderer that rasterises on the processor (a software OpenGL such as Mesa's llvmpipe) pays
        for every frame with time the audio and the host need, however fast it delivers: the moving
        areas then repaint on every second tick at most. A hardware renderer repaints as paced. */
    void setRasterisedOnTheCpu (bool onTheCpu)  { minimumDivider = onTheCpu ? 2 : 1; }
    static bool isCpuRasteriser (std::string_view openGLRendererName);

    /** With a renderer that counts its frames: true while the frame asked for by the last repaint
        of the moving areas has not been painted yet. Its paint reads the state as it stands then,
        so asking again before it comes only costs the renderer a second, empty frame. After
        frameWaitMs without a frame the wait ends (a hidden window's renderer may not draw). */
    bool isFrameOnItsWay (int framesDelivered, double nowMs) const;

    /** The moving areas were asked to repaint at this time, with this many frames delivered. */
    void frameRequested (int framesDelivered, double nowMs);

    /** While the renderer is OpenGL: true when the renderer-side image copies should be rebuilt now. */
    bool shouldRefreshRendererCopies (double nowMs, double dt);

    /** False when shouldRefreshRendererCopies would neither rebuild nor change anything now (frames
        fast, none slow since the last rebuild): the caller can skip its own checks. */
    bool hasRendererRefreshWork (double nowMs, double dt) const;

    /** Forgets what the renderer-copy refresh has seen (the renderer changed). */
    void resetRendererRefresh();

    int getRepaintDivider() const           { return repaintDivider; }
    /** The divider the ticks are counted against: the paced one, or more with a CPU rasteriser. */
    int getEffectiveDivider() const         { return repaintDivider > minimumDivider ? repaintDivider : minimumDivider; }
    double getSmoothedFrameMs() const       { return smoothedFrameMs; }
    bool isWarmingUp() const                { return warmUpTicks < warmUpLength; }

    static constexpr int warmUpLength = 60;
    static constexpr int ticksBeforeStepDown = 91;
    static constexpr double stallMs = 2000.0;
    static constexpr double frameWaitMs = 50.0;

private:
    bool isSlow (double dt) const           { return smoothedFrameMs > 24.0 || dt >= 50.0; }

    double lastTickMs = 0.0, smoothedFrameMs = 16.0;
    int warmUpTicks = 0, repaintDivider = 1, dividerDownTicks = 0, ticksSinceRepaint = 0, minimumDivider = 1;

    bool frameRequestPending = false;
    int framesAtRequest = 0;
    double frameRequestMs = 0.0;

    bool slowFramesSeen = false, cacheRefreshPending = false;
    double lastSlowFrameMs = 0.0, lastCacheRefreshMs = -2000.0, cacheSettleUntilMs = 0.0;
};
