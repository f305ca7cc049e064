/*
 * Draws a row of six mode names between two arrows and turns clicks on them into a mode choice.
 * Each piece of art gets an InvisibleModeButton whose bounds resized() derives from the same
 * 4x-art positions that paint() uses, so each click area sits over its image. The choice itself
 * lives in a hidden combo box that an attachment binds to the modeChoice parameter.
 * buttonClicked() writes to that box, and paint() reads it back, so host changes show up too.
 * hitTest() lets clicks pass through everywhere except the union of the button areas.
 */
#include "ModeSelectionComponent.h"
#include "processor/ParameterIDs.h"

namespace
{
    enum ImageSlot { leftArrowSlot, rightArrowSlot, firstModeSlot };

    // Slots follow the argument order of setModeImages: mode 2 (Vivid) uses slot 2 + 4 = 6 for its
    // engaged art and 7 for its disengaged art.
    int engagedSlot (int mode)      { return firstModeSlot + 2 * mode; }
    int disengagedSlot (int mode)   { return firstModeSlot + 2 * mode + 1; }

    // Positions of the art in 4x-art units of the panel.
    const juce::Point<float> leftArrowArt { 809.0f, 1087.0f }, rightArrowArt { 2152.0f, 1087.0f };
    const juce::Point<float> modeArt[] { { 837.0f, 1016.0f }, { 1042.0f, 1017.0f }, { 1242.0f, 1016.0f },
                                         { 1435.0f, 1015.0f }, { 1685.0f, 1018.0f }, { 1843.0f, 1016.0f } };

    /** The art's drawn size in base units; missing art counts as 40 x 20. */
    juce::Point<float> baseSize (const juce::Image& image)
    {
        if (! image.isValid())
            return { 40.0f, 20.0f };

        // Art is stored at 4x, so a 160 x 80 image counts as 40 x 20 base units.
        return { (float) image.getWidth() * 0.25f, (float) image.getHeight() * 0.25f };
    }
}

InvisibleModeButton::~InvisibleModeButton() = default;

void InvisibleModeButton::mouseEnter (const juce::MouseEvent& e)
{
    // Calling the base keeps the button's hover state right. The tooltip fires only when an id is
    // set, so a button without an id stays silent.
    juce::TextButton::mouseEnter (e);

    if (tooltipId.isNotEmpty())
        notifyTooltip (onTooltip, true, tooltipId);
}

void InvisibleModeButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);

    if (tooltipId.isNotEmpty())
        notifyTooltip (onTooltip, false, tooltipId);
}

ModeSelectionComponent::ModeSelectionComponent (juce::AudioProcessorValueTreeState& state)
    : parameterState (state)
{
    auto addButton = [this] (InvisibleModeButton& button)
    {
        button.addListener (this);
        addAndMakeVisible (button);
    };

    addButton (leftArrowButton);
    for (auto& button : modeButtons)
        addButton (button);
    addButton (rightArrowButton);

    addChildComponent (modeBox);
    modeBox.setEditableText (false);
    modeBox.setJustificationType (juce::Justification::centred);
    modeBox.setTextWhenNothingSelected ({});
    modeBox.setTextWhenNoChoicesAvailable ("(no choices)");
    // The item order must match modeArt and the image slots, because item index n is drawn with
    // modeArt[n]. IDs start at 1, so index 0 is Clean.
    modeBox.addItemList ({ "Clean", "Open", "Vivid", "Vibrant", "Hot", "Striking" }, 1);

    modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameterState, ParameterIDs::modeChoice, modeBox);
    modeBox.setVisible (false);
    // The attachment changes the box when the host moves the parameter, and this repaint brings
    // the art up to date.
    modeBox.onChange = [this] { repaint(); };
}

ModeSelectionComponent::~ModeSelectionComponent()
{
    // Detaches from the parameter while modeBox still exists.
    modeAttachment.reset();
}

void ModeSelectionComponent::setModeImages (const juce::Image& leftArrow, const juce::Image& rightArrow,
                                            const juce::Image& cleanOn, const juce::Image& cleanOff,
                                            const juce::Image& openOn, const juce::Image& openOff,
                                            const juce::Image& vividOn, const juce::Image& vividOff,
                                            const juce::Image& vibrantOn, const juce::Image& vibrantOff,
                                            const juce::Image& hotOn, const juce::Image& hotOff,
                                            const juce::Image& strikingOn, const juce::Image& strikingOff)
{
    modeImages = { leftArrow, rightArrow, cleanOn, cleanOff, openOn, openOff, vividOn, vividOff,
                   vibrantOn, vibrantOff, hotOn, hotOff, strikingOn, strikingOff };
}

juce::Rectangle<int> ModeSelectionComponent::artBounds (juce::Point<float> artPosition, const juce::Image& image) const
{
    // Example: art x 809 at scale 1 lands at roundToInt(202.25) = 202, shifted up by artOffsetY
    // like the buttons.
    const auto factor = 0.25f * scale;
    return { juce::roundToInt (artPosition.x * factor),
             juce::roundToInt (artPosition.y * factor) - artOffsetY,
             juce::roundToInt ((float) image.getWidth() * factor),
             juce::roundToInt ((float) image.getHeight() * factor) };
}

void ModeSelectionComponent::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    auto draw = [&] (juce::Point<float> artPosition, const juce::Image& image)
    {
        if (! image.isValid())
            return;

        const auto area = artBounds (artPosition, image);

        if (area.getWidth() > 0 && area.getHeight() > 0)
            g.drawImage (image, area.toFloat());
    };

    draw (leftArrowArt, modeImages[leftArrowSlot]);
    draw (rightArrowArt, modeImages[rightArrowSlot]);

    // This is -1 when nothing is selected, and then every mode draws its disengaged art.
    const auto selected = modeBox.getSelectedItemIndex();

    for (int mode = 0; mode < numModes; ++mode)
        draw (modeArt[mode], modeImages[(size_t) (mode == selected ? engagedSlot (mode) : disengagedSlot (mode))]);
}

void ModeSelectionComponent::resized()
{
    const auto s = scale;

    // The margins make the small art easier to hit.
    auto place = [&] (InvisibleModeButton& button, juce::Point<float> basePosition, const juce::Image& image, int padX, int padY)
    {
        const auto size = baseSize (image);
        button.setBounds (juce::roundToInt (basePosition.x * s) - padX,
                          juce::roundToInt (basePosition.y * s) - artOffsetY - padY,
                          juce::roundToInt (size.x * s) + 2 * padX,
                          juce::roundToInt (size.y * s) + 2 * padY);
    };

    // The margins grow with scale but keep a floor. At s = 2 the arrows get 10 x 8 and the names 2
    // x 6; at small scales they never drop below 3 x 2 and 1 x 2.
    const auto arrowPadX = juce::jmax (3, juce::roundToInt (5.0f * s));
    const auto arrowPadY = juce::jmax (2, juce::roundToInt (4.0f * s));
    place (leftArrowButton, leftArrowArt * 0.25f, modeImages[leftArrowSlot], arrowPadX, arrowPadY);
    place (rightArrowButton, rightArrowArt * 0.25f, modeImages[rightArrowSlot], arrowPadX, arrowPadY);

    const auto modePadX = juce::jmax (1, juce::roundToInt (s));
    const auto modePadY = juce::jmax (2, juce::roundToInt (3.0f * s));

    for (int mode = 0; mode < numModes; ++mode)
    {
        auto& button = modeButtons[(size_t) mode];
        place (button, modeArt[mode] * 0.25f, modeImages[(size_t) engagedSlot (mode)], modePadX, modePadY);
        // The hook and ids are copied on each layout, so a hook assigned to the selector reaches
        // the buttons at the next resized().
        button.onTooltip = onTooltip;
        button.tooltipId = "mode_" + juce::String (mode);
    }

    // hitArea is rebuilt as the union of all non-empty button bounds.
    hitArea = {};

    auto join = [this] (const juce::Component& button)
    {
        const auto bounds = button.getBounds();

        if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
            hitArea = hitArea.isEmpty() ? bounds : hitArea.getUnion (bounds);
    };

    join (leftArrowButton);
    for (auto& button : modeButtons)
        join (button);
    join (rightArrowButton);
}

bool ModeSelectionComponent::hitTest (int x, int y)
{
    // Clicks beside the art reach whatever lies behind the selector.
    if (hitArea.getWidth() > 0 && hitArea.getHeight() > 0)
        return hitArea.contains (x, y);

    // This runs when no button has an area yet, for example before the first layout.
    return juce::Component::hitTest (x, y);
}

void ModeSelectionComponent::buttonClicked (juce::Button* button)
{
    const auto current = modeBox.getSelectedItemIndex();
    int next = -1;

    // The arrows wrap around: from 0 the left arrow gives (0 + 5) % 6 = 5 (Striking), and from 5
    // the right arrow gives 0.
    if (button == &leftArrowButton)
        next = (current + numModes - 1) % numModes;
    else if (button == &rightArrowButton)
        next = (current + 1) % numModes;
    else
        for (int mode = 0; mode < numModes; ++mode)
            if (button == &modeButtons[(size_t) mode])
                next = mode;

    if (next < 0)
        return;

    // getSelectedMode() reports the new index at once. The attachment and onChange get the change
    // asynchronously, so onModeChanged runs before the parameter is written.
    modeBox.setSelectedItemIndex (next, juce::sendNotificationAsync);

    if (onModeChanged)
        onModeChanged();
}

void ModeSelectionComponent::mouseEnter (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, true, tooltipId);
}

void ModeSelectionComponent::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, tooltipId);
}
