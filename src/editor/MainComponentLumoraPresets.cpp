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

    std::optional<juce::String> creatorIn (const juce::File& file, const PresetManagerLumora::ShouldStop& shouldStop)
    {
        return readPresetAuthor (OpenedFolder (file.getParentDirectory()), file.getFileName(), shouldStop);
    }

    /** The creator of the preset of that name: the file at the path when it bears the name, else
        the first of the name in the library. */
    juce::String creatorOfPreset (const juce::String& name, const juce::String& path, const PresetManagerLumora::ShouldStop& shouldStop)
    {
        // The project names the file: only an absolute path is used, and it is read only by the
        // preset reader (a regular file of limited size, no DOCTYPE).
        if (juce::File::isAbsolutePath (path) && juce::File (path).getFileNameWithoutExtension() == name)
            if (const auto author = creatorIn (juce::File (path), shouldStop))
                return *author;

        for (const auto& file : PresetManagerLumora::listLibrary (shouldStop).allPresets())
            if (file.getFileNameWithoutExtension() == name)
                return creatorIn (file, shouldStop).value_or (juce::String());

        return {};
    }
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

    const auto showCreator = [this, name] (const juce::String& author)
    {
        creatorShownFor = name;
        presetAuthorLabel.setText (author.isNotEmpty() ? "By " + author : juce::String(), juce::dontSendNotification);
    };

    if (name.isEmpty() || name == freshStart)
    {
        presetFiles.cancel (presetCreatorLane);
        return showCreator ({});
    }

    // A creator never stands beside another preset's name, not even while the new one is read.
    if (name != creatorShownFor)
        showCreator ({});

    const auto path = state.state.getProperty (presetFullPathProperty).toString();

    presetFiles.postLatest (presetCreatorLane, { [name, path, showCreator] (const PresetFileWorker::Task& task)
    {
        const auto author = creatorOfPreset (name, path, task.stopCheck());
        task.handOver ([author, showCreator] { showCreator (author); });
    } });
}

//==============================================================================
void MainComponentLumora::selectNextPreset()       { stepPreset (1); }
void MainComponentLumora::selectPreviousPreset()   { stepPreset (-1); }

void MainComponentLumora::stepPreset (int direction)
{
    // A press in the preset window holds the preset and the knobs until its question has closed.
    if (auto* browser = presetWindow != nullptr ? presetWindow->getBrowser() : nullptr; browser != nullptr && browser->pressHolds())
        return;

    const auto steps = (pendingPresetSteps += direction);

    if (steps == 0)
        return presetFiles.cancel (presetStepLane);

    const auto path = state.state.getProperty (presetFullPathProperty).toString();
    const auto name = state.state.getProperty (presetNameProperty, freshStart).toString();
    const auto type = state.state.getType();

    // In turn with the preset window's buttons, as a click on its rows is.
    presetFiles.postInOrder (presetStepLane, [this, steps, path, name, type] (const PresetFileWorker::Task& task)
    {
        const auto shouldStop = task.stopCheck();
        const auto files = PresetManagerLumora::listLibrary (shouldStop).allPresets();
        const auto count = files.size();
        const auto current = PresetManagerLumora::indexOfPreset (files, path, name);
        const auto way = steps > 0 ? 1 : -1;

        // From a preset outside the list, forward starts at the first file and back at the last.
        auto target = current < 0 ? (steps > 0 ? steps - 1 : count + steps) : current + steps;

        // An unreadable file is passed over: the arrows go on to the next preset that loads, and the
        // name shown stays that of the preset in effect. With none readable nothing changes.
        for (int tried = 0; tried < count && ! task.shouldStop(); ++tried, target += way)
        {
            const auto& file = files.getReference ((target % count + count) % count);
            auto read = std::make_shared<PresetManagerLumora::PresetFile> (PresetManagerLumora::readPresetFile (file, type, shouldStop));

            if (read->preset != nullptr)
            {
                task.handOver ([this, file, read]
                {
                    pendingPresetSteps = 0;

                    if (! PresetManagerLumora::loadPresetAndResetLoudness (state, *read, file, processor))
                        return;

                    state.state.setProperty (presetNameProperty, file.getFileNameWithoutExtension(), nullptr);

                    // An unchanged name notifies nobody, so the mark is cleared here as well.
                    onPresetWindowLoad();

                    if (presetWindow != nullptr && presetWindow->isVisible())
                        if (auto* browser = presetWindow->getBrowser())
                            browser->syncPresetSelection();
                });
                return;
            }
        }

        task.handOver ([this] { pendingPresetSteps = 0; });
    });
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
