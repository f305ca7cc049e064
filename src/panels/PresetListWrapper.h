#pragma once

#include "PresetItemLabel.h"

/** A thin scrollbar: the thumb only, in (66, 66, 66). */
class PresetScrollBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 8; }
};

/** A scrolling list of rows: the presets (framed: on a rounded background, the rows inset and
    never narrower than 100) or the categories (plain: nothing behind the rows, which span it). */
class PresetListWrapper : public juce::Component
{
public:
    enum class Look { framed, plain };

    explicit PresetListWrapper (Look = Look::framed);
    ~PresetListWrapper() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Appends a row (the list takes ownership). */
    void addLabel (PresetItemLabel* row);
    void clearLabels();
    void layoutLabels();
    void setScale (float newScale);

    /** Marks the row at the index (none for -1) and scrolls it into view. */
    void setSelectedIndex (int index);

    /** Hands a row's click to the browser this list sits in. */
    void forwardItemClick (PresetItemLabel* row);

    std::function<void (PresetItemLabel*)> onItemClicked;
    juce::OwnedArray<PresetItemLabel> rows;
    int selectedIndex = -1;
    juce::Viewport viewport;
    juce::Component content;
    float scale = 1.0f;

private:
    const Look look;
    PresetScrollBarLookAndFeel scrollBarLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListWrapper)
};
