/*
 * Paints one row of the preset browser and the "Show Folder" link, and sends row clicks onward. A
 * folder row hands its click to the enclosing browser; a preset row, or a folder row with no
 * browser above it, goes through the enclosing list's onItemClicked. Painting picks the category
 * or preset style from isFolder, and a preset row splits its width between name and creator once a
 * non-empty creator has been set. The link passes pointer entry and exit to onHover after the
 * label's own handling.
 */
#include "PresetItemLabel.h"
#include "PanelGeometry.h"
#include "PresetListWrapper.h"
#include "PresetManagerComponentLumora.h"

using PanelGeometry::scaled;

PresetItemLabel::PresetItemLabel (const juce::String& n, const juce::String& a, int i, bool folder)
    : name (n), author (a), index (i), isFolder (folder)
{
}

void PresetItemLabel::setAuthor (const juce::String& newAuthor)
{
    // Marked even when the text is unchanged, so a file with no creator still counts as read and
    // is not asked for again.
    authorRead = true;

    // An unchanged creator needs no repaint.
    if (newAuthor == author)
        return;

    author = newAuthor;
    repaint();
}

void PresetItemLabel::mouseUp (const juce::MouseEvent&)
{
    // The return keeps a folder click from also reaching the list's handler.
    if (isFolder)
    {
        if (auto* browser = findParentComponentOfClass<PresetManagerComponentLumora>())
        {
            browser->itemClicked (this);
            return;
        }
    }

    // Preset rows sit in the list's content, so the list is usually found above the direct parent.
    if (auto* list = findParentComponentOfClass<PresetListWrapper>(); list != nullptr && list->onItemClicked)
        list->onItemClicked (this);
}

void PresetItemLabel::paint (juce::Graphics& g)
{
    if (isFolder)
        paintCategory (g);
    else
        paintPreset (g);
}

void PresetItemLabel::paintCategory (juce::Graphics& g)
{
    auto font = PanelTypefaces::font (typefaces->regular, 16.0f * scale);
    // Only the selected category is underlined.
    font.setUnderline (selected);

    const auto inset = scaled (12.0f, scale);
    const auto bounds = getLocalBounds();

    g.setFont (font);
    g.setColour (selected ? juce::Colours::white : juce::Colour (91, 91, 91));
    // jmax keeps the width from going negative on narrow rows: at scale 1 the inset is 12, so a
    // row 20 wide gets 0 rather than -4.
    g.drawText (name, juce::Rectangle<int> (bounds.getX() + inset, bounds.getY(),
                                            juce::jmax (0, bounds.getWidth() - 2 * inset), juce::jmax (0, bounds.getHeight())),
                juce::Justification::centredLeft, true);
}

void PresetItemLabel::paintPreset (juce::Graphics& g)
{
    // The selection background is filled first so the text lands on top of it.
    if (selected)
    {
        g.setColour (juce::Colour (63, 63, 63));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f * scale);
    }

    const auto bounds = getLocalBounds();
    const auto dx = scaled (8.0f, scale), dy = scaled (4.0f, scale);
    const juce::Rectangle<int> inner (bounds.getX() + dx, bounds.getY() + dy,
                                      juce::jmax (0, bounds.getWidth() - 2 * dx), juce::jmax (0, bounds.getHeight() - 2 * dy));

    g.setFont (PanelTypefaces::font (typefaces->regular, 14.0f * scale));
    g.setColour (selected ? juce::Colours::white : juce::Colour (101, 101, 101));

    // With no creator shown, the name takes the whole inner width.
    if (author.isEmpty())
    {
        g.drawText (name, inner, juce::Justification::centredLeft, true);
        return;
    }

    // The name gets the left half and the creator the rest: an inner width of 301 gives the name
    // 150 and the creator 151, right-aligned.
    const auto nameWidth = inner.getWidth() / 2;
    g.drawText (name, inner.withWidth (nameWidth), juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white);
    // The creator uses white regardless of selection, in the extra-light face with a wider kerning
    // of 0.01.
    g.setFont (PanelTypefaces::font (typefaces->extraLight, 14.0f * scale, 0.01f));
    g.drawText (author, inner.withTrimmedLeft (nameWidth), juce::Justification::centredRight, true);
}

//==============================================================================
ShowFolderLinkLabel::ShowFolderLinkLabel()
    : juce::Label ("showFolderLabel", "Show Folder")
{
}

void ShowFolderLinkLabel::mouseEnter (const juce::MouseEvent& e)
{
    // The label's own handling runs first, then the hover is reported.
    juce::Label::mouseEnter (e);

    if (onHover)
        onHover (true);
}

void ShowFolderLinkLabel::mouseExit (const juce::MouseEvent& e)
{
    juce::Label::mouseExit (e);

    if (onHover)
        onHover (false);
}
