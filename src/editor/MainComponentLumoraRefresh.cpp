#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "platform/x11/StrandedXEvents.h"
#include "processor/CorvaneAudioProcessor.h"

#include <thread>

void MainComponentLumora::timerCallback()
{
    refreshTick (juce::Time::getMillisecondCounterHiRes());

    // Last: an event handed on may close the editor.
    StrandedXEvents::deliver();
}

void MainComponentLumora::refreshTick (double nowMs)
{
    const auto dt = framePacer.tick (nowMs);

    // isShowing asks the X server whether the window is minimised: only when the answer matters.
    if (openGLActive && framePacer.hasRendererRefreshWork (nowMs, dt) && isShowing()
        && framePacer.shouldRefreshRendererCopies (nowMs, dt))
        invalidateImageCaches();

    checkPresetModified();

    // The author line is read again once a minute (a preset file may have changed on disk).
    if (const auto parity = juce::Time::getCurrentTime().getMinutes() % 2; parity != lastMinuteParity)
    {
        lastMinuteParity = parity;
        refreshPresetLabels();
    }

    {
        juce::String status;
        {
            const std::lock_guard<std::mutex> lock (processor.updateChecker.statusMutex);
            status = processor.updateChecker.statusText;
        }

        if (status != updateStatusLabel.getText())
        {
            updateStatusLabel.setText (status, juce::dontSendNotification);
            updateStatusLabel.setColour (juce::Label::textColourId, captionGrey);
        }
    }

    // Bypass looks of the four knobs and the soft-saturation type buttons.
    for (const auto* id : moduleBypassIDs)
        if (state.getRawParameterValue (id) != nullptr)
            showModuleBypassLook (id, getParameterValue (id) > 0.5f);

    if (bypassButton.getToggleState() != bypassOverlay.isVisible())
    {
        showBypassOverlay (bypassButton.getToggleState());
        refreshHoverAfterBypassChange();
    }

    showParameterChoice (oversamplingChooser, ParameterIDs::oversampling, 5);
    showParameterChoice (ditherChooser, ParameterIDs::ditherMode, 3);

    {
        const bool matchGainOn = getParameterValue (ParameterIDs::matchGainButton) >= 0.5f;
        // The attachment keeps the toggle in step; switching match gain on lets the output meter fall fast.

        if (matchGainOn && ! matchGainWasOn)
            meterBallistics.startOutputFastFall();

        matchGainWasOn = matchGainOn;
    }

    if (loudnessBlankTicks > 0)
        --loudnessBlankTicks;

    updateMeterBallistics (dt);

    const auto gainReduction = processor.takeGainReductionPeaks();
    gainReductionDisplay.pushLevels (gainReduction.left, gainReduction.right);
    gainReductionLights.pushLevels (gainReduction.left, gainReduction.right);

    // A repaint that falls due while the frame asked for last is still on its way waits for it: that
    // frame paints the areas with the values as they stand when it paints.
    dynamicRepaintDue = framePacer.isRepaintTick() || dynamicRepaintDue;
    const auto frames = deliveredFrames != nullptr ? deliveredFrames->load() : 0;

    if (dynamicRepaintDue && ! (deliveredFrames != nullptr && framePacer.isFrameOnItsWay (frames, nowMs)))
    {
        dynamicRepaintDue = false;

        if (repaintDynamicAreas() && deliveredFrames != nullptr)
            framePacer.frameRequested (frames, nowMs);
    }
}

void MainComponentLumora::updateMeterBallistics (double elapsedMs)
{
    const auto input = processor.takeInputPeaks();
    const auto output = processor.takeOutputPeaks();
    meterBallistics.step (input, output, elapsedMs,
                          { processor.slowDownLightsOn.load(), processor.meters.transportPlaying.load() });
}

//==============================================================================
MainComponentLumora::MovingAreasPicture MainComponentLumora::getMovingAreasPicture() const
{
    MovingAreasPicture picture;
    const auto s = getScale();
    const auto barHeight = (float) getUnitBaseBounds().getHeight();
    const auto& levels = meterBallistics.getShownLevels();

    for (size_t i = 0; i < picture.meterFills.size(); ++i)
        picture.meterFills[i] = getMeterFillHeight (levels[i], barHeight);

    picture.loudnessTexts = getLoudnessTexts (readLoudness());
    picture.bypassed = isGlobalBypassOn();
    picture.driveHidden = hideDriveLevel;
    picture.driveFill = getDriveFillWidth (s, picture.bypassed);
    picture.unitAlt = unitBaseAltActive;
    picture.inputArrow = getGainArrowBounds (false);
    picture.outputArrow = getGainArrowBounds (true);
    return picture;
}

bool MainComponentLumora::repaintDynamicAreas()
{
    const auto bounds = getLocalBounds();
    auto now = getMovingAreasPicture();
    const auto* was = repaintedMovingAreas ? &*repaintedMovingAreas : nullptr;

    // Each area is repainted only when what it shows changed since its last repaint.
    int requests = 0;

    auto repaintArea = [&] (juce::Rectangle<int> area, bool changed)
    {
        if (! changed)
            return;

        if (const auto visible = area.getIntersection (bounds); ! visible.isEmpty())
        {
            repaint (visible);
            ++requests;
        }
    };

    auto differs = [was] (auto&& member) { return was == nullptr || member (*was); };
    const bool bypassChanged = differs ([&] (auto& w) { return w.bypassed != now.bypassed; });
    // A pair of bars is repainted once one of them moved by a pixel or more (or appeared or vanished);
    // until then the pair keeps the heights it was last repainted with.
    auto metersChanged = [&] (size_t first)
    {
        auto moved = [&] (const MovingAreasPicture& w, size_t i)
        {
            return std::abs (w.meterFills[i] - now.meterFills[i]) >= 1.0f || (w.meterFills[i] > 0.0f) != (now.meterFills[i] > 0.0f);
        };

        const bool changed = bypassChanged || differs ([&] (auto& w) { return moved (w, first) || moved (w, first + 1); });

        if (! changed)
            for (auto i : { first, first + 1 })
                now.meterFills[i] = was->meterFills[i];

        return changed;
    };

    using H = MainPanelLayout;
    repaintArea (layout.gainReductionDisplay, gainReductionDisplay.takePictureChange());
    repaintArea (layout.gainReductionLights, gainReductionLights.takePictureChange());
    repaintArea (layout.loudnessResetButton, differs ([&] (auto& w) { return w.loudnessTexts != now.loudnessTexts; }));

    if (! hideDriveLevel)
        repaintArea (layout.hotSpots[H::driveMeter],
                     bypassChanged || differs ([&] (auto& w) { return w.driveFill != now.driveFill || w.driveHidden; }));

    repaintArea (layout.hotSpots[H::inputMeters], metersChanged (0));
    repaintArea (layout.hotSpots[H::outputMeters], metersChanged (2));

    repaintArea (getGainArrowStrip (true), differs ([&] (auto& w) { return w.inputArrow != now.inputArrow; }));
    repaintArea (getGainArrowStrip (false), differs ([&] (auto& w) { return w.outputArrow != now.outputArrow; }));
    repaintArea (getLogoBounds().expanded (2), bypassChanged || differs ([&] (auto& w) { return w.unitAlt != now.unitAlt; }));

    repaintedMovingAreas = now;

    if (requests > 1)
        letRendererTakeAllRequests();

    return requests > 0;
}

void MainComponentLumora::letRendererTakeAllRequests()
{
    // JUCE's renderer wakes at the first repaint request and takes the pending requests before it
    // waits for the message thread to let it paint. A request made later in the same tick is painted
    // in that frame all the same, but leaves the renderer a second, empty frame to draw and present.
    // A job handed to the renderer ends its wait and makes it take the pending requests again. The
    // hand-over is itself a request, so the job waits until this call has returned and then hands
    // over an empty job from the renderer's own thread: after that the renderer takes the requests
    // of the whole tick.
    if (deliveredFrames == nullptr)
        return;

    auto* context = juce::OpenGLContext::getContextAttachedTo (*this);

    if (context == nullptr || ! context->isAttached())
        return;

    auto handedOver = std::make_shared<std::atomic<bool>> (false);

    context->executeOnGLThread ([handedOver, allowed = rendererJobsAllowed] (juce::OpenGLContext& renderer)
    {
        for (int i = 0; i < 1000 && ! handedOver->load(); ++i)
            std::this_thread::yield();

        // A context being detached runs its queued jobs first and takes no new ones.
        if (allowed->load())
            renderer.executeOnGLThread ([] (juce::OpenGLContext&) {}, false);
    }, false);

    handedOver->store (true);
}
