#pragma once

#include "editor/MainPanelLayout.h"

#include <memory>

class AssistantComponent;
class CorvaneAudioProcessor;
class settingsComponent;

/** Where the product itself puts what a window test clicks: the main panel's layout and the
    components of the preset window and its dialogs, computed by the product's own code at the
    scale the test's window shows, so that click points follow any change of layout. Positions
    are relative to the window that shows the component. Message thread only. */
class ProductLayout
{
public:
    ProductLayout();
    ~ProductLayout();

    /** The main panel at the editor window's size (its width is 810 at scale 1). */
    MainPanelLayout mainPanel (juce::Rectangle<int> editorWindow) const;

    /** The input gain strip's value box at 0 dB (the top of its strip), in the editor window. */
    juce::Rectangle<int> inputGainBox (juce::Rectangle<int> editorWindow) const;

    /** The settings sheet and the "Suggest A Start" panel as they lie over the editor window: read
        their components' bounds. */
    std::unique_ptr<settingsComponent> settingsPanel (juce::Rectangle<int> editorWindow) const;
    std::unique_ptr<AssistantComponent> assistantPanel (juce::Rectangle<int> editorWindow) const;

    /** The preset window at its contents' scale: the Save button and the first preset row. */
    juce::Point<int> presetWindowSaveButton (float scale) const;
    juce::Point<int> presetWindowFirstRow (float scale) const;

    /** The last row of a long preset list, once the list has scrolled to it as the current preset. */
    juce::Point<int> presetWindowLastRowSelected (float scale) const;

    /** The name dialog (Save, Rename) at the browser's scale. */
    juce::Point<int> nameDialogField (float scale) const;
    juce::Point<int> nameDialogOkButton (float scale) const;

    /** The name dialog's Creator field: its whole area, where typed or pasted text shows. */
    juce::Rectangle<int> nameDialogCreatorField (float scale) const;

    /** A message or confirmation window at the browser's scale: its first (right-hand) button. */
    juce::Point<int> messageDialogFirstButton (float scale) const;

private:
    std::unique_ptr<CorvaneAudioProcessor> processor;
};
