#pragma once

#include "FlatTextButton.h"
#include "PresetListWrapper.h"
#include "services/PresetFileWorker.h"
#include "services/PresetManagerLumora.h"

class CorvaneAudioProcessor;
class PresetNameDialog;

/** The preset browser: categories on the left, the presets of the selected one on the right,
    Save / Rename / Delete and the "Show Folder" link below. A click on a preset loads it.

    Its file work (listing, creators, reading a preset, saving, renaming, deleting) runs on the
    preset file worker: the window shows at once and fills in as answers come, and the dialogs a
    file operation leads to open when its answer has come. */
class PresetManagerComponentLumora : public juce::Component,
                                     private juce::Button::Listener
{
public:
    /** The preset a Rename or Delete press found, shared by the dialogs of that one action. */
    using FoundPreset = std::shared_ptr<const PresetManagerLumora::FoundPreset>;

    explicit PresetManagerComponentLumora (CorvaneAudioProcessor&);
    ~PresetManagerComponentLumora() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Lists the library anew; the lists change when the listing has come. */
    void refreshPresetSubfolders();
    /** Selects the current preset (its stored path, else its name) in the library listed now and
        again in the fresh listing it asks for. */
    void syncPresetSelection();
    void setScale (float newScale);
    /** A category shows its presets as listed; a preset is read on the worker, in turn with the
        buttons' work, and loaded once it has come, unless another row was clicked meanwhile. */
    void itemClicked (PresetItemLabel* row);
    /** From a press of Save, Rename or Delete until its question has closed, the press holds the
        preset and the knobs it acts on: a row or an arrow does nothing meanwhile. */
    bool pressHolds() const noexcept   { return pressUnderWay || pressQuestion != nullptr; }
    void layoutComponents();
    /** Shows the folder's presets as last listed; rows of an unchanged listing stay as they are. */
    void refreshPresetList (const juce::File& folder);

    /** Whether a listing has come since the last refresh was asked for. */
    bool isListed() const noexcept   { return listed; }

    /** The operations behind the buttons; true from a name-dialog callback lets the dialog close
        (they answer false, and close it themselves once the file work has succeeded). */
    bool trySaveNewPreset (const juce::String& name, const juce::String& author, PresetNameDialog* nameDialog = nullptr);
    bool tryRenamePreset (const juce::String& name, const juce::String& author, const juce::File& oldFile,
                          PresetNameDialog* nameDialog = nullptr, FoundPreset found = nullptr);

    /** Called after every load, save, replace, rename and delete. */
    std::function<void()> onPresetChanged;

    /** Opens the user preset folder for "Show Folder"; the system file manager unless replaced. */
    std::function<bool (const juce::File&)> revealFolder;

    CorvaneAudioProcessor& processor;
    PresetManagerLumora::Library library;   // as last listed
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
    /** The worker's lanes where only the newest request counts. */
    enum Lane { listing, creators, loading, pressing };

    /** The creators read in one job: what a click or a button's work waits for at most. A slow
        network home takes about a second a file. */
    static constexpr size_t creatorsPerJob = 4;

    void buttonClicked (juce::Button*) override;
    /** Whether the window is still shown: a press whose window closed meanwhile asks nothing. */
    bool isShownInWindow() const   { auto* w = findParentComponentOfClass<juce::TopLevelWindow>(); return w == nullptr || w->isVisible(); }
    /** What a press of Save, Rename or Delete does, once the work asked before it has landed, while
        the browser is still shown. */
    void act (juce::Button*);

    void showLibrary (PresetManagerLumora::Library listed);
    /** The folder and row of the preset in effect in the library as listed; { -1, -1 } for none. */
    std::pair<int, int> positionOfCurrentPreset() const;
    void selectCurrentPreset();
    void presetRead (const juce::File& file, const PresetManagerLumora::PresetFile& read);

    juce::DialogWindow* showSaveDialog();
    juce::DialogWindow* showRenameDialog (const juce::File& file, const juce::String& name, FoundPreset found);
    juce::DialogWindow* launchNameDialog (PresetNameDialog* dialog, const juce::String& title);

    /** The selected preset's file while its row and its folder are listed. */
    juce::File selectedPresetFile() const;
    /** Asks the question about the selected preset on the message thread, with its file, name and
        what the worker found (its creator among it), once it found it still a regular file; with
        none selected or nothing of its name, nothing; with something else of its name, the
        failure. */
    void withSelectedPreset (std::function<juce::DialogWindow* (const juce::File&, const juce::String& name, FoundPreset)> ask,
                             const juce::String& failureTitle, const juce::String& failureText);

    /** Writes the state as a preset on the worker: a new one under the name in the user folder,
        found there, or, once the person has said Replace, over the file that bore the name. */
    void savePresetFile (const juce::String& name, const juce::String& author, PresetNameDialog* nameDialog,
                         const juce::File& fileToReplace = {});
    void presetSaved (const juce::String& name, const juce::String& author, const juce::File& file,
                      const PresetManagerLumora::Digest& written, PresetNameDialog* nameDialog, bool replaced);
    /** Renames on the worker, as one piece of work; asks before replacing anything else that bears
        the new name, and renames again once the person has said Replace. */
    void renamePreset (const juce::File& oldFile, const juce::File& newFile, const juce::String& name,
                       const juce::String& author, PresetNameDialog* nameDialog, bool replaceTaken, FoundPreset found);
    /** Makes a renamed preset (stored under name in file, with the written bytes) the current one
        and closes the dialog. */
    void showRenamedPreset (const juce::String& name, const juce::String& author, const juce::File& file,
                            const PresetManagerLumora::Digest& written, PresetNameDialog* nameDialog);
    /** Shows a preset moved as it was under its new name, which the preset in effect takes when it
        is that file, and closes the dialog. */
    void showMovedPreset (const juce::File& oldFile, const juce::File& file, const juce::String& name, PresetNameDialog* nameDialog);
    void deletePreset (const juce::File& file, const juce::String& name, FoundPreset found);
    void showFolder();

    /** Makes the user folder and the folders above it; the message to show when one fails. */
    static juce::String createUserFolder (const juce::File& userFolder);
    void rememberAuthor (const juce::String& author);
    void setStateProperty (const juce::Identifier& id, const juce::var& value);
    void presetChanged();
    void readCreators();
    void showMessage (const juce::String& title, const juce::String& text);
    void showRefusedName (const juce::String& name);
    static void closeNameDialog (PresetNameDialog* nameDialog);

    juce::SharedResourcePointer<PanelTypefaces> typefaces;
    PresetFileWorker files;
    bool listed = false, selectCurrentWhenListed = false;
    bool rowsOutOfDate = false;   // a save or a rename may have changed creators: the next listing makes the rows anew
    juce::Range<int> creatorsOrderedFor;   // the rows in view when the creators were last asked for
    // A person's hand is as quick as a slow drive: what a question asked at once would have kept
    // from the buttons and rows does nothing until it has come and closed (pressHolds).
    bool pressUnderWay = false;
    juce::Component::SafePointer<juce::DialogWindow> pressQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponentLumora)
};
