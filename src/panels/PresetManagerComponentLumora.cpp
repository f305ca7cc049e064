#include "PresetManagerComponentLumora.h"
#include "DialogLauncher.h"
#include "DialogTexts.h"
#include "FolderRevealer.h"
#include "MessageDialogs.h"
#include "PanelGeometry.h"
#include "PresetNameDialog.h"
#include "PresetNameRules.h"
#include "io/OpenedFolder.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"
#include "services/PresetManagerLumora.h"

using PanelGeometry::scaled;

namespace
{
    const juce::Identifier presetNameId ("presetName"), presetFullPathId ("presetFullPath"), authorId ("Author");
}

PresetManagerComponentLumora::PresetManagerComponentLumora (CorvaneAudioProcessor& p)
    : revealFolder (revealFolderInFileManager),
      processor (p)
{
    if (auto* settings = processor.analytics.getSettings())
        lastAuthor = settings->getValue ("presetLastAuthor", {});

    for (auto* button : { &saveButton, &renameButton, &deleteButton })
    {
        button->setScale (scale);
        addAndMakeVisible (button);
        button->addListener (this);
    }

    showFolderLabel.setFont (PanelTypefaces::font (typefaces->regular, 12.0f * scale));
    showFolderLabel.setColour (juce::Label::textColourId, juce::Colour (91, 91, 91));
    showFolderLabel.onHover = [this] (bool isOver)
    {
        showFolderLabel.setColour (juce::Label::textColourId, isOver ? juce::Colour (160, 160, 160) : juce::Colour (91, 91, 91));
    };
    showFolderLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    showFolderLabel.addMouseListener (this, false);
    addAndMakeVisible (showFolderLabel);

    addAndMakeVisible (categoryList);
    addAndMakeVisible (presetList);
    presetList.onRowsInViewChanged = [this] { readCreators(); };

    refreshPresetSubfolders();
    layoutComponents();
}

PresetManagerComponentLumora::~PresetManagerComponentLumora()
{
    // Open dialogs call back into this browser: they go first. File work under way is let go:
    // its answers are dropped.
    DialogLauncher::closeDialogsAround (*this);
    presetList.onRowsInViewChanged = nullptr;

    for (auto* button : { &saveButton, &renameButton, &deleteButton })
        button->removeListener (this);

    showFolderLabel.removeMouseListener (this);
}

//==============================================================================
void PresetManagerComponentLumora::layoutComponents()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = scaled (10.0f, scale), cw = scaled (112.0f, scale), y0 = scaled (40.0f, scale);
    const auto bw = scaled (120.0f, scale), bh = scaled (30.0f, scale), e = m + bw, by = h - bh - m;

    // Down to "Show Folder": categories that do not fit scroll.
    categoryList.setBounds (m, y0, cw, by - y0);

    saveButton.setBounds (w - e, by, bw, bh);
    renameButton.setBounds (w - 2 * e, by, bw, bh);
    deleteButton.setBounds (w - 3 * e, by, bw, bh);

    showFolderLabel.setBounds (m, by, cw, bh);
    showFolderLabel.setJustificationType (juce::Justification::centred);

    // The list's extra gap of 10 is not scaled.
    presetList.setBounds (w - 3 * e, y0, w - m - (w - 3 * e), juce::jmax (scaled (200.0f, scale), by - y0 - 10));
}

void PresetManagerComponentLumora::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (30, 30, 30));

    const auto w = getWidth();
    const auto m = scaled (10.0f, scale), cw = scaled (112.0f, scale), e = m + scaled (120.0f, scale);
    const auto i12 = scaled (12.0f, scale), i16 = scaled (16.0f, scale), hh = scaled (24.0f, scale);

    g.setColour (juce::Colours::white);
    g.setFont (PanelTypefaces::font (typefaces->regular, 16.0f * scale));
    g.drawText ("Categories:", i12 + m, m, cw - i12, hh, juce::Justification::left, true);

    g.setFont (PanelTypefaces::font (typefaces->regular, 14.0f * scale));
    g.drawText ("Preset Name:", w - 3 * e + i16, m, scaled (200.0f, scale), hh, juce::Justification::left, true);
    g.drawText ("Creator:", w - 3 * e, m, 3 * e - i16 - m, hh, juce::Justification::right, true);
}

void PresetManagerComponentLumora::paintOverChildren (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), 0.0f, 0.0f,
                                             juce::Colours::black.withAlpha (0.07f), (float) getWidth(), 0.0f, false));
    g.fillAll();
}

void PresetManagerComponentLumora::resized()
{
    layoutComponents();

    if (! presetList.rows.isEmpty())
    {
        presetList.setVisible (true);
        presetList.layoutLabels();
    }
}

void PresetManagerComponentLumora::setScale (float newScale)
{
    newScale = PanelGeometry::clampScale (newScale);

    if (PanelGeometry::sameScale (newScale, scale))
        return;

    scale = newScale;

    for (auto* button : { &saveButton, &renameButton, &deleteButton })
        button->setScale (scale);

    showFolderLabel.setFont (PanelTypefaces::font (typefaces->regular, 12.0f * scale));

    categoryList.setScale (scale);
    presetList.setScale (scale);
    resized();
    repaint();
}

//==============================================================================
void PresetManagerComponentLumora::refreshPresetSubfolders()
{
    listed = false;

    files.postLatest (listing, { [this] (const PresetFileWorker::Task& task)
    {
        auto listedLibrary = std::make_shared<PresetManagerLumora::Library> (PresetManagerLumora::listLibrary (task.stopCheck()));
        task.handOver ([this, listedLibrary] { showLibrary (std::move (*listedLibrary)); });
    } });
}

void PresetManagerComponentLumora::showLibrary (PresetManagerLumora::Library listedLibrary)
{
    listed = true;
    library = std::move (listedLibrary);
    presetSubfolders = library.folders;

    // Rows are made once: for the preset in effect when it is to be selected, and anew where its
    // creators may have changed.
    if (std::exchange (selectCurrentWhenListed, false))
        std::tie (selectedFolderIndex, selectedPresetIndex) = positionOfCurrentPreset();

    if (std::exchange (rowsOutOfDate, false))
        listedFiles.clear();

    categoryList.clearLabels();

    for (int i = 0; i < presetSubfolders.size(); ++i)
        categoryList.addLabel (new PresetItemLabel (presetSubfolders[i].getFileName(), {}, i, true));

    categoryList.layoutLabels();

    if (! presetSubfolders.isEmpty() && selectedFolderIndex == -1)
        selectedFolderIndex = 0;

    if (! juce::isPositiveAndBelow (selectedFolderIndex, presetSubfolders.size()))
    {
        categoryList.setSelectedIndex (selectedFolderIndex);
        layoutComponents();
        return;
    }

    currentFolder = presetSubfolders[selectedFolderIndex];
    presetList.setVisible (true);
    layoutComponents();
    categoryList.setSelectedIndex (selectedFolderIndex);
    refreshPresetList (currentFolder);
}

void PresetManagerComponentLumora::refreshPresetList (const juce::File& folder)
{
    const auto index = library.folders.indexOf (folder);
    const auto presets = index >= 0 ? library.presets[(size_t) index] : juce::Array<juce::File>();

    // Rows of an unchanged listing stay, with the creators they show.
    if (presets != listedFiles || presets.size() != presetList.rows.size())
    {
        const PresetListWrapper::ScopedRowsHidden hidden (presetList);
        presetList.clearLabels();
        listedFiles = presets;
        creatorsOrderedFor = { -1, -1 };

        for (int n = 0; n < listedFiles.size(); ++n)
            presetList.addLabel (new PresetItemLabel (listedFiles.getReference (n).getFileNameWithoutExtension(), {}, n, false));
    }

    const auto path = processor.apvts.state.getProperty (presetFullPathId, "").toString();

    for (int n = 0; n < listedFiles.size(); ++n)
        if (path.isNotEmpty() && listedFiles.getReference (n).getFullPathName() == path)
            selectedPresetIndex = n;

    if (selectedPresetIndex >= presetList.rows.size())
        selectedPresetIndex = -1;

    presetList.setVisible (true);
    presetList.repaint();
    presetList.layoutLabels();
    layoutComponents();
    presetList.setSelectedIndex (selectedPresetIndex);   // once laid out: it scrolls to the row
    repaint();
    readCreators();
}

void PresetManagerComponentLumora::readCreators()
{
    // The rows in view first, then those below, where a person scrolls to, then those above. Asked
    // anew only when other rows came into view.
    const auto inView = presetList.rowsInView();

    if (inView == creatorsOrderedFor)
        return;

    creatorsOrderedFor = inView;
    std::vector<std::pair<int, juce::File>> unread;

    for (auto n : { inView, juce::Range<int> (inView.getEnd(), presetList.rows.size()), juce::Range<int> (0, inView.getStart()) })
        for (auto i = n.getStart(); i < n.getEnd(); ++i)
            if (! presetList.rows[i]->authorRead)
                unread.emplace_back (i, listedFiles[i]);

    if (unread.empty())
        return files.cancel (creators);

    // A job for each batch, so that a click or a button's work waits for one batch at most. Each
    // opens the rows' folder once for its files.
    std::vector<PresetFileWorker::Work> jobs;

    for (size_t start = 0; start < unread.size(); start += creatorsPerJob)
    {
        const auto first = unread.begin() + (std::ptrdiff_t) start;
        const auto end = unread.begin() + (std::ptrdiff_t) std::min (start + creatorsPerJob, unread.size());

        jobs.push_back ([this, batch = std::vector<std::pair<int, juce::File>> (first, end)] (const PresetFileWorker::Task& task)
        {
            const OpenedFolder folder (batch.front().second.getParentDirectory());
            std::vector<std::pair<int, juce::String>> read;

            for (const auto& [row, file] : batch)
            {
                if (task.shouldStop())
                    return;

                read.emplace_back (row, readPresetAuthor (folder, file.getFileName(), task.stopCheck()).value_or (juce::String()));
            }

            task.handOver ([this, read = std::move (read)]
            {
                for (const auto& [row, author] : read)
                    if (auto* label = presetList.rows[row])
                        label->setAuthor (author);

                // Painted as a whole, as when the creators were there at the first paint: the
                // gradient over the browser comes out one step apart at the end of a row painted alone.
                repaint();
            });
        });
    }

    files.postLatest (creators, std::move (jobs));
}

void PresetManagerComponentLumora::syncPresetSelection()
{
    const auto& state = processor.apvts.state;
    const auto name = state.getProperty (presetNameId, "Fresh Start").toString();

    if (name.isEmpty())
    {
        selectedFolderIndex = selectedPresetIndex = -1;
        categoryList.setSelectedIndex (selectedFolderIndex);
        presetList.setSelectedIndex (-1);
        repaint();
        return;
    }

    // At once in the library as listed, then again once it has been listed anew.
    selectCurrentPreset();
    selectCurrentWhenListed = true;
    refreshPresetSubfolders();
}

std::pair<int, int> PresetManagerComponentLumora::positionOfCurrentPreset() const
{
    // The stored path wins; without it (or when it names no listed file) the name decides.
    const auto& state = processor.apvts.state;
    const auto name = state.getProperty (presetNameId, "Fresh Start").toString();
    const auto path = state.getProperty (presetFullPathId, "").toString();
    return library.positionOf (PresetManagerLumora::indexOfPreset (library.allPresets(), path, name));
}

void PresetManagerComponentLumora::selectCurrentPreset()
{
    const auto [folder, row] = positionOfCurrentPreset();

    if (folder < 0)
        return;

    selectedFolderIndex = folder;
    selectedPresetIndex = row;
    currentFolder = presetSubfolders[selectedFolderIndex];
    categoryList.setSelectedIndex (selectedFolderIndex);
    refreshPresetList (currentFolder);
}

void PresetManagerComponentLumora::itemClicked (PresetItemLabel* row)
{
    if (row == nullptr || pressHolds())
        return;

    if (row->isFolder)
    {
        if (! juce::isPositiveAndBelow (row->index, presetSubfolders.size()))
            return;

        // Shown as listed, and listed anew in case the folder changed.
        selectedFolderIndex = row->index;
        selectedPresetIndex = -1;
        currentFolder = presetSubfolders[row->index];
        categoryList.setSelectedIndex (selectedFolderIndex);
        presetList.setVisible (true);
        refreshPresetList (currentFolder);
        refreshPresetSubfolders();
        repaint();
        return;
    }

    // Read on the worker and loaded when it has come, unless another row was clicked meanwhile;
    // in turn with the buttons' work, so a button pressed next acts on what this click loaded.
    presetList.setSelectedIndex (selectedPresetIndex = row->index);

    const auto file = listedFiles[row->index];
    const auto type = processor.apvts.state.getType();

    files.postInOrder (loading, [this, file, type] (const PresetFileWorker::Task& task)
    {
        auto read = std::make_shared<PresetManagerLumora::PresetFile> (PresetManagerLumora::readPresetFile (file, type, task.stopCheck()));
        task.handOver ([this, file, read] { presetRead (file, *read); });
    });

    repaint();
}

void PresetManagerComponentLumora::presetRead (const juce::File& file, const PresetManagerLumora::PresetFile& read)
{
    if (read.reading == UntrustedInput::FileReading::missing)
    {
        showMessage ("File Not Found", "Preset file '" + file.getFileName() + "' could not be found.");
    }
    else if (! PresetManagerLumora::loadPresetAndResetLoudness (processor.apvts, read, file, processor))
    {
        // Nothing was loaded, so the name stays that of the preset in effect.
        showMessage ("Load Failed", "Preset file '" + file.getFileName() + "' could not be read.");
    }
    else
    {
        setStateProperty (presetNameId, file.getFileNameWithoutExtension());
        // A listing that came meanwhile selected the preset in effect before this one.
        presetList.setSelectedIndex (selectedPresetIndex = listedFiles.indexOf (file));
        presetChanged();
        processor.analytics.logEvent ("preset_was_loaded", true, file.getFileName() + ";" + read.author());
    }

    repaint();
}

//==============================================================================
void PresetManagerComponentLumora::buttonClicked (juce::Button* button)
{
    if (pressHolds())
        return;

    // Once what was asked before has landed (a click's or an arrow's load), so that a press acts
    // on what that loaded.
    pressUnderWay = true;
    files.postInOrder (pressing, [this, button] (const PresetFileWorker::Task& task)
    {
        task.handOver ([this, button] { act (button); });
    });
}

void PresetManagerComponentLumora::act (juce::Button* button)
{
    pressUnderWay = false;

    if (! isShownInWindow())
        return;

    if (button == &saveButton)
        pressQuestion = showSaveDialog();
    else if (button == &renameButton)
        withSelectedPreset ([this] (const juce::File& file, const juce::String& name, FoundPreset found) { return showRenameDialog (file, name, std::move (found)); },
                            "Rename Failed", "Could not rename preset.");
    else if (button == &deleteButton)
        withSelectedPreset ([this] (const juce::File& file, const juce::String& name, FoundPreset found)
        {
            return showRichConfirmationDialog (this, scale, "Delete Preset", makeDeleteConfirmationText (name, scale), "Delete", "Cancel",
                                               [safe = juce::Component::SafePointer (this), file, name, found] (bool confirmed)
                                               {
                                                   if (safe != nullptr && confirmed)
                                                       safe->deletePreset (file, name, found);
                                               });
        }, "Delete Failed", "Could not delete preset.");
}

juce::File PresetManagerComponentLumora::selectedPresetFile() const
{
    if (selectedPresetIndex < 0 || selectedPresetIndex >= presetList.rows.size())
        return {};

    return listedFiles[selectedPresetIndex];
}

void PresetManagerComponentLumora::withSelectedPreset (std::function<juce::DialogWindow* (const juce::File&, const juce::String&, FoundPreset)> ask,
                                                       const juce::String& failureTitle, const juce::String& failureText)
{
    const auto file = selectedPresetFile();

    if (file == juce::File())
        return;

    const auto name = presetList.rows[selectedPresetIndex]->name;
    pressUnderWay = true;

    files.post ([this, file, name, ask = std::move (ask), failureTitle, failureText] (const PresetFileWorker::Task& task)
    {
        // A look before a dialog: not worth a file once nobody is left to ask.
        if (task.shouldStop())
            return;

        const auto found = PresetFileWorker::share (PresetManagerLumora::findPreset (file, task.stopCheck()));

        task.handOver ([=]
        {
            const auto kind = found->look.kind;
            pressUnderWay = false;

            // A preset that is gone is no longer there to act on; anything else of its name cannot be acted on.
            if (! isShownInWindow())
                return;

            if (kind == OpenedFolder::Kind::regularFile)
                pressQuestion = ask (file, name, found);
            else if (kind != OpenedFolder::Kind::none)
                showMessage (failureTitle, failureText);
        });
    });
}

juce::DialogWindow* PresetManagerComponentLumora::showSaveDialog()
{
    auto name = processor.apvts.state.getProperty (presetNameId, "Fresh Start").toString().trim();

    if (name.isEmpty())
        name = "Untitled";

    auto* dialog = new PresetNameDialog (name, lastAuthor, scale);
    dialog->onSave = [safe = juce::Component::SafePointer (this), dialog] (const juce::String& n, const juce::String& a)
    {
        return safe == nullptr || safe->trySaveNewPreset (n, a, dialog);
    };

    return launchNameDialog (dialog, "Save");
}

juce::DialogWindow* PresetManagerComponentLumora::showRenameDialog (const juce::File& file, const juce::String& name, FoundPreset found)
{
    auto* dialog = new PresetNameDialog (name, found->author, scale);
    dialog->onSave = [safe = juce::Component::SafePointer (this), dialog, file, found] (const juce::String& n, const juce::String& a)
    {
        return safe == nullptr || safe->tryRenamePreset (n, a, file, dialog, found);
    };

    return launchNameDialog (dialog, "Rename Preset");
}

juce::DialogWindow* PresetManagerComponentLumora::launchNameDialog (PresetNameDialog* dialog, const juce::String& title)
{
    auto* window = launchBrowserDialog (this, title, dialog, dialog->lookAndFeel);
    PresetNameDialog::scheduleInitialNameFieldFocus (dialog);
    return window;
}

void PresetManagerComponentLumora::closeNameDialog (PresetNameDialog* nameDialog)
{
    if (nameDialog != nullptr)
        DialogLauncher::exitEnclosingDialog (*nameDialog, 1);
}

//==============================================================================
bool PresetManagerComponentLumora::trySaveNewPreset (const juce::String& name, const juce::String& author,
                                                     PresetNameDialog* nameDialog)
{
    processor.analytics.logEvent ("preset_was_created", true, name + ";" + author);

    if (name.isEmpty())
        return false;

    // The name becomes a file name: it may not lead out of the user folder.
    if (containsProhibitedWord (name) || containsProhibitedWord (author) || ! PresetNameRules::isUsableAsFileName (name))
    {
        showRefusedName (name);
        return false;
    }

    savePresetFile (name, author, nameDialog);
    return false;   // a successful save closes the dialog itself
}

juce::String PresetManagerComponentLumora::createUserFolder (const juce::File& userFolder)
{
    const auto presets = userFolder.getParentDirectory().getParentDirectory();
    const std::pair<juce::File, const char*> levels[] = {
        { presets.getParentDirectory(),        "Failed to create project directory:\n" },
        { presets,                             "Failed to create Presets directory:\n" },
        { userFolder.getParentDirectory(),     "Failed to create Vantrel Cut directory:\n" },
        { userFolder,                          "Failed to create directory:\n" },
    };

    for (auto& [folder, text] : levels)
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return text + folder.getFullPathName();

    return {};
}

void PresetManagerComponentLumora::savePresetFile (const juce::String& name, const juce::String& author,
                                                   PresetNameDialog* nameDialog, const juce::File& fileToReplace)
{
    // The preset as it is now, written on the worker. A new name is taken only where it is still
    // free; a replaced preset only by a complete new file, and only when it is a regular file.
    const auto bytes = PresetManagerLumora::presetFileBytes (processor.apvts, author, name);
    const juce::Component::SafePointer<PresetNameDialog> dialog (nameDialog);

    if (nameDialog != nullptr)
        nameDialog->setWorking (true);

    files.post ([this, name, author, fileToReplace, bytes, dialog] (const PresetFileWorker::Task& task)
    {
        using Saved = PresetManagerLumora::Saved;
        const auto replace = fileToReplace != juce::File();

        // Finding the user folder reads the home's files: never on the host's thread. Without a
        // home there is none, and the name is refused as one leading elsewhere.
        const auto file = replace ? fileToReplace : PresetNameRules::presetFileIn (PresetManagerLumora::getUserPresetsFolder(), name);
        auto saved = file == juce::File() ? Saved::failed : PresetManagerLumora::savePreset (file, bytes, replace);
        juce::String folderProblem;

        // The folder is made only when it cannot be opened: each level asked about costs a slow
        // drive a look-up of every folder above it.
        if (saved == Saved::noFolder && (folderProblem = createUserFolder (file.getParentDirectory())).isEmpty())
            saved = PresetManagerLumora::savePreset (file, bytes, replace);

        task.handOver ([=]
        {
            if (auto* d = dialog.getComponent())
                d->setWorking (false);

            if (file == juce::File())
                showRefusedName (name);
            else if (folderProblem.isNotEmpty())
                showMessage ("Directory Creation Failed", folderProblem);
            else if (saved == Saved::written)
                presetSaved (name, author, file, PresetManagerLumora::digestOf (bytes), dialog.getComponent(), replace);
            else if (saved == Saved::nameTaken)
                showRichConfirmationDialog (this, scale, "Preset Already Exists", makeReplaceConfirmationText (name, scale, false),
                                            "Replace", "Cancel",
                                            [safe = juce::Component::SafePointer (this), name, author, file, dialog] (bool confirmed)
                                            {
                                                if (safe != nullptr && confirmed)
                                                    safe->savePresetFile (name, author, dialog.getComponent(), file);
                                            });
            else
                showMessage ("Save Failed", "Could not save preset to:\n" + file.getFullPathName());
        });
    });
}

void PresetManagerComponentLumora::presetSaved (const juce::String& name, const juce::String& author, const juce::File& file,
                                                const PresetManagerLumora::Digest& written, PresetNameDialog* nameDialog, bool replaced)
{
    rememberAuthor (author);
    setStateProperty (authorId, author);
    PresetManagerLumora::setPresetInEffect (processor.apvts.state, file, written);
    presetChanged();

    showMessage ("Preset Saved", "Preset '" + name + "' saved successfully to:\n" + file.getFullPathName());

    setStateProperty (presetNameId, name);
    presetChanged();

    // Listed anew, the saved preset's row read again, and selected once listed.
    rowsOutOfDate = true;
    syncPresetSelection();

    if (replaced)
        presetChanged();

    closeNameDialog (nameDialog);
}

bool PresetManagerComponentLumora::tryRenamePreset (const juce::String& name, const juce::String& author,
                                                    const juce::File& oldFile, PresetNameDialog* nameDialog, FoundPreset found)
{
    const auto t = name.trim();

    if (t.isEmpty())
        return false;

    const auto folder = oldFile.getParentDirectory();
    const auto newFile = PresetNameRules::presetFileIn (folder, t);

    if (containsProhibitedWord (t) || containsProhibitedWord (author) || newFile == juce::File())
    {
        showRefusedName (t);
        return false;
    }

    renamePreset (oldFile, newFile, t, author, nameDialog, false, std::move (found));
    return false;   // a successful rename closes the dialog itself
}

void PresetManagerComponentLumora::renamePreset (const juce::File& oldFile, const juce::File& newFile, const juce::String& name,
                                                 const juce::String& author, PresetNameDialog* nameDialog, bool replaceTaken,
                                                 FoundPreset found)
{
    // Written from the current state where the file is the preset in effect and still holds the
    // bytes it was loaded from or written as; any other file (one changed since, one that is not
    // the preset in effect) moves as it is.
    const auto bytes = PresetManagerLumora::presetFileBytes (processor.apvts, author, name);
    const auto& state = processor.apvts.state;
    const auto inEffect = oldFile.getFullPathName() == state.getProperty (presetFullPathId).toString()
                              ? PresetManagerLumora::presetFileDigest (state) : std::nullopt;
    const juce::Component::SafePointer<PresetNameDialog> dialog (nameDialog);

    if (nameDialog != nullptr)
        nameDialog->setWorking (true);

    // One piece of work, done even once the window or the plug-in has gone, on the preset as its
    // press found it (found here when renamed without one): only a name another bears waits.
    files.post ([this, oldFile, newFile, name, author, bytes, inEffect, dialog, replaceTaken, found] (const PresetFileWorker::Task& task)
    {
        using Renamed = PresetManagerLumora::Renamed;
        const auto preset = found != nullptr ? found : PresetFileWorker::share (PresetManagerLumora::findPreset (oldFile));
        auto oldKept = false;
        const auto renamed = PresetManagerLumora::renamePresetFile (*preset, newFile.getFileName(), bytes, inEffect, replaceTaken, &oldKept);

        task.handOver ([=]
        {
            if (auto* d = dialog.getComponent())
                d->setWorking (false);

            if (oldKept)
                showMessage ("Rename Incomplete", "The preset was renamed, but its old file could not be removed and is listed again.");

            if (renamed == Renamed::nameTaken)
                showRichConfirmationDialog (this, scale, "Replace Existing Preset", makeReplaceConfirmationText (name, scale, true),
                                            "Replace", "Cancel",
                                            [safe = juce::Component::SafePointer (this), oldFile, newFile, name, author, dialog, preset] (bool replace)
                                            {
                                                if (safe != nullptr && replace)
                                                    safe->renamePreset (oldFile, newFile, name, author, dialog.getComponent(), true, preset);
                                            });
            else if (renamed == Renamed::failed)
                showMessage ("Rename Failed", "Could not rename preset.");
            else if (renamed == Renamed::movedAsItIs)
                showMovedPreset (oldFile, newFile, name, dialog.getComponent());
            else
                showRenamedPreset (name, author, renamed == Renamed::inPlace ? oldFile : newFile,
                                   PresetManagerLumora::digestOf (bytes), dialog.getComponent());
        });
    });
}

void PresetManagerComponentLumora::showRenamedPreset (const juce::String& name, const juce::String& author, const juce::File& file,
                                                      const PresetManagerLumora::Digest& written, PresetNameDialog* nameDialog)
{
    rememberAuthor (author);
    setStateProperty (presetNameId, name);
    PresetManagerLumora::setPresetInEffect (processor.apvts.state, file, written);

    rowsOutOfDate = true;
    syncPresetSelection();
    presetList.repaint();
    presetChanged();
    closeNameDialog (nameDialog);
}

void PresetManagerComponentLumora::showMovedPreset (const juce::File& oldFile, const juce::File& file, const juce::String& name,
                                                    PresetNameDialog* nameDialog)
{
    // The preset in effect follows its file, whose bytes stay as they were.
    if (oldFile.getFullPathName() == processor.apvts.state.getProperty (presetFullPathId).toString())
    {
        setStateProperty (presetNameId, name);
        setStateProperty (presetFullPathId, file.getFullPathName());
    }

    rowsOutOfDate = true;
    syncPresetSelection();
    presetList.repaint();
    closeNameDialog (nameDialog);
}

void PresetManagerComponentLumora::deletePreset (const juce::File& file, const juce::String& name, FoundPreset found)
{
    // The file as the press found it: anything saved over it since stays.
    files.post ([this, file, name, found] (const PresetFileWorker::Task& task)
    {
        const auto deleted = PresetManagerLumora::deletePreset (*found);

        task.handOver ([this, deleted, file, name]
        {
            auto& state = processor.apvts.state;

            if (! deleted)
                return showMessage ("Delete Failed", "Could not delete preset.");

            if (state.getProperty (presetNameId, "").toString() == name)
                setStateProperty (presetNameId, "Fresh Start");

            // Nothing of a file that is gone stays in effect.
            if (state.getProperty (presetFullPathId).toString() == file.getFullPathName())
                for (auto* id : { "presetFullPath", "presetFileDigest" })
                    state.removeProperty (id, nullptr);

            selectedPresetIndex = -1;
            presetList.setSelectedIndex (-1);
            refreshPresetSubfolders();
            presetChanged();
        });
    });
}

//==============================================================================
void PresetManagerComponentLumora::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &showFolderLabel)
        showFolder();
}

void PresetManagerComponentLumora::showFolder()
{
    files.post ([this] (const PresetFileWorker::Task& task)
    {
        // Found here: finding it reads the home's files.
        const auto folder = PresetManagerLumora::getUserPresetsFolder();
        const auto found = folder.exists() || folder.createDirectory().wasOk();

        task.handOver ([this, folder, found]
        {
            if (! found)
                showMessage ("Folder Not Found", "Preset folder could not be found:\n" + folder.getFullPathName());
            else if (revealFolder != nullptr && ! revealFolder (folder))
                juce::Logger::writeToLog ("Show Folder: no file manager could be started");
        });
    });
}

//==============================================================================
void PresetManagerComponentLumora::rememberAuthor (const juce::String& author)
{
    // Kept as the state and the preset keep it: the settings store writes what it is given.
    const auto kept = ParameterTreeXml::keptText (author);

    if (kept.isEmpty())
        return;

    lastAuthor = kept;

    if (auto* settings = processor.analytics.getSettings())
    {
        settings->setValue ("presetLastAuthor", kept);
        settings->saveIfNeeded();
    }
}

void PresetManagerComponentLumora::setStateProperty (const juce::Identifier& id, const juce::var& value)
{
    processor.apvts.state.setProperty (id, value, nullptr);
}

void PresetManagerComponentLumora::presetChanged()
{
    if (onPresetChanged)
        onPresetChanged();
}

void PresetManagerComponentLumora::showMessage (const juce::String& title, const juce::String& text)
{
    showMessageDialog (this, scale, title, text, "OK");
}

void PresetManagerComponentLumora::showRefusedName (const juce::String& name)
{
    showMessage ("Preset Cannot Be Saved", makeRefusedNameText (PresetNameRules::fileNameProblem (name)));
}
