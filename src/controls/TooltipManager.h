#pragma once

#include "TooltipHook.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's tooltip strip: shows the text for a tooltip id at once, with "**"-marked spans in
    bold, and fades it out over about 105 ms when asked to hide. Never takes mouse clicks, so it
    can lie over other controls. */
class TooltipManager : public juce::Component,
                       private juce::Timer
{
public:
    TooltipManager();
    ~TooltipManager() override;

    void showTooltip (juce::String tooltipId, int mode);
    /** Hides whatever is shown; the id is not compared with the shown one. */
    void hideTooltip (juce::String tooltipId);
    void dismiss();

    /** The owner's strip and the text area, in this component's coordinates; no repaint. */
    void setAreas (juce::Rectangle<float> newPanelArea, juce::Rectangle<float> newTextArea);
    void setScale (float newScale);

    /** The text for an id (exact, case-sensitive), or "Tooltip placeholder". */
    static juce::String getTooltipText (const juce::String& tooltipId);

    /** A table text as attributed text: spans between "**" pairs in the bold font, the rest plain;
        an unclosed marker is dropped and its tail is plain. */
    static juce::AttributedString buildAttributedText (const juce::String& text, const juce::Font& bold,
                                                       const juce::Font& plain, juce::Colour colour);

    static constexpr int fadeIntervalMs = 15;
    static constexpr float fadeStep = 15.0f / 99.0f;

    float getOpacity() const noexcept                     { return opacity; }
    bool isShowing() const noexcept                       { return isShown; }
    bool isFading() const noexcept                        { return isFadingOut; }
    const juce::String& getCurrentTooltipId() const noexcept { return currentTooltipId; }
    juce::Rectangle<float> getTextArea() const noexcept   { return textArea; }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    void updateFonts();
    void cacheLayout();

    float scale = 1.0f;
    juce::String currentTooltipId;
    bool isShown = false;
    juce::Rectangle<float> panelArea, textArea;
    float fontScale = -1.0f;
    juce::Font boldFont, plainFont;
    juce::String cachedTooltipId;
    float cachedScale = -1.0f;
    juce::AttributedString cachedText;
    float opacity = 0.0f;
    bool isFadingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipManager)
};
