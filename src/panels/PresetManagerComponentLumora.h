#pragma once

#include "FlatTextButton.h"
#include "PresetListWrapper.h"
#include "services/PresetAuthorReader.h"

class CorvaneAudioProcessor;
class PresetNameDialog;

/** The preset browser: categories on the left, the presets of the selected one on the right,
    Save / Rename / Delete and the "Show Folder" link below. A click on a preset loads it. */
class PresetManagerComponentLumora : public juce::Component,
                                     private juce::Button::Listener
{
public:
    explicit PresetManagerComponentLumora (CorvaneAudioProcessor&);
    ~PresetManagerComponentLumora() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    void refreshPresetSubfolders();
    void syncPresetSelection();
    void setScale (float newScale);
    void itemClicked (PresetItemLabel* row);
    void layoutComponents();
    void refreshPresetList (const juce::File& folder);

    /** Whether every preset row shows its creator: the rows are listed at once, their files read
        for the rows in view, the rest in the background. */
    bool isPresetListComplete() const;

    /** The operations behind the buttons; true from a name-dialog callback lets the dialog close. */
    bool trySaveNewPreset (const juce::String& name, const juce::String& author, PresetNameDialog* nameDialog = nullptr);
    bool tryRenamePreset (const juce::String& name, const juce::String& author, const juce::File& oldFile,
                          PresetNameDialog* nameDialog = nullptr);

    /** Called after every load, save, replace, rename and delete. */
    std::function<void()> onPresetChanged;

    /** Opens the user preset folder for "Show Folder"; the system file manager unless replaced. */
    std::function<bool (const juce::File&)> revealFolder;

    CorvaneAudioProcessor& processor;
    juce::Array<juce::File> presetSubfolders;
    PresetListWrapper categoryList { PresetListWrapper::Look::plain };   // its rows: one per folder
    juce::File currentFolder;
    juce::Array<juce::File> listedFiles;   // the files of the preset rows, in row order
    int selectedFolderIndex = -1;
    int selectedPresetIndex = -1;
    juce::String lastAuthor;
    CustomTextButton saveButton { "Save" }, renameButton { "Rename" }, deleteButton { "Delete" };
    ShowFolderLinkLabel showFolderLabel;
    PresetListWrapper presetList;
    float scale = 1.0f;

private:
    void buttonClicked (juce::Button*) override;

    void showSaveDialog();
    void showRenameDialog (const juce::File& file, const juce::String& name);
    void launchNameDialog (PresetNameDialog* dialog, const juce::String& title);

    /** The selected preset's file while its row, its folder and the file all exist. */
    juce::File selectedPresetFile() const;

    void confirmReplaceOnSave (bool replace, const juce::String& name, const juce::String& author,
                               const juce::File& folder, const juce::File& file, PresetNameDialog* nameDialog);
    bool savePresetFile (const juce::String& name, const juce::String& author, const juce::File& folder, const juce::File& file);
    void performRename (const juce::File& oldFile, const juce::File& newFile, const juce::String& name,
                        const juce::String& author, PresetNameDialog* nameDialog);
    /** Makes a renamed preset (stored under name in file) the current one and closes the dialog. */
    void showRenamedPreset (const juce::String& name, const juce::String& author, const juce::File& file,
                            PresetNameDialog* nameDialog);
    void confirmDeletePreset (bool confirmed, const juce::File& file, const juce::String& name);
    void showFolder();

    bool createUserFolder (const juce::File& userFolder);
    void rememberAuthor (const juce::String& author);
    void setStateProperty (const juce::Identifier& id, const juce::var& value);
    void markFolderRows();
    void presetChanged();
    /** The folder's preset files in the browser's order. */
    juce::Array<juce::File> orderedPresetFiles (const juce::File& folder);
    void readAuthorsInView();
    void startReadingAuthors();
    void authorsRead (const std::vector<PresetAuthorReader::Author>& authors);
    void showMessage (const juce::String& title, const juce::String& text);
    void showRefusedName (const juce::String& name);
    static void closeNameDialog (PresetNameDialog* nameDialog);

    juce::SharedResourcePointer<PanelTypefaces> typefaces;
    std::map<juce::String, std::pair<juce::Array<juce::File>, juce::Array<juce::File>>> orderedListings;   // entries, ordered
    PresetAuthorReader authorReader { [this] (const auto& authors) { authorsRead (authors); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponentLumora)
};
