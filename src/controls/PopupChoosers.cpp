/*
 * Click-to-open choosers that paint their own face and list their choices in a JUCE PopupMenu made
 * of custom items. PopupChooser holds the shared flow: a left press toggles the menu, openPopup
 * adds an empty anchor component to the parent over the value area so the menu lines up with it,
 * and the asynchronous result sets selectedIndex and calls onChange. Subclasses supply fonts, face
 * painting, anchor area, menu placement and item type; the UI-scale chooser opens downwards, the
 * footer choosers upwards. setChoiceParameterIndex pushes an index into a choice parameter as one
 * host gesture.
 */
#include "PopupChoosers.h"
#include "UiFonts.h"

namespace
{
    const juce::Colour itemBackground (50, 50, 50), hoveredItemBackground (80, 80, 80),
                       currentItemBackground (100, 100, 100), lightText (230, 230, 230),
                       dimText (142, 142, 142);

    int roundedWidth (const juce::Font& font, const juce::String& text)
    {
        // Widths are rounded to whole pixels, so item sizes and anchor widths built from them stay
        // integers.
        return juce::roundToInt (UiFonts::getStringWidth (font, text));
    }
}

bool setChoiceParameterIndex (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, int index)
{
    // A missing ID or a non-choice parameter gives null; that, like an index out of range, returns
    // false and leaves the parameter unchanged.
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterID));

    if (parameter == nullptr || ! juce::isPositiveAndBelow (index, parameter->choices.size()))
        return false;

    // One begin/end pair around a single set gives the host one discrete change; with four
    // choices, index 2 becomes 2/3.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    parameter->endChangeGesture();
    return true;
}

//==============================================================================
ChooserPopupItem::ChooserPopupItem (const juce::String& t, const juce::Font& f, bool current, float s,
                                    juce::Colour colour)
    : text (t), font (f), isCurrent (current), scale (s), textColour (colour)
{
}

ChooserPopupItem::~ChooserPopupItem() = default;

int ChooserPopupItem::getTextWidth() const
{
    return roundedWidth (font, text);
}

void ChooserPopupItem::mouseMove (const juce::MouseEvent&)
{
    // Only the first move while not yet hovered repaints, not every motion.
    if (! isHovered)
    {
        isHovered = true;
        repaint();
    }
}

void ChooserPopupItem::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void ChooserPopupItem::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void ChooserPopupItem::paint (juce::Graphics& g)
{
    // The current item keeps its own shade even when hovered; otherwise menu highlight or pointer
    // hover shows the lighter shade.
    g.fillAll (isCurrent ? currentItemBackground
                         : (isItemHighlighted() || isHovered) ? hoveredItemBackground : itemBackground);
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, getTextBox(), juce::Justification::centredLeft, true);
}

CustomSizePopupItem::CustomSizePopupItem (const juce::String& t, const juce::Font& f, bool current, float s)
    : ChooserPopupItem (t, f, current, s, lightText)
{
    // Text width plus 6 units wide, 20 units tall; getIdealSize reports 8 units of padding
    // instead, so at scale 1.5 with 40 px text the item starts at 49x30 and asks for 52x30.
    setSize (juce::roundToInt (6.0f * scale) + getTextWidth(), juce::roundToInt (20.0f * scale));
}

void CustomSizePopupItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = getTextWidth() + juce::roundToInt (8.0f * scale);
    idealHeight = juce::roundToInt (20.0f * scale);
}

juce::Rectangle<int> CustomSizePopupItem::getTextBox() const
{
    // Truncated, not rounded: 3 units of left inset and, with the width cut by 6 units, 3 units on
    // the right.
    return { (int) (3.0f * scale), 0, (int) ((float) getWidth() - 6.0f * scale), getHeight() };
}

// Both ideal dimensions are at least 1 px, however small the scale, and are fixed at construction.
CustomOSPopupItem::CustomOSPopupItem (const juce::String& t, const juce::Font& f, bool current, float s,
                                      float paddingUnits)
    : ChooserPopupItem (t, f, current, s, juce::Colours::white),
      idealWidth (juce::jmax (1, juce::roundToInt (paddingUnits * s)) + getTextWidth()),
      idealHeight (juce::jmax (1, juce::roundToInt (20.0f * s)))
{
    setSize (idealWidth, idealHeight);
}

void CustomOSPopupItem::getIdealSize (int& w, int& h)
{
    w = idealWidth;
    h = idealHeight;
}

juce::Rectangle<int> CustomOSPopupItem::getTextBox() const
{
    // The box starts after a left inset of at least 1 px and runs to the item's right edge.
    const auto inset = juce::jmax (1, juce::roundToInt (3.0f * scale));
    return { inset, 0, getWidth() - inset, getHeight() };
}

//==============================================================================
void ChooserPopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // The menu's background matches the unhovered item colour, so gaps around items do not show.
    g.fillAll (itemBackground);
}

//==============================================================================
PopupChooser::PopupChooser (const juce::String& p, const juce::StringArray& entries, int initialIndex)
    : choices (entries), selectedIndex (initialIndex), prefix (p)
{
    // Clicking the chooser leaves keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus (false);
}

PopupChooser::~PopupChooser()
{
    // A menu still showing would outlive the look it paints with.
    if (popupOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // Destroying the anchor also removes it from the parent it was added to.
    popupLookAndFeel.reset();
    popupAnchor.reset();
}

void PopupChooser::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    updateFonts();
    repaint();
}

int PopupChooser::getWidestChoiceWidth (const juce::Font& font) const
{
    int widest = 0;

    for (auto& choice : choices)
        widest = juce::jmax (widest, roundedWidth (font, choice));

    return widest;
}

juce::String PopupChooser::getSelectedText() const
{
    // An index outside the choices reads as empty text.
    return juce::isPositiveAndBelow (selectedIndex, choices.size()) ? choices[selectedIndex] : juce::String();
}

void PopupChooser::mouseEnter (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, true, tooltipId);
}

void PopupChooser::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, tooltipId);
}

void PopupChooser::mouseDown (const juce::MouseEvent& e)
{
    // Only a left-button press opens or closes the menu.
    if (e.mods.isLeftButtonDown())
        showPopup();
}

void PopupChooser::showPopup()
{
    if (popupOpen)
        closePopup();
    else
        openPopup();
}

void PopupChooser::closePopup()
{
    popupOpen = false;
    repaint();
    // Closes every active JUCE popup menu, not only this chooser's.
    juce::PopupMenu::dismissAllActiveMenus();
}

juce::PopupMenu PopupChooser::createPopupMenu()
{
    juce::PopupMenu menu;

    // Item IDs start at 1 because PopupMenu reports 0 for a dismissal without a choice;
    // popupClosed subtracts the 1 again.
    for (int i = 0; i < choices.size(); ++i)
        menu.addCustomItem (i + 1, createItem (choices[i], i == selectedIndex), nullptr, {});

    // A fresh look-and-feel per opening, held in the member so it lives as long as the menu that
    // paints with it.
    popupLookAndFeel = std::make_unique<ChooserPopupLookAndFeel>();
    menu.setLookAndFeel (popupLookAndFeel.get());
    return menu;
}

void PopupChooser::openPopup()
{
    // The anchor must live in the parent, so without one no menu opens and popupOpen stays false.
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    popupOpen = true;
    repaint();

    auto menu = createPopupMenu();

    const auto prefixWidth = roundedWidth (getPrefixFont(), prefix);
    const auto widest = getWidestChoiceWidth (getItemFont());

    popupAnchor = std::make_unique<juce::Component>();
    // getAnchorArea is in this chooser's coordinates; adding its position moves the area into the
    // parent's.
    popupAnchor->setBounds (getAnchorArea (prefixWidth, widest) + getPosition());
    parent->addAndMakeVisible (*popupAnchor);

    // The menu is at least as wide as the anchor and kept to one column.
    const auto options = withPlacement (juce::PopupMenu::Options().withTargetComponent (popupAnchor.get()))
                             .withMinimumWidth (popupAnchor->getWidth())
                             .withMaximumNumColumns (1);

    menu.showMenuAsync (options, createResultCallback());
}

std::function<void (int)> PopupChooser::createResultCallback()
{
    // The menu may answer after this chooser is gone (the editor closed), or after it was closed
    // and opened again: only the latest opening of a living chooser is acted on.
    const auto generation = ++popupGeneration;
    // The safe pointer reads null once the chooser is deleted; after open (generation 1), close
    // and reopen (generation 2), a late answer carrying 1 is dropped.
    juce::Component::SafePointer<PopupChooser> safeThis (this);

    return [safeThis, generation] (int result)
    {
        if (auto* chooser = safeThis.getComponent(); chooser != nullptr && chooser->popupGeneration == generation)
            chooser->popupClosed (result);
    };
}

void PopupChooser::popupClosed (int result)
{
    std::function<void (int)> callback;

    // A result above the number of choices is treated as a dismissal.
    if (result > choices.size())
        result = 0;

    if (result > 0)
    {
        selectedIndex = result - 1;
        // onChange is copied now and called last, after the open state, repaint and anchor are
        // settled.
        callback = onChange;
    }

    popupOpen = false;
    repaint();
    popupAnchor.reset();

    if (result > 0 && callback)
        callback (selectedIndex);
}

//==============================================================================
CustomSizeComboBox::CustomSizeComboBox()
    : PopupChooser ("UI Scale: ", { "60%", "80%", "100%", "120%", "140%", "160%", "180%", "200%" }, 2)
{
    // The value box starts 0.25 units above the top edge, so painting must not be clipped to the
    // bounds; index 2 is "100%".
    setPaintingIsUnclipped (true);
    updateFonts();
}

void CustomSizeComboBox::updateFonts()
{
    prefixFont = UiFonts::makeFont ("RethinkSansExtraBold_ttf", 11.8f * scale);
    numberFont = UiFonts::makeFont ("AlteHaasGroteskBold_ttf", 11.57f * scale);
    percentFont = UiFonts::makeFont ("RethinkSansBold_ttf", 11.57f * scale);
}

juce::Rectangle<float> CustomSizeComboBox::getValueBox (int prefixWidth) const
{
    // At scale 1 with a widest number of 30 px the box is 36.5 wide and 18.5 high, never below 1
    // in either.
    const auto widest = (float) getWidestChoiceWidth (numberFont);
    return { 3.5f * scale + (float) prefixWidth, -0.25f * scale,
             juce::jmax (1.0f, widest + 8.0f * scale - 1.5f * scale), juce::jmax (1.0f, 18.5f * scale) };
}

void CustomSizeComboBox::paint (juce::Graphics& g)
{
    const auto prefixWidth = roundedWidth (prefixFont, prefix);

    g.setColour (lightText);
    g.setFont (prefixFont);
    // The prefix is drawn one scale unit higher and one unit taller than the component.
    g.drawText (prefix, 0, (int) -scale, prefixWidth, (int) ((float) getHeight() + scale),
                juce::Justification::centredLeft, true);

    const auto box = getValueBox (prefixWidth);
    g.drawRect (box, 1.0f);

    const auto value = getSelectedText();
    // The number and the percent sign get different fonts; a value without '%' uses the number
    // font alone.
    const auto percent = value.indexOfChar ('%');
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::none);

    if (percent >= 0)
    {
        text.append (value.substring (0, percent), numberFont, lightText);
        text.append (value.substring (percent), percentFont, lightText);
    }
    else
    {
        text.append (value, numberFont, lightText);
    }

    text.draw (g, box);
}

juce::Rectangle<int> CustomSizeComboBox::getAnchorArea (int prefixWidth, int widest) const
{
    // Same geometry as getValueBox, rounded to whole pixels, so the menu opens against the drawn
    // box.
    return { juce::roundToInt ((float) prefixWidth + 3.5f * scale), juce::roundToInt (-0.25f * scale),
             juce::roundToInt (juce::jmax (1.0f, (float) widest + 8.0f * scale - 1.5f * scale)),
             juce::roundToInt (juce::jmax (1.0f, 18.5f * scale)) };
}

juce::PopupMenu::Options CustomSizeComboBox::withPlacement (juce::PopupMenu::Options options) const
{
    return options.withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                  .withStandardItemHeight (juce::roundToInt (20.0f * scale));
}

std::unique_ptr<ChooserPopupItem> CustomSizeComboBox::createItem (const juce::String& text, bool isCurrent) const
{
    return std::make_unique<CustomSizePopupItem> (text, numberFont, isCurrent, scale);
}

//==============================================================================
FooterChooser::FooterChooser (const juce::String& p, const juce::StringArray& entries, float paddingUnits)
    : PopupChooser (p, entries, 0), itemPaddingUnits (paddingUnits)
{
    updateFonts();
}

void FooterChooser::updateFonts()
{
    labelFont = UiFonts::makeFont ("RethinkSansRegular_ttf", 11.0f * scale, -0.002f);
    valueFont = UiFonts::makeFont ("AlteHaasGroteskRegular_ttf", 11.0f * scale, -0.002f);
}

void FooterChooser::paint (juce::Graphics& g)
{
    // The first entry (index 0) is drawn dim; any other choice is white.
    const auto colour = selectedIndex != 0 ? juce::Colours::white : dimText;
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::none);
    text.append (prefix, labelFont, colour);
    text.append (getSelectedText(), valueFont, colour);
    text.draw (g, { 3.0f * scale, 0.0f, (float) getWidth() - 3.0f * scale, (float) getHeight() });
}

juce::Rectangle<int> FooterChooser::getAnchorArea (int prefixWidth, int widest) const
{
    // The anchor starts right after the prefix and spans the widest value plus the padding; 5
    // units at scale 1.2 add 6 px.
    return { prefixWidth, 0, widest + juce::jmax (1, juce::roundToInt (itemPaddingUnits * scale)), getHeight() };
}

CustomOSComboBox::CustomOSComboBox()
    : FooterChooser ("OS: ", { "OFF", "2x", "4x", "8x", "16x", "32x" }, 5.0f)
{
}

std::unique_ptr<ChooserPopupItem> CustomOSComboBox::createItem (const juce::String& text, bool isCurrent) const
{
    return std::make_unique<CustomOSPopupItem> (text, valueFont, isCurrent, scale);
}

juce::PopupMenu::Options CustomOSComboBox::withPlacement (juce::PopupMenu::Options options) const
{
    return options.withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards)
                  .withStandardItemHeight (juce::jmax (1, juce::roundToInt (20.0f * scale)));
}

CustomDitherComboBox::CustomDitherComboBox()
    : FooterChooser ("DITHER: ", { "NONE", "NEUTRAL", "HYPED", "OPTIMIZED" }, 6.0f)
{
}

std::unique_ptr<ChooserPopupItem> CustomDitherComboBox::createItem (const juce::String& text, bool isCurrent) const
{
    return std::make_unique<CustomDitherPopupItem> (text, valueFont, isCurrent, scale);
}

juce::PopupMenu::Options CustomDitherComboBox::withPlacement (juce::PopupMenu::Options options) const
{
    // Only the direction is set; unlike the OS chooser no standard item height is given.
    return options.withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards);
}
