#pragma once

#include "TooltipHook.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets a choice parameter to the choice at index as one host gesture. An unknown parameter or an
    index outside its choices writes nothing; returns whether it wrote. */
bool setChoiceParameterIndex (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, int index);

//==============================================================================
/** One entry of a chooser's pop-up: a flat row that marks the current entry and the hovered one. */
class ChooserPopupItem : public juce::PopupMenu::CustomComponent
{
public:
    ChooserPopupItem (const juce::String& text, const juce::Font& font, bool isCurrent, float scale,
                      juce::Colour textColour);
    ~ChooserPopupItem() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics&) override;

    const juce::String text;
    const juce::Font font;
    const bool isCurrent;
    const float scale;
    bool isHovered = false;

protected:
    /** The rounded width of the text in the item's font. */
    int getTextWidth() const;

    /** Where the text goes, full item height. */
    virtual juce::Rectangle<int> getTextBox() const = 0;

private:
    const juce::Colour textColour;
};

class CustomSizePopupItem : public ChooserPopupItem
{
public:
    CustomSizePopupItem (const juce::String& text, const juce::Font& font, bool isCurrent, float scale);
    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    juce::Rectangle<int> getTextBox() const override;
};

/** The oversampling entry; the dither entry differs only in its right padding. */
class CustomOSPopupItem : public ChooserPopupItem
{
public:
    CustomOSPopupItem (const juce::String& text, const juce::Font& font, bool isCurrent, float scale,
                       float paddingUnits = 5.0f);
    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    juce::Rectangle<int> getTextBox() const override;
    int idealWidth, idealHeight;
};

class CustomDitherPopupItem : public CustomOSPopupItem
{
public:
    CustomDitherPopupItem (const juce::String& t, const juce::Font& f, bool current, float s)
        : CustomOSPopupItem (t, f, current, s, 6.0f) {}
};

//==============================================================================
/** The pop-ups' look: a flat dark background behind the items. */
class ChooserPopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
};

using CustomSizePopupLookAndFeel = ChooserPopupLookAndFeel;
using CustomOSPopupLookAndFeel = ChooserPopupLookAndFeel;
using CustomDitherPopupLookAndFeel = ChooserPopupLookAndFeel;

//==============================================================================
/** A small chooser that draws a fixed prefix and its current entry, and on a left press opens
    its own pop-up menu, placed against an invisible anchor over its value area in its parent.
    A choice stores the index and reports it through onChange (also for the entry already
    selected); a dismissal reports nothing. The chooser must have a parent to open. */
class PopupChooser : public juce::Component
{
public:
    ~PopupChooser() override;

    void setScale (float newScale);
    float getScale() const noexcept                  { return scale; }

    bool isPopupOpen() const noexcept                { return popupOpen; }
    juce::Component* getPopupAnchor() const noexcept { return popupAnchor.get(); }

    /** Builds the pop-up (one custom item per entry, ids from 1) as opening it would. */
    juce::PopupMenu createPopupMenu();

    /** Opens the pop-up, or closes it when it is open. */
    void showPopup();

    /** The menu's result callback for a new opening. It holds only a safe pointer: once the
        chooser is gone, or opened again since, the call does nothing. */
    std::function<void (int)> createResultCallback();

    /** What the menu reports: a result id (1 = first entry) or 0 for a dismissal; an id that
        names no entry counts as a dismissal. */
    void popupClosed (int result);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void (int index)> onChange;
    TooltipHook onTooltip;
    juce::String tooltipId;

    const juce::StringArray choices;

    /** The entry shown; the owner writes it (and repaints) to follow its parameter. */
    int selectedIndex;

protected:
    PopupChooser (const juce::String& prefix, const juce::StringArray& choices, int initialIndex);

    virtual void updateFonts() = 0;
    virtual const juce::Font& getPrefixFont() const = 0;
    virtual const juce::Font& getItemFont() const = 0;
    virtual std::unique_ptr<ChooserPopupItem> createItem (const juce::String& text, bool isCurrent) const = 0;

    /** The anchor over the value area, relative to the chooser's top left. */
    virtual juce::Rectangle<int> getAnchorArea (int prefixWidth, int widestEntry) const = 0;
    virtual juce::PopupMenu::Options withPlacement (juce::PopupMenu::Options) const = 0;

    /** The rounded width of the widest entry in a font. */
    int getWidestChoiceWidth (const juce::Font&) const;

    /** The entry at selectedIndex, or empty when it is out of range. */
    juce::String getSelectedText() const;

    const juce::String prefix;
    float scale = 1.0f;

private:
    void openPopup();
    void closePopup();

    bool popupOpen = false;
    int popupGeneration = 0;
    std::unique_ptr<juce::Component> popupAnchor;
    std::unique_ptr<ChooserPopupLookAndFeel> popupLookAndFeel;
};

//==============================================================================
/** The UI scale: "UI Scale: " and the percentage in an outlined box; the pop-up opens downwards. */
class CustomSizeComboBox : public PopupChooser
{
public:
    CustomSizeComboBox();
    void paint (juce::Graphics&) override;

    juce::Font prefixFont, numberFont, percentFont;

private:
    void updateFonts() override;
    const juce::Font& getPrefixFont() const override    { return prefixFont; }
    const juce::Font& getItemFont() const override      { return numberFont; }
    std::unique_ptr<ChooserPopupItem> createItem (const juce::String&, bool) const override;
    juce::Rectangle<int> getAnchorArea (int, int) const override;
    juce::PopupMenu::Options withPlacement (juce::PopupMenu::Options) const override;
    juce::Rectangle<float> getValueBox (int prefixWidth) const;
};

/** A footer chooser: a prefix and the value in one line, grey while the first entry ("OFF",
    "NONE") is chosen, white otherwise; the pop-up opens upwards. */
class FooterChooser : public PopupChooser
{
public:
    void paint (juce::Graphics&) override;

    juce::Font labelFont, valueFont;

protected:
    FooterChooser (const juce::String& prefix, const juce::StringArray& choices, float itemPaddingUnits);

    const juce::Font& getPrefixFont() const override    { return labelFont; }
    const juce::Font& getItemFont() const override      { return valueFont; }

private:
    void updateFonts() override;
    juce::Rectangle<int> getAnchorArea (int, int) const override;

    const float itemPaddingUnits;
};

class CustomOSComboBox : public FooterChooser
{
public:
    CustomOSComboBox();

private:
    std::unique_ptr<ChooserPopupItem> createItem (const juce::String&, bool) const override;
    juce::PopupMenu::Options withPlacement (juce::PopupMenu::Options) const override;
};

class CustomDitherComboBox : public FooterChooser
{
public:
    CustomDitherComboBox();

private:
    std::unique_ptr<ChooserPopupItem> createItem (const juce::String&, bool) const override;
    juce::PopupMenu::Options withPlacement (juce::PopupMenu::Options) const override;
};
