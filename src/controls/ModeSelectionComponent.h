#pragma once

#include "TooltipHook.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

/** A button that draws nothing: a click area over painted art. */
class InvisibleModeButton : public juce::TextButton
{
public:
    InvisibleModeButton() = default;
    ~InvisibleModeButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool, bool) override {}

    TooltipHook onTooltip;
    juce::String tooltipId;
};

/** The six limiter modes drawn as text art in a row between two arrows. A click on a name
    selects that mode, the arrows step through them with wrap-around. The value lives in a hidden
    combo box bound to "modeChoice", so host changes show in the art. Art positions are in panel
    coordinates; the owner places the selector at x 0 and y artOffsetY. */
class ModeSelectionComponent : public juce::Component,
                               private juce::Button::Listener
{
public:
    explicit ModeSelectionComponent (juce::AudioProcessorValueTreeState&);
    ~ModeSelectionComponent() override;

    /** Arrows, then engaged and disengaged art of Clean, Open, Vivid, Vibrant, Hot, Striking. */
    void setModeImages (const juce::Image& leftArrow, const juce::Image& rightArrow,
                        const juce::Image& cleanOn, const juce::Image& cleanOff,
                        const juce::Image& openOn, const juce::Image& openOff,
                        const juce::Image& vividOn, const juce::Image& vividOff,
                        const juce::Image& vibrantOn, const juce::Image& vibrantOff,
                        const juce::Image& hotOn, const juce::Image& hotOff,
                        const juce::Image& strikingOn, const juce::Image& strikingOff);

    /** The selected mode, 0 (Clean) to 5 (Striking), or -1 for none. */
    int getSelectedMode() const     { return modeBox.getSelectedItemIndex(); }

    juce::Rectangle<int> getHitArea() const noexcept   { return hitArea; }

    static constexpr int numModes = 6;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    TooltipHook onTooltip;
    juce::String tooltipId { "modeSelection" };
    std::function<void()> onModeChanged;

    /** Set by the owner, which lays the selector out again afterwards. */
    float scale = 1.0f;
    int artOffsetY = 0;

    InvisibleModeButton leftArrowButton;
    std::array<InvisibleModeButton, numModes> modeButtons;
    InvisibleModeButton rightArrowButton;

private:
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    /** Where art at a 4x-art position and size lands, in this component. */
    juce::Rectangle<int> artBounds (juce::Point<float> artPosition, const juce::Image&) const;

    juce::AudioProcessorValueTreeState& parameterState;
    std::array<juce::Image, 2 + 2 * numModes> modeImages;
    juce::Rectangle<int> hitArea;
    juce::ComboBox modeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSelectionComponent)
};
