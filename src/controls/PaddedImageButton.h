#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An image button that draws its image inset by `padding` pixels on every side, so a small symbol
    keeps a generous click area around it. */
class PaddedImageButton : public juce::ImageButton
{
public:
    PaddedImageButton();
    ~PaddedImageButton() override;

    /** The panels' close symbol: the same image for every state, tinted white at 0.7 while hovered
        and white while pressed, rescaled with the button, proportions kept, clickable everywhere. */
    void setSymbol (const juce::Image& symbol);

    /** The embedded close symbol ("exitSymbol_png"), decoded once through JUCE's image cache. */
    static juce::Image getExitSymbol();

    /** Places the button with its symbol inset by a third of its width on every side. */
    void setBoundsWithSymbolInset (juce::Rectangle<int> bounds);

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    int padding = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaddedImageButton)
};
