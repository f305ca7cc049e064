#pragma once

#include "editor/MainPanelLayout.h"
#include "panels/SheetLayout.h"

/** Where the product places things in an editor window of a given size, computed by the product's
    own layout code, so that real-window tests click and look where a person would. */
namespace EditorLayout
{
    /** The UI scale of an editor window: its width over the panel's base width of 810. */
    float scaleOf (juce::Rectangle<int> windowArea);

    /** The main panel's layout in a window of this size (window coordinates). */
    MainPanelLayout mainPanel (juce::Rectangle<int> windowArea);
}
