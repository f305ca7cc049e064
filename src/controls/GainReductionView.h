#pragma once

#include "TooltipHook.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvaneAudioProcessor;

/** Moves a shown level towards a target: a rise beyond the dead band moves by the attack share
    of the gap, a fall by the release share; smaller rises are held until they grow. */
inline float followLevel (float level, float target, float deadBand, float attack, float release) noexcept
{
    if (target > level + deadBand)
        return level + (target - level) * attack;

    if (target < level)
        return level + (target - level) * release;

    return level;
}

/** Common ground of the two gain-reduction views: they lie partly over the mode selector, pass
    their presses on to it, and let points from the selector's top edge downwards fall through. */
class GainReductionView : public juce::Component
{
public:
    explicit GainReductionView (CorvaneAudioProcessor&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;

    TooltipHook onTooltip;
    juce::Component* forwardTarget = nullptr;

    /** The alternative unit colour is shown; the owner keeps it in step with the unit colour. */
    bool altColour = false;

    /** Points at or below this y are not hits; negative switches the limit off. */
    float hitTestLimitY = -1.0f;

protected:
    /** The processor's global bypass is on; a missing value reads as not bypassed. */
    bool isGloballyBypassed() const noexcept;

    CorvaneAudioProcessor& processor;
};
