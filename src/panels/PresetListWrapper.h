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

    /** The rows the view shows, wholly or in part, where the layout places them. */
    juce::Range<int> rowsInView() const;

    /** While it lives the rows are out of sight: a showing row asks the X server whether its window
        is minimised at each change, which for thousands of rows takes seconds. Nests. */
    class ScopedRowsHidden
    {
    public:
        explicit ScopedRowsHidden (PresetListWrapper& l) : list (l), wasVisible (l.content.isVisible())  { list.content.setVisible (false); }
        ~ScopedRowsHidden()                                                                              { list.content.setVisible (wasVisible); }

    private:
        PresetListWrapper& list;
        const bool wasVisible;
    };

    /** A viewport that tells when it shows another part of the list. */
    class RowViewport : public juce::Viewport
    {
    public:
        void visibleAreaChanged (const juce::Rectangle<int>&) override;
        std::function<void()> onVisibleAreaChanged;
    };

    std::function<void (PresetItemLabel*)> onItemClicked;

    /** Called when other rows may have come into view: scrolled to or laid out. */
    std::function<void()> onRowsInViewChanged;

    juce::OwnedArray<PresetItemLabel> rows;
    int selectedIndex = -1;
    RowViewport viewport;
    juce::Component content;
    float scale = 1.0f;

private:
    int rowHeight() const;
    int firstRowY() const;
    void rowsInViewChanged();

    const Look look;
    PresetScrollBarLookAndFeel scrollBarLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListWrapper)
};
