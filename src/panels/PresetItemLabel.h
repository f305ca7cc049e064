#pragma once

#include "PanelTypefaces.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the preset browser: a category (folder) or a preset with its creator. Its owner
    sets the scale and the selection mark; a click goes to the browser. */
class PresetItemLabel : public juce::Component
{
public:
    PresetItemLabel (const juce::String& name, const juce::String& author, int index, bool isFolder);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Shows the creator once it has been read. */
    void setAuthor (const juce::String& newAuthor);

    const juce::String name;
    juce::String author;
    bool authorRead = false;   // preset rows are listed before their files are read
    const int index;
    const bool isFolder;
    bool selected = false;
    float scale = 1.0f;

private:
    void paintCategory (juce::Graphics&);
    void paintPreset (juce::Graphics&);

    juce::SharedResourcePointer<PanelTypefaces> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItemLabel)
};

/** The browser's "Show Folder" link; reports the pointer entering and leaving. */
class ShowFolderLinkLabel : public juce::Label
{
public:
    ShowFolderLinkLabel();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void (bool isOver)> onHover;
};
