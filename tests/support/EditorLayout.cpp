#include "EditorLayout.h"

float EditorLayout::scaleOf (juce::Rectangle<int> windowArea)
{
    return (float) windowArea.getWidth() / 810.0f;
}

MainPanelLayout EditorLayout::mainPanel (juce::Rectangle<int> windowArea)
{
    // The layout follows the sizes of a few pieces of art: decoded once per test process.
    static SharedGuiImages shared;
    static const GuiImages images = [] { GuiImages copy; copy.copyFrom (shared); return copy; }();
    static const auto unitBase = shared.getUnitImageSet (false).unitBase;

    return MainPanelLayout::compute (scaleOf (windowArea), windowArea.getWidth(), windowArea.getHeight(),
                                     { images, unitBase, {} });
}
