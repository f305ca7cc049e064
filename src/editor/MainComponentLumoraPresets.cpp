#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "controls/ScaledImages.h"
#include "controls/UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"
#include "services/PresetManagerLumora.h"

namespace
{
    const juce::Identifier presetNameProperty ("presetName");
    const juce::Identifier presetFullPathProperty ("presetFullPath");
    const juce::String freshStart ("Fresh Start");
}

juce::Array<juce::File> listAllPresetFiles()
{
    juce::Array<juce::File> all;

    for (const auto& folder : PresetManagerLumora::getPresetFolders())
    {
        auto files = PresetManagerLumora::findPresetFiles (folder);
        PresetManagerLumora::sortPresetFiles (files, folder);
        all.addArray (files);
    }

    return all;
}

void MainComponentLumora::addPresetsBar()
{
    for (auto* label : { &presetsCaption, &presetNameLabel, &presetAuthorLabel })
    {
        styleCaption (*label, {}, juce::Justification::centredTop);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setInterceptsMouseClicks (false, false);
        label->setFont (label == &presetAuthorLabel ? UiFonts::makeFont (textStyles.authorFace, 11.54f)
                                                    : UiFonts::makeFont (textStyles.presetFace, 13.0f));
        addAndMakeVisible (*label);
    }

    presetsCaption.setText ("Presets", juce::dontSendNotification);
    presetNameLabel.setText ("Fresh Start", juce::dontSendNotification);

    presetNameButton.addListener (this);
    addAndMakeVisible (presetNameButton);

    for (auto* arrow : { &presetPreviousButton, &presetNextButton })
    {
        arrow->setInterceptsMouseClicks (true, false);
        arrow->addListener (this);
        addAndMakeVisible (*arrow);
    }

    refreshPresetLabels();
}

//==============================================================================
void MainComponentLumora::snapshotPresetParameters()
{
    const auto& ids = ParameterIDs::watchedForModification();

    if (watchedParameters.size() != (size_t) ids.size())
    {
        watchedParameters.clear();

        for (const auto& id : ids)
            watchedParameters.push_back (state.getParameter (id));
    }

    // clearQuick keeps the storage, so the per-tick snapshot allocates nothing.
    snapshotValues.clearQuick();

    for (auto* parameter : watchedParameters)
        snapshotValues.add (parameter != nullptr ? parameter->getValue() : 0.0f);
}

void MainComponentLumora::checkPresetModified()
{
    if (snapshotValues.size() != (int) watchedParameters.size() || watchedParameters.empty())
        return snapshotPresetParameters();

    // Compared with the previous tick, so any change marks the preset within one tick, and moving
    // the value back leaves the mark: only loading or naming a preset clears it.
    for (size_t i = 0; i < watchedParameters.size(); ++i)
    {
        const auto current = watchedParameters[i] != nullptr ? watchedParameters[i]->getValue() : 0.0f;

        if (std::abs (current - snapshotValues.getUnchecked ((int) i)) > 1.0e-6f)
        {
            markPresetModified();
            break;
        }
    }

    snapshotPresetParameters();
}

void MainComponentLumora::markPresetModified()
{
    // The labels change only when the mark appears; an author search per change would be wasted.
    if (! presetModified)
    {
        presetModified = true;
        refreshPresetLabels();
    }
}

void MainComponentLumora::refreshPresetLabels()
{
    const auto name = state.state.getProperty (presetNameProperty, freshStart).toString();
    presetNameLabel.setText (name.isNotEmpty() && presetModified ? name + "*" : name, juce::dontSendNotification);

    juce::String author;

    if (name.isNotEmpty() && name != freshStart)
    {
        const auto path = state.state.getProperty (presetFullPathProperty).toString();

        // The project names the file: only an absolute path is used, and it is read only by the
        // preset reader (a regular file of limited size, no DOCTYPE).
        if (juce::File::isAbsolutePath (path)
            && juce::File (path).existsAsFile()
            && juce::File (path).getFileNameWithoutExtension() == name)
        {
            author = readPresetAuthor (juce::File (path));
        }
        else
        {
            for (const auto& file : listAllPresetFiles())
            {
                if (file.getFileNameWithoutExtension() == name)
                {
                    author = readPresetAuthor (file);
                    break;
                }
            }
        }
    }

    presetAuthorLabel.setText (author.isNotEmpty() ? "By " + author : juce::String(), juce::dontSendNotification);
}

int MainComponentLumora::findCurrentPresetIndex (const juce::Array<juce::File>& files) const
{
    const auto path = state.state.getProperty (presetFullPathProperty).toString();

    if (path.isNotEmpty())
        for (int i = 0; i < files.size(); ++i)
            if (files.getReference (i).getFullPathName() == path)
                return i;

    const auto name = state.state.getProperty (presetNameProperty, freshStart).toString();

    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFileNameWithoutExtension() == name)
            return i;

    return -1;
}

//==============================================================================
void MainComponentLumora::selectNextPreset()       { stepPreset (1); }
void MainComponentLumora::selectPreviousPreset()   { stepPreset (-1); }

void MainComponentLumora::stepPreset (int direction)
{
    const auto files = listAllPresetFiles();
    const auto count = files.size();
    const auto current = findCurrentPresetIndex (files);

    // From a preset outside the list, forward starts at the first file and back at the last.
    auto target = current < 0 ? (direction > 0 ? 0 : count - 1) : current + direction;

    // An unreadable file is passed over: the arrows go on to the next preset that loads, and the
    // name shown stays that of the preset in effect. With none readable nothing changes.
    const juce::File* loaded = nullptr;

    for (int tried = 0; tried < count && loaded == nullptr; ++tried, target += direction)
    {
        const auto& file = files.getReference ((target % count + count) % count);

        if (PresetManagerLumora::loadPresetAndResetLoudness (state, file, processor))
            loaded = &file;
    }

    if (loaded == nullptr)
        return;

    state.state.setProperty (presetNameProperty, loaded->getFileNameWithoutExtension(), nullptr);

    // An unchanged name notifies nobody, so the mark is cleared here as well.
    onPresetWindowLoad();

    if (presetWindow != nullptr && presetWindow->isVisible())
        if (auto* browser = presetWindow->getBrowser())
            browser->syncPresetSelection();
}

void MainComponentLumora::onPresetWindowLoad()
{
    presetModified = false;
    snapshotPresetParameters();
    refreshPresetLabels();
}

void MainComponentLumora::togglePresetWindow()
{
    if (presetWindow != nullptr && presetWindow->isVisible())
        return presetWindow->setVisible (false);

    if (presetWindow != nullptr)
    {
        presetWindow->setVisible (true);
    }
    else
    {
        presetWindow = makePresetWindow (processor, editor.uiScale, getPhysicalPixelScale (editor));

        // The window is the panel's, so the browser never calls back into a panel that is gone.
        if (auto* browser = presetWindow->getBrowser())
            browser->onPresetChanged = [this] { onPresetWindowLoad(); };
    }

    presetWindow->toFront (true);

    if (auto* browser = presetWindow->getBrowser())
    {
        browser->refreshPresetSubfolders();
        browser->syncPresetSelection();
    }
}

std::unique_ptr<PresetWindow> MainComponentLumora::makePresetWindow (CorvaneAudioProcessor& p, const float& uiScale,
                                                                     const float& physicalScale)
{
    return std::make_unique<PresetWindow> (p, uiScale, physicalScale, this);
}

//==============================================================================
void MainComponentLumora::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (isBeingDestroyed.load() || tree != state.state)
        return;

    if (property == presetNameProperty)
        return onPresetWindowLoad();

    const auto* parameter = state.getParameter (property.toString());

    if (parameter == nullptr)
        return;

    showModuleBypassLook (property.toString(), parameter->getValue() > 0.5f);
}

void MainComponentLumora::valueTreeRedirected (juce::ValueTree& tree)
{
    // The host restored a whole state (a project reload, an undo, its own preset browser): the restored
    // preset is unmodified, with its own name and author. The parameters take their restored values
    // just after this call, so the next tick takes them as the new reference.
    if (isBeingDestroyed.load() || tree != state.state)
        return;

    presetModified = false;
    snapshotValues.clearQuick();
    refreshPresetLabels();
}
