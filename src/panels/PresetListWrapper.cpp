/*
 * Shows rows in a viewport over a content component, and owns the rows through rows. layoutLabels
 * stacks them one row height apart from firstRowY and sizes content to at least the viewport's
 * height. A scroll or a new layout fires onRowsInViewChanged, which rowsInView lets the owner
 * answer for the rows now shown. A row click reaches the parent browser through onItemClicked.
 * Bulk changes run inside ScopedRowsHidden.
 */
#include "PresetListWrapper.h"
#include "PanelGeometry.h"
#include "PresetManagerComponentLumora.h"

using PanelGeometry::scaled;

void PresetScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                bool isVertical, int thumbStart, int thumbSize, bool, bool)
{
    // Draws the thumb only; with nothing to scroll there is no thumb, and nothing at all is drawn.
    if (thumbSize <= 0)
        return;

    g.setColour (juce::Colour (66, 66, 66));

    if (isVertical)
        g.fillRoundedRectangle ((float) x, (float) thumbStart, (float) width, (float) thumbSize, 1.0f);
    else
        g.fillRoundedRectangle ((float) thumbStart, (float) y, (float) thumbSize, (float) height, 1.0f);
}

//==============================================================================
PresetListWrapper::PresetListWrapper (Look l)
    : look (l)
{
    // By default a click goes to the parent browser; an owner may set onItemClicked to something
    // else.
    onItemClicked = [this] (PresetItemLabel* row) { forwardItemClick (row); };
    viewport.onVisibleAreaChanged = [this] { rowsInViewChanged(); };

    addAndMakeVisible (viewport);
    // false: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    // A vertical bar when needed, never a horizontal one.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    viewport.getVerticalScrollBar().setLookAndFeel (&scrollBarLookAndFeel);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    content.setSize (200, 100);
}

PresetListWrapper::~PresetListWrapper()
{
    // scrollBarLookAndFeel is destroyed before the viewport, so the scrollbar must let go of it
    // here.
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    viewport.setViewedComponent (nullptr, false);
    content.removeAllChildren();
}

void PresetListWrapper::paint (juce::Graphics& g)
{
    if (look == Look::plain)
        return;

    g.setColour (juce::Colour (47, 47, 47));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
}

void PresetListWrapper::resized()
{
    viewport.setBounds (getLocalBounds());
    // Rows are made visible while content is hidden, which keeps each change cheap.
    const ScopedRowsHidden hidden (*this);

    for (auto* row : rows)
        row->setVisible (true);

    layoutLabels();
}

void PresetListWrapper::layoutLabels()
{
    const auto framed = look == Look::framed;
    // Framed at scale 1: m 8, row height 36, first y 10, so row 2 sits at y 82.
    const auto m = framed ? scaled (8.0f, scale) : 0, rh = rowHeight(), y0 = firstRowY();
    // Framed rows are never narrower than 100: a viewport 90 wide gives 74, raised to 100.
    const auto w = juce::jmax (framed ? 100 : 0, viewport.getWidth() - 2 * m);

    {
        const ScopedRowsHidden hidden (*this);

        for (int i = 0; i < rows.size(); ++i)
            rows[i]->setBounds (m, y0 + i * rh, w, rh);
    }

    // Three framed rows at scale 1 need 10 + 108 + 8 = 126.
    content.setSize (w + 2 * m, juce::jmax (viewport.getHeight(), y0 + rows.size() * rh + m));
    repaint();
    // A layout can bring other rows into view.
    rowsInViewChanged();
}

int PresetListWrapper::rowHeight() const   { return scaled (36.0f, scale); }
int PresetListWrapper::firstRowY() const   { return look == Look::framed ? scaled (10.0f, scale) : 0; }

juce::Range<int> PresetListWrapper::rowsInView() const
{
    const auto view = viewport.getViewArea();
    const auto rh = juce::jmax (1, rowHeight()), y0 = firstRowY();
    // jmax avoids a division by zero. With the view's top at 100, first y 10 and row height 36,
    // first is 90 / 36 = 2 and a bottom at 300 gives end (290 + 35) / 36 = 9.
    const auto first = juce::jlimit (0, rows.size(), (view.getY() - y0) / rh);
    const auto end = juce::jlimit (first, rows.size(), (view.getBottom() - y0 + rh - 1) / rh);
    return { first, end };
}

void PresetListWrapper::rowsInViewChanged()
{
    if (onRowsInViewChanged)
        onRowsInViewChanged();
}

void PresetListWrapper::RowViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

void PresetListWrapper::addLabel (PresetItemLabel* row)
{
    content.addAndMakeVisible (row);
    row->scale = scale;
    row->repaint();
    rows.add (row);
    setVisible (true);
}

void PresetListWrapper::clearLabels()
{
    {
        const ScopedRowsHidden hidden (*this);
        content.removeAllChildren();

        // Removed from the back; OwnedArray deletes each row.
        for (int i = rows.size(); --i >= 0;)
            rows.remove (i);
    }

    repaint();
    resized();
    setVisible (true);
}

void PresetListWrapper::setScale (float newScale)
{
    newScale = PanelGeometry::clampScale (newScale);

    if (PanelGeometry::sameScale (newScale, scale))
        return;

    scale = newScale;
    // The bar is never thinner than 8: at scale 2.0 it is 16.
    viewport.setScrollBarThickness (juce::jmax (8, scaled (8.0f, scale)));

    for (auto* row : rows)
    {
        row->scale = scale;
        row->repaint();
    }

    resized();
    repaint();
}

void PresetListWrapper::setSelectedIndex (int index)
{
    // Stored even when out of range; -1 clears every mark.
    selectedIndex = index;

    for (int i = 0; i < rows.size(); ++i)
    {
        rows[i]->selected = (i == index);
        rows[i]->repaint();
    }

    if (! juce::isPositiveAndBelow (index, rows.size()))
        return;

    // A margin of 8 pixels, whatever the scale.
    const auto view = viewport.getViewArea();
    const auto* row = rows[index];
    auto y = view.getY();

    // A view of 0..300 with a row ending at 330 scrolls to 330 - 300 + 8 = 38.
    if (row->getY() < view.getY())
        y = juce::jmax (0, row->getY() - 8);
    else if (row->getBottom() > view.getBottom())
        y = juce::jmax (0, row->getBottom() - view.getHeight() + 8);

    // Moving the view fires visibleAreaChanged, and with it onRowsInViewChanged.
    if (y != view.getY())
        viewport.setViewPosition (view.getX(), y);
}

void PresetListWrapper::forwardItemClick (PresetItemLabel* row)
{
    // Only the direct parent is checked.
    if (auto* browser = dynamic_cast<PresetManagerComponentLumora*> (getParentComponent()))
        browser->itemClicked (row);
}
