/*
 * Common ground of the two gain-reduction views. It takes the starting unit colour from the
 * processor state. It passes presses and releases on to forwardTarget in that component's own
 * coordinates, refuses hits at or below hitTestLimitY, and reads the processor's global bypass
 * value.
 */
#include "GainReductionView.h"
#include "processor/UnitColourState.h"
#include "processor/CorvaneAudioProcessor.h"

GainReductionView::GainReductionView (CorvaneAudioProcessor& p)
    : altColour (readUnitBaseAltActiveFromState (p.apvts.state)),
      processor (p)
{
    // Children never take clicks; all clicks land on this view.
    setInterceptsMouseClicks (true, false);
}

void GainReductionView::mouseDown (const juce::MouseEvent& e)
{
    if (forwardTarget != nullptr)
        forwardTarget->mouseDown (e.getEventRelativeTo (forwardTarget));
}

void GainReductionView::mouseUp (const juce::MouseEvent& e)
{
    if (forwardTarget != nullptr)
        forwardTarget->mouseUp (e.getEventRelativeTo (forwardTarget));
}

bool GainReductionView::hitTest (int x, int y)
{
    // Such points fall through to whatever lies underneath.
    if (hitTestLimitY >= 0.0f && (float) y >= hitTestLimitY)
        return false;

    return juce::Component::hitTest (x, y);
}

bool GainReductionView::isGloballyBypassed() const noexcept
{
    const auto* value = processor.globalBypassedValue;
    return value != nullptr && value->load() > 0.5f;
}
