#pragma once

#include "PanelTypefaces.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** A flat, rounded text button that draws itself at its owner's scale. */
class FlatTextButton : public juce::TextButton
{
public:
    /** The name is also the text. */
    explicit FlatTextButton (const juce::String& name);

    /** Stores the owner's (already clamped) scale and repaints. */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    void paint (juce::Graphics&) override;

    static juce::Colour fillColour (bool isDown, bool isOver);

private:
    float scale = 1.0f;
    juce::SharedResourcePointer<PanelTypefaces> typefaces;
};

/** The preset browser's buttons. */
class CustomTextButton : public FlatTextButton
{
public:
    using FlatTextButton::FlatTextButton;
};

/** The buttons of the message and name dialogs. */
class DialogTextButton : public FlatTextButton
{
public:
    using FlatTextButton::FlatTextButton;
};
