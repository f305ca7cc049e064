#pragma once

#include <juce_core/juce_core.h>
#include <functional>

/** What an interactive control calls when the pointer enters (true, id, 1) or leaves
    (false, id, 2) it; the owning panel shows or hides the text for the id. */
using TooltipHook = std::function<void (bool show, const juce::String& tooltipId, int mode)>;

/** Calls the hook for an enter (true) or exit (false) when it is set. */
inline void notifyTooltip (const TooltipHook& hook, bool entered, const juce::String& tooltipId)
{
    if (hook)
        hook (entered, tooltipId, entered ? 1 : 2);
}
