#include "CorvaneAudioProcessorEditor.h"
#include "controls/ScaledImages.h"
#include "controls/UiScale.h"
#include "platform/x11/OwnXErrors.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    const char* const scaleKey = "pluginSizeScaler";

    /** How long a shown window may wait for its first OpenGL frame before it draws in software. */
    constexpr double openGLStartTimeoutMs = 1500.0;
}

WhiteCaretLookAndFeel::WhiteCaretLookAndFeel()
{
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
}

//==============================================================================
CorvaneAudioProcessorEditor::CorvaneAudioProcessorEditor (CorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& s)
    : juce::AudioProcessorEditor (p), processor (p), state (s), panel (p, s, *this)
{
    setLookAndFeel (&lookAndFeel);

    // The scale the previous editor of this instance set wins; a new instance starts from the
    // stored choice, reduced to what fits the display.
    if (processor.uiScale >= UiScale::minimum)
        uiScale = UiScale::clampScale (processor.uiScale);
    else if (auto* settings = processor.analytics.getSettings())
        uiScale = fitScaleToDisplay (UiScale::parseStoredScale (settings->getValue (scaleKey, "1.0")));
    else
        uiScale = fitScaleToDisplay (1.0f);

    setSize (UiScale::windowBounds (uiScale).getWidth(), UiScale::windowBounds (uiScale).getHeight());
    panel.scaleChanged (uiScale);

    addAndMakeVisible (panel);
    panel.setOpaque (true);

    // Before our OpenGL render thread exists: Mesa swaps the process's X error handler on it.
    OwnXErrors::ignore();
    attachOpenGLContext();
    panel.repaint();

    processor.analytics.logEvent ("gui_window_opened", false, {});
    processor.updateChecker.startCheck();
}

CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor()
{
    stopTimer();
    panel.setFrameCounter (nullptr, false);
    panel.setOpenGLActive (false);

    if (openGLContext.isAttached())
        openGLContext.detach();

    setLookAndFeel (nullptr);
    processor.analytics.logEvent ("gui_window_closed", false, {});
}

//==============================================================================
float CorvaneAudioProcessorEditor::setUiScale (float requestedScale)
{
    applyUiScale (UiScale::clampScale (requestedScale), true);
    return uiScale;
}

void CorvaneAudioProcessorEditor::applyUiScale (float scale, bool persist)
{
    uiScale = scale;
    const auto size = UiScale::windowBounds (scale);
    setSize (size.getWidth(), size.getHeight());
    panel.scaleChanged (scale);

    if (! persist)
        return;

    processor.uiScale = scale;

    // Written through the store's own delayed save. Steps are multiples of 0.2, so one decimal is exact.
    if (auto* settings = processor.analytics.getSettings())
        settings->setValue (scaleKey, juce::String (fitScaleToDisplay (scale), 1));
}

float CorvaneAudioProcessorEditor::fitScaleToDisplay (float requestedScale) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (const auto bounds = getScreenBounds(); bounds.getWidth() > 0 && bounds.getHeight() > 0)
        display = displays.getDisplayForRect (bounds);

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return UiScale::clampScale (requestedScale);

    const auto area = display->userArea.getWidth() > 0 && display->userArea.getHeight() > 0 ? display->userArea
                                                                                            : display->totalArea;
    return UiScale::fitToArea (requestedScale, area);
}

//==============================================================================
void CorvaneAudioProcessorEditor::attachOpenGLContext()
{
    if (openGLFailed)
        return;

    if (openGLContext.getTargetComponent() == &panel)
    {
        panel.setOpenGLActive (true);
        return;
    }

    if (openGLContext.isAttached())
    {
        panel.setFrameCounter (nullptr, false);
        openGLContext.detach();
    }

    // No multisampling: the panel is painted into a single-sampled texture that each frame copies
    // 1:1 onto the window, so a multisampled window changes no pixel. It did cost a resolve on every
    // frame and about 150 ms on every opening with a software renderer. No depth buffer either:
    // JUCE's renderer never tests depth, and one of the window's size cost 1 to 9 MB by the scale.
    openGLContext.setPixelFormat (juce::OpenGLPixelFormat (8, 8, 0, 0));
    openGLContext.setMultisamplingEnabled (false);
    openGLContext.setTextureMagnificationFilter (juce::OpenGLContext::linear);
    openGLContext.setComponentPaintingEnabled (true);
    openGLContext.setContinuousRepainting (false);
    openGLContext.setRenderer (&frameCounter);
    openGLContext.attachTo (panel);
    panel.setOpenGLActive (true);
    openGLContext.triggerRepaint();

    // Watch for the first frame: a context that cannot be made leaves a window nobody paints.
    openGLShownMs = 0.0;
    startTimer (250);
}

void CorvaneAudioProcessorEditor::FrameCounter::newOpenGLContextCreated()
{
    const auto* name = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
    rasterisedOnTheCpu = name != nullptr && FramePacer::isCpuRasteriser (name);
    juce::OpenGLContext::deactivateCurrentContext();
}

void CorvaneAudioProcessorEditor::timerCallback()
{
    if (frameCounter.frames.load() > 0 && ! openGLFailed && openGLContext.isAttached())
        panel.setFrameCounter (&frameCounter.frames, frameCounter.rasterisedOnTheCpu.load());

    if (frameCounter.frames.load() > 0 || openGLFailed || ! openGLContext.isAttached())
        return stopTimer();

    if (! isShowing())
        return;

    openGLShownMs += getTimerInterval();

    if (openGLShownMs >= openGLStartTimeoutMs)
        fallBackToSoftwareRendering();
}

void CorvaneAudioProcessorEditor::fallBackToSoftwareRendering()
{
    stopTimer();
    openGLFailed = true;
    panel.setFrameCounter (nullptr, false);
    openGLContext.detach();
    panel.setOpenGLActive (false);
    repaintNow();
}

void CorvaneAudioProcessorEditor::repaintNow()
{
    repaint();
    panel.repaint();

    if (openGLContext.isAttached())
        openGLContext.triggerRepaint();

    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void CorvaneAudioProcessorEditor::refreshAfterHostDisplayChange()
{
    if (isShowing())
        repaintNow();

    for (int delayMs : { 50, 250 })
        juce::Timer::callAfterDelay (delayMs, [weak = juce::Component::SafePointer<CorvaneAudioProcessorEditor> (this)]
        {
            if (weak != nullptr && weak->isShowing())
                weak->repaintNow();
        });
}

void CorvaneAudioProcessorEditor::visibilityChanged()
{
    juce::AudioProcessorEditor::visibilityChanged();

    if (isShowing())
    {
        attachOpenGLContext();
        panel.repaint();
        refreshAfterHostDisplayChange();
    }
}

void CorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    attachOpenGLContext();
    panel.repaint();
    refreshAfterHostDisplayChange();
}

void CorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void CorvaneAudioProcessorEditor::resized()
{
    panel.setBounds (UiScale::windowBounds (uiScale));

    if (openGLContext.isAttached())
        openGLContext.triggerRepaint();
}
