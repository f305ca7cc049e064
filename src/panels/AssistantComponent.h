#pragma once

#include "controls/PaddedImageButton.h"
#include "controls/TextAndIconButtons.h"

#include <array>

class CorvaneAudioProcessor;

/** The "Suggest A Start" sheet over the main panel: three questions, "Connect To Server", and the
    assistant engine's status line. The panel measures nothing itself: it hands the answers to the
    engine, polls its status every 500 ms (visible or not) and hides itself once the engine reports
    a committed result. */
class AssistantComponent : public juce::Component,
                           public juce::Button::Listener,
                           public juce::Timer
{
public:
    explicit AssistantComponent (CorvaneAudioProcessor&);
    ~AssistantComponent() override;

    /** Call before showing the panel: the engine returns to idle and the panel stays up for at
        least four ticks. */
    void prepareToShow();

    void setScale (float newScale);
    float getScale() const noexcept     { return scale; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    /** The connect button: text only, never toggled. */
    class CustomConnectButton : public ToggleButton
    {
    public:
        CustomConnectButton();
        void setScale (float newScale);
        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;
    };

    CustomConnectButton connectButton;
    juce::Label statusLabel { "Info" };
    juce::String progressDots;
    juce::Label headlineLabel { "Headline" }, aggressivityLabel { "Aggressivity" },
                loudnessLabel { "Loudness" }, tonalLabel { "Tonal" };
    ToggleButton naturalButton, normalButton, loudButton, extremeButton,
                 smoothButton, mediumButton, boldButton, aggressiveButton,
                 controlledButton, livelyButton;
    PaddedImageButton exitButton;

    int loudnessChoice = 2, aggressivityChoice = 2, tonalChoice = 1;

private:
    /** One question's choices and the index of the selected one. */
    struct ChoiceGroup
    {
        std::vector<ToggleButton*> buttons;
        int* choice;
    };

    std::array<ChoiceGroup, 3> groups();
    void selectChoice (const ChoiceGroup&, int index);
    void updateFonts();

    CorvaneAudioProcessor& processor;
    bool justOpened = false;
    int tickCount = 0;
    float scale = 1.0f;
    juce::Typeface::Ptr lightTypeface, semiBoldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantComponent)
};
