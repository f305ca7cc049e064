/*
 * Dims, hit-tests and forwards pointer events for three overlay layers. The bypass veil walks its
 * parent's children, topmost first, to find the control under the pointer, keeps a weak reference
 * to it, and sends it mouseEnter and mouseExit itself as the pointer moves; a press ends that
 * hover and calls onClick. The version pop-up stretches its picture over its bounds and rebuilds
 * the version font only when the scale changes. The tooltip hot spot reports enter and exit
 * through notifyTooltip and sends each press to onMouseDown, a control found by position,
 * forwardTarget, or else a pending click that fires on release.
 */
#include "Overlays.h"
#include "UiFonts.h"

BypassOverlayComponent::BypassOverlayComponent() = default;
BypassOverlayComponent::~BypassOverlayComponent() = default;

void BypassOverlayComponent::paint (juce::Graphics& g)
{
    // 89 of 255 alpha is roughly 35 % black over the panel.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 89));
}

juce::Component* BypassOverlayComponent::findComponentBeneath (juce::Point<int> position) const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return nullptr;

    // Children are walked from the last one, which JUCE paints on top, so the topmost sibling
    // under the point wins.
    for (int i = parent->getNumChildComponents(); --i >= 0;)
    {
        auto* child = parent->getChildComponent (i);

        if (child == nullptr || child == this || ! child->isVisible() || ! child->getBounds().contains (position))
            continue;

        // getComponentAt runs the child's own hit test and descends to its deepest child; a child
        // that rejects the point returns null and the search moves on to the siblings below it.
        if (auto* target = child->getComponentAt (child->getLocalPoint (parent, position)))
            return target;
    }

    return nullptr;
}

void BypassOverlayComponent::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e);
}

void BypassOverlayComponent::mouseEnter (const juce::MouseEvent& e)
{
    updateHover (e);
}

void BypassOverlayComponent::updateHover (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // Siblings' bounds are in parent coordinates, so the position is converted to the parent's
    // space first.
    auto* target = findComponentBeneath (e.getEventRelativeTo (parent).getPosition());

    // The pointer is still over the same control, so moving within it does not send repeated
    // enters.
    if (target != nullptr && hoveredComponent.get() == target)
        return;

    // The old control gets its exit before the new one gets its enter; with no target, hover is
    // simply cleared.
    leaveHoveredComponent (e);

    if (target == nullptr)
        return;

    hoveredComponent = target;
    target->mouseEnter (e.getEventRelativeTo (target));

    // Fires only when a new control is entered, not when hover drops to nothing.
    if (onHoverTargetChanged)
        onHoverTargetChanged();
}

void BypassOverlayComponent::leaveHoveredComponent (const juce::MouseEvent& e)
{
    // The weak reference reads null once the control is deleted, so no exit goes to a dead
    // component.
    if (auto* previous = hoveredComponent.get())
        previous->mouseExit (e.getEventRelativeTo (previous));

    hoveredComponent = nullptr;
}

void BypassOverlayComponent::mouseExit (const juce::MouseEvent& e)
{
    leaveHoveredComponent (e);
}

void BypassOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    // The hovered control sees its exit before onClick runs.
    leaveHoveredComponent (e);

    if (onClick)
        onClick();
}

//==============================================================================
SubmarkPopUpOverlayComponent::SubmarkPopUpOverlayComponent() = default;
SubmarkPopUpOverlayComponent::~SubmarkPopUpOverlayComponent() = default;

void SubmarkPopUpOverlayComponent::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

juce::Rectangle<int> SubmarkPopUpOverlayComponent::getVersionTextBox() const
{
    // Panel-pixel geometry multiplied by scale; at scale 2 the box is x 325, y 842, width 180,
    // height 28.
    return { juce::roundToInt (162.5f * scale), juce::roundToInt (421.0f * scale),
             juce::roundToInt (90.025f * scale), juce::roundToInt (13.75f * scale) };
}

void SubmarkPopUpOverlayComponent::paint (juce::Graphics& g)
{
    // Without a valid image only the picture is skipped; the version line is still drawn.
    if (popUpImage != nullptr && popUpImage->isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (*popUpImage, 0, 0, getWidth(), getHeight(), 0, 0, popUpImage->getWidth(), popUpImage->getHeight());
    }

    // versionFontScale starts at 0, so the first paint always builds the font; after that it is
    // rebuilt only on a scale change.
    if (versionFontScale != scale)
    {
        versionFont = UiFonts::makeFont ("InterTightRegular_ttf", 10.0f * scale, -0.0005f);
        versionFontScale = scale;
    }

    g.setFont (versionFont);
    g.setColour (juce::Colour (216, 216, 216));
    g.drawText (versionText, getVersionTextBox(), juce::Justification::centredTop, true);
}

//==============================================================================
TooltipOverlayComponent::TooltipOverlayComponent()
{
    setOpaque (false);
    // Takes clicks itself but not for any children it may hold.
    setInterceptsMouseClicks (true, false);
}

TooltipOverlayComponent::~TooltipOverlayComponent() = default;

void TooltipOverlayComponent::mouseEnter (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, true, tooltipId);
}

void TooltipOverlayComponent::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, tooltipId);
    // Leaving drops any press still waiting for its release, so that press can no longer fire
    // onClick.
    pendingClick = false;
}

juce::Component* TooltipOverlayComponent::findRecipient (const juce::MouseEvent& e) const
{
    // findTarget is asked first with the event's local position; when it gives null, forwardTarget
    // is used, which may itself be null.
    if (findTarget)
        if (auto* target = findTarget (e.getPosition()))
            return target;

    return forwardTarget;
}

void TooltipOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    // When set, onMouseDown takes every press; nothing is forwarded and pendingClick is left
    // untouched.
    if (onMouseDown)
    {
        onMouseDown (e);
        return;
    }

    if (auto* recipient = findRecipient (e))
        recipient->mouseDown (e.getEventRelativeTo (recipient));
    else
        pendingClick = true;
}

void TooltipOverlayComponent::mouseUp (const juce::MouseEvent& e)
{
    // The recipient is looked up again at the release position, so it can differ from the one that
    // got the press.
    if (auto* recipient = findRecipient (e))
    {
        recipient->mouseUp (e.getEventRelativeTo (recipient));
        return;
    }

    // A press nobody took is a click wherever it is released.
    const auto clicked = std::exchange (pendingClick, false);

    if (clicked && onClick)
        onClick();
}
