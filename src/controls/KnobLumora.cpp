/*
 * Draws a rotary knob from a vertical strip of frameCount frames, with an optional ring of lights
 * and a caption. A hidden slider holds the value, and the knob hands it mouse events itself. Each
 * value change picks an even target frame, and a timer steps towards it through at most one
 * intermediate frame, faster while the mouse is down. A double-click opens an editor on a
 * transparent label. A Ctrl-click that opened no editor is delayed by ctrlClickDelayMs on the same
 * timer before onCtrlClick runs. With OpenGL, each layer comes from a cache of frames rescaled to
 * physical pixels.
 */
#include "KnobLumora.h"
#include "ScaledImages.h"
#include "UiFonts.h"

#include <cmath>

namespace
{
    // Animation tick lengths while the mouse is pressed and after it is released.
    constexpr int pressedIntervalMs = 16;
    constexpr int releasedIntervalMs = 33;
}

KnobLumora::KnobLumora (const juce::Image& newKnobStrip, const juce::Image& newLightsStrip)
{
    assignStrips (newKnobStrip, newLightsStrip);

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (0.0, 10.0, 0.01);
    // The slider gets no mouse events directly; the knob's handlers forward them.
    slider.setInterceptsMouseClicks (false, false);
    addChildComponent (slider);

    valueLabel.setInterceptsMouseClicks (false, false);
    // Only showEditor, called on double-click, opens this label's editor.
    valueLabel.setEditable (false, true, false);
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    valueLabel.addListener (this);
    addChildComponent (valueLabel);

    rebuildFonts();

    slider.onValueChange = [this]
    {
        updateTargetFrame();
        runAnimationTimer();
    };

    // Base size at scale 1; the owner resizes the knob later.
    setSize (113, 108);

    // The knob starts out showing the value, with no animation.
    updateTargetFrame();
    shownFrame = targetFrame;
    intermediateFrame = -1;
}

KnobLumora::~KnobLumora()
{
    stopTimer();
    valueLabel.removeListener (this);
}

//==============================================================================
void KnobLumora::assignStrips (const juce::Image& newKnobStrip, const juce::Image& newLightsStrip)
{
    knobStrip = newKnobStrip;
    lightsStrip = newLightsStrip;
    frameWidth = juce::jmax (1, knobStrip.getWidth());
    // Frames are stacked vertically, each the strip's height divided by frameCount.
    frameHeight = juce::jmax (1, knobStrip.getHeight() / frameCount);
    // A valid lights strip always counts ringFrameCount frames; an invalid one counts none, which
    // hides the ring.
    lightFrameCount = lightsStrip.isValid() ? ringFrameCount : 0;
}

void KnobLumora::setRange (double minimum, double maximum)
{
    // An interval of 0 makes the range continuous, unlike the 0.01 steps set in the constructor.
    slider.setRange (minimum, maximum, 0.0);
}

void KnobLumora::setStripImages (const juce::Image& newKnobStrip, const juce::Image& newLightsStrip)
{
    const bool hadStrip = knobStrip.isValid();
    assignStrips (newKnobStrip, newLightsStrip);
    clearFrameCache();

    // Clamped so that indices left over from the old strip stay inside the new one.
    shownFrame = juce::jlimit (0, frameCount - 1, shownFrame);
    targetFrame = juce::jlimit (0, frameCount - 1, targetFrame);

    if (intermediateFrame >= 0)
        intermediateFrame = juce::jmin (intermediateFrame, frameCount - 1);

    // When the first valid strip arrives, the knob jumps straight to the value instead of
    // animating from an old frame.
    if (! hadStrip && knobStrip.isValid())
    {
        updateTargetFrame();
        shownFrame = targetFrame;
        intermediateFrame = -1;
        stopTimer();
    }

    repaint();
}

void KnobLumora::setCaptionImages (const juce::Image& normal, const juce::Image& bypassed)
{
    captionImage = normal;
    captionBypassedImage = bypassed;
    clearFrameCache();
    repaint();
}

void KnobLumora::setCaptionPosition (int x, int y)
{
    // The first call always stores the position, even at the default coordinates, because a set
    // position changes how the caption is placed.
    if (captionPositionSet && captionX == x && captionY == y)
        return;

    captionX = x;
    captionY = y;
    captionPositionSet = true;
    repaint();
}

void KnobLumora::setKnobOffset (int x, int y)
{
    if (x == knobOffsetX && y == knobOffsetY)
        return;

    knobOffsetX = x;
    knobOffsetY = y;
    // resized moves the slider and the label to the new knob area.
    resized();
    repaint();
}

void KnobLumora::setLayoutOffset (int x, int y)
{
    if (x == layoutOffsetX && y == layoutOffsetY)
        return;

    layoutOffsetX = x;
    layoutOffsetY = y;
    resized();
    repaint();
}

void KnobLumora::setBypassLightsImage (const juce::Image& image)
{
    bypassLightsImage = image;
    clearFrameCache();
    // Bypass ring frames are bypassRingFrameHeight pixels tall, with at least one frame for a
    // short image.
    bypassLightFrameCount = image.isValid() ? juce::jmax (1, image.getHeight() / bypassRingFrameHeight) : 0;
    repaint();
}

void KnobLumora::setBypassedLook (bool shouldLookBypassed)
{
    if (shouldLookBypassed == bypassedLook)
        return;

    bypassedLook = shouldLookBypassed;
    repaint();
}

void KnobLumora::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    clearFrameCache();
    // Font sizes follow the scale. The label gets its new font now, in case the editor is open.
    rebuildFonts();
    valueLabel.setFont (valueFont);
    resized();
    repaint();
}

void KnobLumora::setOpenGLActive (bool isActive)
{
    if (isActive == openGLActive)
        return;

    openGLActive = isActive;
    clearFrameCache();
    repaint();
}

void KnobLumora::invalidateImageCaches()
{
    frameCache.invalidateRendererCopies();
}

void KnobLumora::rebuildFonts()
{
    valueFont = UiFonts::makeFont ("AlteHaasGroteskRegular_ttf", 12.0f * scale);
    captionFont = UiFonts::makeFont ("InterTightRegular_ttf", 12.0f * scale);
}

void KnobLumora::clearFrameCache()
{
    frameCache.clear();
}

//==============================================================================
int KnobLumora::frameForValue (double value) const
{
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();

    // Written as a negation so that an empty, reversed or NaN range all map to frame 0.
    if (! (maximum - minimum > 0.0))
        return 0;

    const auto t = juce::jlimit (0.0, 1.0, (value - minimum) / (maximum - minimum));
    // Only even frames are used. With 101 frames and t = 0.333: 33.3 / 2 rounds to 17, which gives
    // frame 34.
    return juce::jlimit (0, frameCount - 1, 2 * juce::roundToInt (t * (frameCount - 1) / 2.0));
}

void KnobLumora::updateTargetFrame()
{
    if (! knobStrip.isValid())
        return;

    const auto newTarget = frameForValue (slider.getValue());

    if (newTarget == targetFrame)
        return;

    // Going back to the frame already shown needs no step and cancels any pending intermediate.
    if (newTarget == shownFrame)
    {
        intermediateFrame = -1;
        targetFrame = newTarget;
        return;
    }

    // The midpoint rounded down to an even frame. From 10 to 40: 2 × (50 / 4) = 24. From 10 to 12
    // the midpoint is 10, the shown frame, so there is no intermediate.
    const auto midway = juce::jmin (frameCount - 1, 2 * ((shownFrame + newTarget) / 4));
    intermediateFrame = (midway == newTarget || midway == shownFrame) ? -1 : midway;
    targetFrame = newTarget;

    if (intermediateFrame != -1)
    {
        // The intermediate frame is shown at once, and the timer moves on to the target later.
        shownFrame = intermediateFrame;
        repaint();
    }

    runAnimationTimer();
}

bool KnobLumora::isAnimationPending() const noexcept
{
    return shownFrame != targetFrame || intermediateFrame != -1;
}

void KnobLumora::startTimerAt (int intervalMs)
{
    startTimer (intervalMs);
    lastTimerIntervalMs = intervalMs;
}

void KnobLumora::runAnimationTimer()
{
    if (! isAnimationPending())
        return;

    const auto interval = mouseIsDown ? pressedIntervalMs : releasedIntervalMs;

    // startTimer restarts the countdown, so the timer is only restarted when it is stopped or its
    // interval is wrong.
    if (! isTimerRunning() || lastTimerIntervalMs != interval)
        startTimerAt (interval);
}

void KnobLumora::timerCallback()
{
    // A pending Ctrl-click takes over the timer. Its tick fires the callback and stops the timer
    // instead of stepping the animation.
    if (ctrlClickPending)
    {
        ctrlClickPending = false;
        stopTimer();

        if (onCtrlClick != nullptr)
            onCtrlClick();

        return;
    }

    if (shownFrame == targetFrame)
    {
        intermediateFrame = -1;
    }
    else if (intermediateFrame != -1 && intermediateFrame != shownFrame)
    {
        // The first tick shows the intermediate frame if it is not already shown. The next tick
        // then reaches the target.
        shownFrame = intermediateFrame;
        repaint();
        return;
    }
    else
    {
        intermediateFrame = -1;
        shownFrame = targetFrame;
        repaint();
    }

    if (! isAnimationPending())
        stopTimer();
}

//==============================================================================
void KnobLumora::mouseEnter (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, true, tooltipId);
}

void KnobLumora::mouseExit (const juce::MouseEvent&)
{
    // Leaving while pressed keeps the tooltip up.
    if (! mouseIsDown)
        notifyTooltip (onTooltip, false, tooltipId);
}

void KnobLumora::mouseDown (const juce::MouseEvent& e)
{
    // Reset on every press, so only a double-click within this gesture blocks the Ctrl-click.
    valueEditStarted = false;
    slider.mouseDown (e);
    mouseIsDown = true;

    // Switches to the faster tick while pressed, unless that tick is already running.
    if (isAnimationPending() && ! (isTimerRunning() && getTimerInterval() == pressedIntervalMs))
        startTimerAt (pressedIntervalMs);
}

void KnobLumora::mouseDrag (const juce::MouseEvent& e)
{
    // mouseWasClicked stays true until the drag passes the movement threshold, so a tiny wobble
    // while clicking changes no value.
    if (! e.mouseWasClicked())
        slider.mouseDrag (e);
}

void KnobLumora::mouseUp (const juce::MouseEvent& e)
{
    // The press opened a change gesture on the slider; the release always closes it, even when a
    // Ctrl-click diverts the click itself (a press that did not move changes no value).
    slider.mouseUp (e);
    mouseIsDown = false;

    // Only a plain Ctrl-click with a handler qualifies. Delaying it leaves room for a double-click
    // to cancel it.
    if (e.mouseWasClicked() && e.mods.isCtrlDown() && ! valueEditStarted && onCtrlClick != nullptr)
    {
        ctrlClickPending = true;
        startTimerAt (ctrlClickDelayMs);
        return;
    }

    if (isAnimationPending() && ! (isTimerRunning() && getTimerInterval() == releasedIntervalMs))
        startTimerAt (releasedIntervalMs);
}

void KnobLumora::mouseDoubleClick (const juce::MouseEvent&)
{
    // A double-click cancels the Ctrl-click pending from its first click and stops the animation
    // timer.
    stopTimer();
    ctrlClickPending = false;

    if (! valueLabel.isBeingEdited())
    {
        valueLabel.setFont (valueFont);
        // The editor starts with the value to two decimals.
        valueLabel.setText (juce::String (slider.getValue(), 2), juce::dontSendNotification);
    }

    valueLabel.setVisible (true);
    valueLabel.showEditor();
    valueEditStarted = true;
}

void KnobLumora::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    slider.mouseWheelMove (e, wheel);
}

//==============================================================================
void KnobLumora::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    // The label's own text turns invisible while editing, so only the editor's text shows.
    label->setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.0f));
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label->setFont (valueFont);
    ValueEditing::styleEditor (editor, valueFont);
    editor.setJustification (juce::Justification::centred);

    // Height is at least 2 pixels of padding plus the font height. At scale 1 the width is min(36,
    // label width - 8); at scale 0.75, 27 pixels is raised to 28.
    const auto height = juce::jmax (2, juce::roundToInt (2.0f * scale)) + (int) std::ceil (valueFont.getHeight());
    const auto preferredWidth = juce::roundToInt (36.0f * scale);
    const auto width = preferredWidth < 28 ? 28 : juce::jmin (preferredWidth, label->getWidth() - 8);
    editor.setBounds ((label->getWidth() - width) / 2, (label->getHeight() - height) / 2, width, height);
}

void KnobLumora::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    // The editor holds the typed text on commit and the text shown at the start after Escape.
    ValueEditing::setValueAsGesture (slider, ValueEditing::parseTypedValue (editor.getText()));

    // Clears and hides the label, and restores the text colour that editorShown made invisible.
    label->setText ({}, juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setVisible (false);
}

//==============================================================================
juce::Rectangle<int> KnobLumora::getKnobArea() const
{
    // Knob offsets are scaled by 0.25 × scale. layoutOffsetX is added unscaled, and to x only.
    return { juce::roundToInt ((float) knobOffsetX * 0.25f * scale) + layoutOffsetX,
             juce::roundToInt ((float) knobOffsetY * 0.25f * scale),
             juce::roundToInt (61.5f * scale),
             juce::roundToInt (61.75f * scale) };
}

void KnobLumora::resized()
{
    slider.setBounds (getKnobArea());
    valueLabel.setBounds (getKnobArea());
}

std::pair<const juce::Image*, int> KnobLumora::getRingSource() const
{
    // The bypass ring replaces the normal ring only in the bypassed look, and only when its image
    // is usable.
    if (bypassedLook && bypassLightsImage.isValid() && bypassLightFrameCount >= 1)
        return { &bypassLightsImage, bypassLightFrameCount };

    return { &lightsStrip, lightFrameCount };
}

int KnobLumora::getRingFrameIndex() const
{
    const auto [image, frames] = getRingSource();

    if (frames <= 0 || ! image->isValid())
        return -1;

    // The ring follows the knob's shown frame, clamped to the ring's own frame count.
    return juce::jlimit (0, frames - 1, shownFrame);
}

void KnobLumora::paint (juce::Graphics& g)
{
    if (! knobStrip.isValid())
    {
        // A flat grey block stands in until a knob strip arrives.
        g.fillAll (juce::Colour (0xff555555));
        return;
    }

    // Clamped here too, because paint indexes the strip with shownFrame.
    shownFrame = juce::jlimit (0, frameCount - 1, shownFrame);
    const auto ringHeight = juce::roundToInt (88.0f * scale);
    // The physical scale only sizes the cached frames, so it stays 1 without OpenGL.
    const auto physicalScale = openGLActive ? getPhysicalPixelScale (*this) : 1.0f;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (const auto ringIndex = getRingFrameIndex(); ringIndex >= 0)
    {
        const auto [ringImage, frames] = getRingSource();
        const auto& ring = *ringImage;
        const auto ringFrameHeight = juce::jmax (1, ring.getHeight() / frames);

        // The ring is drawn first, so the knob covers it.
        drawLayer (g, ring, { 0, ringIndex * ringFrameHeight, ring.getWidth(), ringFrameHeight },
                   { layoutOffsetX, 0, juce::roundToInt (112.25f * scale), ringHeight }, physicalScale);
    }

    drawLayer (g, knobStrip, { 0, shownFrame * frameHeight, frameWidth, frameHeight }, getKnobArea(), physicalScale);

    const auto& caption = bypassedLook ? captionBypassedImage : captionImage;

    if (! caption.isValid())
    {
        // With no caption image, captionText is drawn centred below the ring, if there is any.
        if (captionText.isNotEmpty())
        {
            g.setColour (juce::Colours::white);
            g.setFont (captionFont);
            g.drawText (captionText, 0, ringHeight, getWidth(), getHeight() - ringHeight, juce::Justification::centred, true);
        }

        return;
    }

    const auto width = juce::jmax (1, juce::roundToInt ((float) caption.getWidth() * 0.25f * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) caption.getHeight() * 0.25f * scale));
    // A set position uses the same 0.25 × scale units as the knob offsets. Without one, the
    // caption is centred in the space below the ring.
    const auto x = captionPositionSet ? layoutOffsetX + juce::roundToInt ((float) captionX * 0.25f * scale)
                                      : (getWidth() - width) / 2;
    const auto y = captionPositionSet ? juce::roundToInt ((float) captionY * 0.25f * scale)
                                      : ringHeight + (getHeight() - ringHeight - height) / 2;

    drawLayer (g, caption, caption.getBounds(), { x, y, width, height }, physicalScale);
}

void KnobLumora::drawLayer (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source,
                            juce::Rectangle<int> destination, float physicalScale)
{
    // A source rectangle outside the image, for example from a strip too short for its frames,
    // draws nothing.
    if (! image.getBounds().contains (source))
        return;

    if (openGLActive)
    {
        // Cached frames are sized in physical pixels, at least 1×1.
        const auto width = juce::jmax (1, juce::roundToInt ((float) juce::jmax (1, destination.getWidth()) * physicalScale));
        const auto height = juce::jmax (1, juce::roundToInt ((float) juce::jmax (1, destination.getHeight()) * physicalScale));
        const auto frame = frameCache.get (image, source, width, height, juce::Graphics::highResamplingQuality);

        if (frame.isValid())
        {
            g.drawImage (frame, destination.toFloat());
            return;
        }
    }

    // Direct draw from the image, used without OpenGL or when the cache returns no frame.
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}
