#include "PresetManagerComponentLumora.h"
#include "DialogLauncher.h"
#include "DialogTexts.h"
#include "FolderRevealer.h"
#include "MessageDialogs.h"
#include "PanelGeometry.h"
#include "PresetNameDialog.h"
#include "PresetNameRules.h"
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
    presetList.onRowsInViewChanged = [this] { readAuthorsInView(); };

    refreshPresetSubfolders();
    layoutComponents();
}

PresetManagerComponentLumora::~PresetManagerComponentLumora()
{
    // Open dialogs call back into this browser: they go first. A read still running ends after
    // the file it is reading.
    DialogLauncher::closeDialogsAround (*this);
    authorReader.stop();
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
juce::Array<juce::File> PresetManagerComponentLumora::orderedPresetFiles (const juce::File& folder)
{
    // Opening the window lists the folders several times over: a folder whose entries are as
    // they were keeps its order, so a large one is not sorted again.
    auto files = PresetManagerLumora::findPresetFiles (folder);
    auto& known = orderedListings[folder.getFullPathName()];

    if (files != known.first)
    {
        known.first = files;
        PresetManagerLumora::sortPresetFiles (files, folder);
        known.second = files;
    }

    return known.second;
}

void PresetManagerComponentLumora::markFolderRows()
{
    categoryList.setSelectedIndex (selectedFolderIndex);
}

void PresetManagerComponentLumora::refreshPresetSubfolders()
{
    presetSubfolders = PresetManagerLumora::getPresetFolders();

    categoryList.clearLabels();

    for (int i = 0; i < presetSubfolders.size(); ++i)
        categoryList.addLabel (new PresetItemLabel (presetSubfolders[i].getFileName(), {}, i, true));

    categoryList.layoutLabels();

    if (! presetSubfolders.isEmpty() && selectedFolderIndex == -1)
    {
        selectedFolderIndex = 0;
        currentFolder = presetSubfolders[0];
    }
    else if (! juce::isPositiveAndBelow (selectedFolderIndex, presetSubfolders.size()))
    {
        markFolderRows();
        layoutComponents();
        return;
    }
    else
    {
        currentFolder = presetSubfolders[selectedFolderIndex];
    }

    presetList.setVisible (true);
    layoutComponents();
    markFolderRows();
    refreshPresetList (currentFolder);
}

void PresetManagerComponentLumora::refreshPresetList (const juce::File& folder)
{
    authorReader.stop();
    const PresetListWrapper::ScopedRowsHidden hidden (presetList);
    presetList.clearLabels();

    const auto path = processor.apvts.state.getProperty (presetFullPathId, "").toString();
    listedFiles = orderedPresetFiles (folder);

    // Rows first, creators later: a library of thousands of presets would take seconds to read.
    for (int n = 0; n < listedFiles.size(); ++n)
    {
        const auto& file = listedFiles.getReference (n);
        presetList.addLabel (new PresetItemLabel (file.getFileNameWithoutExtension(), {}, n, false));

        if (path.isNotEmpty() && file.getFullPathName() == path)
            selectedPresetIndex = n;
    }

    if (selectedPresetIndex >= presetList.rows.size())
        selectedPresetIndex = -1;

    presetList.setSelectedIndex (selectedPresetIndex);
    presetList.setVisible (true);
    presetList.repaint();
    presetList.layoutLabels();
    layoutComponents();
    repaint();
    startReadingAuthors();
}

bool PresetManagerComponentLumora::isPresetListComplete() const
{
    for (auto* row : presetList.rows)
        if (! row->authorRead)
            return false;

    return true;
}

void PresetManagerComponentLumora::readAuthorsInView()
{
    // What is shown is read at once, so a row never appears without its creator for long.
    const auto inView = presetList.rowsInView();

    for (auto n = inView.getStart(); n < inView.getEnd(); ++n)
        if (auto* row = presetList.rows[n]; ! row->authorRead)
            row->setAuthor (readPresetAuthor (listedFiles[n]));
}

void PresetManagerComponentLumora::startReadingAuthors()
{
    // The rows below the view first, where a person scrolls to, then those above it.
    const auto inView = presetList.rowsInView();
    std::vector<std::pair<int, juce::File>> unread;

    for (auto n : { juce::Range<int> (inView.getEnd(), presetList.rows.size()), juce::Range<int> (0, inView.getStart()) })
        for (auto i = n.getStart(); i < n.getEnd(); ++i)
            if (! presetList.rows[i]->authorRead)
                unread.emplace_back (i, listedFiles[i]);

    authorReader.start (std::move (unread));
}

void PresetManagerComponentLumora::authorsRead (const std::vector<PresetAuthorReader::Author>& authors)
{
    for (const auto& [row, author] : authors)
        if (auto* label = presetList.rows[row])
            label->setAuthor (author);
}

void PresetManagerComponentLumora::syncPresetSelection()
{
    const auto& state = processor.apvts.state;
    const auto name = state.getProperty (presetNameId, "Fresh Start").toString();
    const auto path = state.getProperty (presetFullPathId, "").toString();

    selectedFolderIndex = selectedPresetIndex = -1;

    if (name.isEmpty())
    {
        markFolderRows();
        presetList.setSelectedIndex (-1);
        repaint();
        return;
    }

    refreshPresetSubfolders();

    // The stored path wins; without it (or when it names no listed file) the name decides.
    const auto find = [this] (const std::function<bool (const juce::File&)>& matches)
    {
        for (int i = 0; i < presetSubfolders.size(); ++i)
        {
            const auto files = orderedPresetFiles (presetSubfolders[i]);

            for (int j = 0; j < files.size(); ++j)
                if (matches (files.getReference (j)))
                    return std::make_pair (i, j);
        }

        return std::make_pair (-1, -1);
    };

    auto match = std::make_pair (-1, -1);

    if (path.isNotEmpty())
        match = find ([&] (const juce::File& f) { return f.getFullPathName() == path; });

    if (match.first < 0)
        match = find ([&] (const juce::File& f) { return f.getFileNameWithoutExtension() == name; });

    if (match.first < 0)
        return;

    selectedFolderIndex = match.first;
    selectedPresetIndex = match.second;
    currentFolder = presetSubfolders[selectedFolderIndex];
    markFolderRows();
    refreshPresetList (currentFolder);
    presetList.setSelectedIndex (selectedPresetIndex);
    repaint();
}

void PresetManagerComponentLumora::itemClicked (PresetItemLabel* row)
{
    if (row == nullptr)
        return;

    if (row->isFolder)
    {
        if (! juce::isPositiveAndBelow (row->index, presetSubfolders.size()))
            return;

        selectedFolderIndex = row->index;
        selectedPresetIndex = -1;
        currentFolder = presetSubfolders[row->index];
        markFolderRows();
        presetList.setVisible (true);
        refreshPresetList (currentFolder);
        repaint();
        return;
    }

    // The row may be deleted by the refresh that a load starts: copy what is needed.
    selectedPresetIndex = row->index;
    presetList.setSelectedIndex (selectedPresetIndex);

    const auto file = listedFiles[selectedPresetIndex];

    if (! file.existsAsFile())
    {
        showMessage ("File Not Found", "Preset file '" + file.getFileName() + "' could not be found.");
    }
    else if (! PresetManagerLumora::loadPresetAndResetLoudness (processor.apvts, file, processor))
    {
        // Nothing was loaded, so the name stays that of the preset in effect.
        showMessage ("Load Failed", "Preset file '" + file.getFileName() + "' could not be read.");
    }
    else
    {
        setStateProperty (presetNameId, file.getFileNameWithoutExtension());
        presetChanged();
        processor.analytics.logEvent ("preset_was_loaded", true, file.getFileName() + ";" + readPresetAuthor (file));
    }

    repaint();
}

//==============================================================================
void PresetManagerComponentLumora::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        showSaveDialog();
        return;
    }

    const auto file = selectedPresetFile();

    if (file == juce::File())
        return;

    const auto name = presetList.rows[selectedPresetIndex]->name;

    if (button == &renameButton)
        showRenameDialog (file, name);
    else if (button == &deleteButton)
        showRichConfirmationDialog (this, scale, "Delete Preset", makeDeleteConfirmationText (name, scale), "Delete", "Cancel",
                                    [safe = juce::Component::SafePointer (this), file, name] (bool confirmed)
                                    {
                                        if (safe != nullptr)
                                            safe->confirmDeletePreset (confirmed, file, name);
                                    });
}

juce::File PresetManagerComponentLumora::selectedPresetFile() const
{
    if (selectedPresetIndex < 0 || ! currentFolder.exists() || selectedPresetIndex >= presetList.rows.size())
        return {};

    const auto file = listedFiles[selectedPresetIndex];
    return file.existsAsFile() ? file : juce::File();
}

void PresetManagerComponentLumora::showSaveDialog()
{
    auto name = processor.apvts.state.getProperty (presetNameId, "Fresh Start").toString().trim();

    if (name.isEmpty())
        name = "Untitled";

    auto* dialog = new PresetNameDialog (name, lastAuthor, scale);
    dialog->onSave = [safe = juce::Component::SafePointer (this), dialog] (const juce::String& n, const juce::String& a)
    {
        return safe == nullptr || safe->trySaveNewPreset (n, a, dialog);
    };

    launchNameDialog (dialog, "Save");
}

void PresetManagerComponentLumora::showRenameDialog (const juce::File& file, const juce::String& name)
{
    auto* dialog = new PresetNameDialog (name, readPresetAuthor (file), scale);
    dialog->onSave = [safe = juce::Component::SafePointer (this), dialog, file] (const juce::String& n, const juce::String& a)
    {
        return safe == nullptr || safe->tryRenamePreset (n, a, file, dialog);
    };

    launchNameDialog (dialog, "Rename Preset");
}

void PresetManagerComponentLumora::launchNameDialog (PresetNameDialog* dialog, const juce::String& title)
{
    launchBrowserDialog (this, title, dialog, dialog->lookAndFeel);
    PresetNameDialog::scheduleInitialNameFieldFocus (dialog);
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

    const auto userFolder = PresetManagerLumora::getUserPresetsFolder();

    // The name becomes a file name: it may not lead out of the user folder.
    if (containsProhibitedWord (name) || containsProhibitedWord (author)
         || PresetNameRules::presetFileIn (userFolder, name) == juce::File())
    {
        showRefusedName (name);
        return false;
    }

    if (! createUserFolder (userFolder))
        return false;

    const auto file = PresetNameRules::presetFileIn (userFolder, name);

    if (file.existsAsFile())
    {
        const juce::Component::SafePointer<PresetNameDialog> dialog (nameDialog);
        showRichConfirmationDialog (this, scale, "Preset Already Exists", makeReplaceConfirmationText (name, scale, false),
                                    "Replace", "Cancel",
                                    [safe = juce::Component::SafePointer (this), name, author, userFolder, file, dialog] (bool replace)
                                    {
                                        if (safe != nullptr)
                                            safe->confirmReplaceOnSave (replace, name, author, userFolder, file, dialog.getComponent());
                                    });
        return false;
    }

    return savePresetFile (name, author, userFolder, file);
}

bool PresetManagerComponentLumora::createUserFolder (const juce::File& userFolder)
{
    const auto presets = userFolder.getParentDirectory().getParentDirectory();
    const std::pair<juce::File, const char*> levels[] = {
        { presets.getParentDirectory(),        "Failed to create project directory:\n" },
        { presets,                             "Failed to create Presets directory:\n" },
        { userFolder.getParentDirectory(),     "Failed to create Vantrel Cut directory:\n" },
        { userFolder,                          "Failed to create directory:\n" },
    };

    for (auto& [folder, text] : levels)
    {
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        {
            showMessage ("Directory Creation Failed", text + folder.getFullPathName());
            return false;
        }
    }

    return true;
}

void PresetManagerComponentLumora::confirmReplaceOnSave (bool replace, const juce::String& name, const juce::String& author,
                                                         const juce::File& folder, const juce::File& file,
                                                         PresetNameDialog* nameDialog)
{
    if (! replace || ! savePresetFile (name, author, folder, file))
        return;

    refreshPresetSubfolders();

    if (currentFolder.exists())
        refreshPresetList (currentFolder);

    syncPresetSelection();
    presetChanged();
    closeNameDialog (nameDialog);
}

bool PresetManagerComponentLumora::savePresetFile (const juce::String& name, const juce::String& author,
                                                   const juce::File& folder, const juce::File& file)
{
    // The writer replaces the old file only with a complete new one: a failure keeps it.
    if (! savePresetAsXML (processor.apvts, file, author, name))
    {
        showMessage ("Save Failed", "Could not save preset to:\n" + file.getFullPathName());
        return false;
    }

    rememberAuthor (author);
    setStateProperty (authorId, author);
    setStateProperty (presetFullPathId, file.getFullPathName());
    presetChanged();

    showMessage ("Preset Saved", "Preset '" + name + "' saved successfully to:\n" + file.getFullPathName());

    refreshPresetSubfolders();

    if (currentFolder.exists())
        refreshPresetList (currentFolder);

    if (const auto index = presetSubfolders.indexOf (folder); index >= 0)
    {
        selectedFolderIndex = index;
        currentFolder = presetSubfolders[index];
        markFolderRows();
    }

    refreshPresetList (currentFolder);

    selectedPresetIndex = -1;

    for (auto* row : presetList.rows)
    {
        if (row->name == name)
        {
            selectedPresetIndex = row->index;
            break;
        }
    }

    presetList.setSelectedIndex (selectedPresetIndex);
    repaint();

    setStateProperty (presetNameId, name);
    presetChanged();
    return true;
}

bool PresetManagerComponentLumora::tryRenamePreset (const juce::String& name, const juce::String& author,
                                                    const juce::File& oldFile, PresetNameDialog* nameDialog)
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

    if (PresetManagerLumora::isSameFile (newFile, oldFile))
    {
        // Only the stored names change (on systems whose file names ignore letter case).
        if (! savePresetAsXML (processor.apvts, oldFile, author, t))
        {
            showMessage ("Rename Failed", "Could not rename preset.");
            return false;
        }

        showRenamedPreset (t, author, oldFile, nameDialog);
    }
    else if (newFile.existsAsFile())
    {
        const juce::Component::SafePointer<PresetNameDialog> dialog (nameDialog);
        showRichConfirmationDialog (this, scale, "Replace Existing Preset", makeReplaceConfirmationText (t, scale, true),
                                    "Replace", "Cancel",
                                    [safe = juce::Component::SafePointer (this), oldFile, newFile, t, author, dialog] (bool replace)
                                    {
                                        if (safe != nullptr && replace)
                                            safe->performRename (oldFile, newFile, t, author, dialog.getComponent());
                                    });
    }
    else
    {
        performRename (oldFile, newFile, t, author, nameDialog);
    }

    return false;   // a successful rename closes the dialog itself
}

void PresetManagerComponentLumora::performRename (const juce::File& oldFile, const juce::File& newFile, const juce::String& name,
                                                  const juce::String& author, PresetNameDialog* nameDialog)
{
    // The preset is written under its new name from the current state (replacing a target only
    // with a complete file), and only then is the old file removed. When the old file cannot go,
    // the new one is taken back (a replaced preset restored), so a failure leaves the library as it was.
    juce::MemoryBlock replacedPreset;
    const auto replacing = newFile.existsAsFile();

    if (! oldFile.existsAsFile() || (replacing && ! newFile.loadFileAsData (replacedPreset))
         || ! savePresetAsXML (processor.apvts, newFile, author, name))
    {
        showMessage ("Rename Failed", "Could not rename preset.");
        return;
    }

    if (! oldFile.deleteFile())
    {
        const auto rolledBack = replacing ? newFile.replaceWithData (replacedPreset.getData(), replacedPreset.getSize())
                                          : newFile.deleteFile();

        if (! rolledBack)
            juce::Logger::writeToLog ("Rename failed and could not be undone: " + newFile.getFullPathName());

        showMessage ("Rename Failed", "Could not rename preset.");
        return;
    }

    showRenamedPreset (name, author, newFile, nameDialog);
}

void PresetManagerComponentLumora::showRenamedPreset (const juce::String& name, const juce::String& author,
                                                      const juce::File& file, PresetNameDialog* nameDialog)
{
    rememberAuthor (author);
    setStateProperty (presetNameId, name);
    setStateProperty (presetFullPathId, file.getFullPathName());

    if (currentFolder.exists())
        refreshPresetList (currentFolder);

    syncPresetSelection();
    presetList.repaint();
    presetChanged();
    closeNameDialog (nameDialog);
}

void PresetManagerComponentLumora::confirmDeletePreset (bool confirmed, const juce::File& file, const juce::String& name)
{
    if (! confirmed)
        return;

    if (! file.deleteFile())
    {
        showMessage ("Delete Failed", "Could not delete preset.");
        return;
    }

    if (processor.apvts.state.getProperty (presetNameId, "").toString() == name)
        setStateProperty (presetNameId, "Fresh Start");

    refreshPresetList (currentFolder);
    selectedPresetIndex = -1;
    presetList.setSelectedIndex (-1);
    presetChanged();
}

//==============================================================================
void PresetManagerComponentLumora::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &showFolderLabel)
        showFolder();
}

void PresetManagerComponentLumora::showFolder()
{
    const auto folder = PresetManagerLumora::getUserPresetsFolder();

    if (! folder.exists())
        folder.createDirectory();

    if (! folder.exists())
        showMessage ("Folder Not Found", "Preset folder could not be found:\n" + folder.getFullPathName());
    else if (revealFolder != nullptr && ! revealFolder (folder))
        juce::Logger::writeToLog ("Show Folder: no file manager could be started");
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
