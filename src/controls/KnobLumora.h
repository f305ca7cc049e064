#pragma once

#include "ScaledImageCache.h"
#include "TooltipManager.h"
#include "ValueEditing.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>

/** A module's filmstrip knob: a light ring, the knob body and a caption, drawn from bitmap strips.
    All mouse input turns a hidden rotary slider (the owner binds it to a parameter); a double-click
    types a value, and a Ctrl-click, delayed so a double-click can cancel it, calls onCtrlClick.
    A value change shows the midway even frame at once and the target frame one tick later. */
class KnobLumora : public juce::Component,
                   private juce::Timer,
                   private juce::Label::Listener
{
public:
    KnobLumora (const juce::Image& knobStrip, const juce::Image& lightsStrip);
    ~KnobLumora() override;

    void setRange (double minimum, double maximum);
    void setStripImages (const juce::Image& newKnobStrip, const juce::Image& newLightsStrip);
    void setCaptionImages (const juce::Image& normal, const juce::Image& bypassed);
    void setCaptionPosition (int x, int y);
    void setKnobOffset (int x, int y);
    void setLayoutOffset (int x, int y);
    void setBypassLightsImage (const juce::Image& image);
    void setBypassedLook (bool shouldLookBypassed);
    void setScale (float newScale);
    void setOpenGLActive (bool isActive);
    /** Marks the cached frames' pixels as changed so renderer-side copies are rebuilt. */
    void invalidateImageCaches();

    TooltipHook onTooltip;
    juce::String tooltipId { "not assigned yet" };
    std::function<void()> onCtrlClick;
    /** The module's name, drawn when the current look has no caption image. */
    juce::String captionText;
    juce::Slider slider;

    static constexpr int frameCount = 243;
    static constexpr int ringFrameCount = 242;
    static constexpr int bypassRingFrameHeight = 352;
    static constexpr int ctrlClickDelayMs = ValueEditing::doubleClickTimeoutMs + 30;

    /** The even frame a value shows: ties go to the even neighbour, as roundToInt rounds. */
    int frameForValue (double value) const;

    int getShownFrame() const noexcept        { return shownFrame; }
    int getTargetFrame() const noexcept       { return targetFrame; }
    int getIntermediateFrame() const noexcept { return intermediateFrame; }
    bool isCtrlClickPending() const noexcept  { return ctrlClickPending; }
    /** The ring frame drawn for the shown frame, or -1 when no ring is drawn. */
    int getRingFrameIndex() const;
    juce::Rectangle<int> getKnobArea() const;
    juce::Label& getValueLabel() noexcept     { return valueLabel; }
    int getCachedFrameCount() const noexcept  { return (int) frameCache.size(); }
    /** The interval the timer runs at, or 0 while it is stopped. */
    int getTimerIntervalMs() const noexcept   { return isTimerRunning() ? getTimerInterval() : 0; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    /** The ring image in use (the bypass ring while bypassed, if it has frames) and its frame count. */
    std::pair<const juce::Image*, int> getRingSource() const;
    void assignStrips (const juce::Image& newKnobStrip, const juce::Image& newLightsStrip);
    void updateTargetFrame();
    bool isAnimationPending() const noexcept;
    void runAnimationTimer();
    void startTimerAt (int intervalMs);
    void clearFrameCache();
    void rebuildFonts();
    void drawLayer (juce::Graphics&, const juce::Image&, juce::Rectangle<int> source,
                    juce::Rectangle<int> destination, float physicalScale);

    juce::Image knobStrip, lightsStrip, bypassLightsImage;
    int lightFrameCount = 0, bypassLightFrameCount = 0;
    int frameWidth = 1, frameHeight = 1;
    juce::Image captionImage, captionBypassedImage;
    int captionX = 0, captionY = 0;
    bool captionPositionSet = false;
    bool bypassedLook = false;
    bool ctrlClickPending = false;
    ValueEditing::ValueLabel valueLabel;
    float scale = 1.0f;
    int shownFrame = 0, targetFrame = 0, intermediateFrame = -1;
    bool mouseIsDown = false, valueEditStarted = false;
    bool openGLActive = false;
    ScaledImageCache frameCache { 64 };
    int knobOffsetX = 95, knobOffsetY = 74;
    int layoutOffsetX = 0, layoutOffsetY = 0;
    int lastTimerIntervalMs = 0;
    juce::Font valueFont, captionFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLumora)
};
