#pragma once

#include "TooltipHook.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The bypass veil: dims the whole panel while the global bypass is on and turns a press
    anywhere into onClick. The controls beneath still see the pointer enter and leave them, so
    their hover looks and tooltips keep working; moves, presses, drags and wheel events never
    reach them. */
class BypassOverlayComponent : public juce::Component
{
public:
    BypassOverlayComponent();
    ~BypassOverlayComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The deepest visible sibling component under a point of the parent, topmost first,
        each asked through its own hit tests; null when none takes the point. */
    juce::Component* findComponentBeneath (juce::Point<int> positionInParent) const;

    juce::Component* getHoveredComponent() const noexcept   { return hoveredComponent.get(); }

    std::function<void()> onClick;
    std::function<void()> onHoverTargetChanged;

private:
    void updateHover (const juce::MouseEvent&);
    void leaveHoveredComponent (const juce::MouseEvent&);

    juce::WeakReference<juce::Component> hoveredComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassOverlayComponent)
};

/** The version pop-up: a full-panel picture with the version line; a press calls onClick. */
class SubmarkPopUpOverlayComponent : public juce::Component
{
public:
    SubmarkPopUpOverlayComponent();
    ~SubmarkPopUpOverlayComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Where the version line goes at the current scale. */
    juce::Rectangle<int> getVersionTextBox() const;

    std::function<void()> onClick;
    const juce::Image* popUpImage = nullptr;
    float scale = 1.0f;
    juce::String versionText;

private:
    juce::Font versionFont;
    float versionFontScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubmarkPopUpOverlayComponent)
};

/** An invisible hot spot over painted art: shows a tooltip while the pointer is over it and
    routes presses to onMouseDown, to a control found by position, to a fixed control, or, when
    none of them takes it, to onClick on the release. */
class TooltipOverlayComponent : public juce::Component
{
public:
    TooltipOverlayComponent();
    ~TooltipOverlayComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    TooltipHook onTooltip;
    juce::String tooltipId;
    std::function<void()> onClick;
    std::function<void (const juce::MouseEvent&)> onMouseDown;
    juce::Component* forwardTarget = nullptr;
    std::function<juce::Component* (juce::Point<int>)> findTarget;

private:
    /** The control a press or release at a position goes to, or null. */
    juce::Component* findRecipient (const juce::MouseEvent&) const;

    bool pendingClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipOverlayComponent)
};
