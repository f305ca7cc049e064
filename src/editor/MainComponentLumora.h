#pragma once

#include "EmbeddedArt.h"
#include "FramePacer.h"
#include "MainPanelLayout.h"
#include "MeterBallistics.h"
#include "controls/ScaledImageCache.h"
#include "controls/FooterParameterLumora.h"
#include "controls/KnobLumora.h"
#include "controls/MovingParameterLumora.h"
#include "controls/SoftSatModeButton.h"
#include "controls/TooltipManager.h"
#include "panels/PresetWindow.h"
#include "panels/AssistantComponent.h"
#include "controls/GainReductionMeterLumora.h"
#include "controls/GainReductionVantrelLumora.h"
#include "controls/ModeSelectionComponent.h"
#include "controls/Overlays.h"
#include "controls/PopupChoosers.h"
#include "controls/TextAndIconButtons.h"
#include "processor/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

class CorvaneAudioProcessor;
class CorvaneAudioProcessorEditor;
class settingsComponent;

/** A button that draws nothing: a click area over painted art. */
class InvisibleHitAreaButton : public juce::Button
{
public:
    InvisibleHitAreaButton() : juce::Button ({}) {}
    void paintButton (juce::Graphics&, bool, bool) override {}
};

/** Fills a rounded rectangle exactly as its path would, but when its sides lie on whole pixels the
    straight middle goes as one rectangle: OpenGL receives a path as a strip per pixel row, which
    for a tall bar costs far more than the bar itself. */
void fillRoundedBar (juce::Graphics&, juce::Rectangle<float> bar, float cornerSize);

/** Whether new instances start with the alternative unit colour ("defaultUnitBaseAltOn"). */
bool readDefaultUnitBaseAltOn (CorvaneAudioProcessor&);

/** The one panel that fills the editor: it owns every control, label and hot spot, binds the
    controls to the parameters, paints the art and meters, and refreshes them every 16 ms.
    Children are declared, added and laid out in a fixed order (later ones lie on top); a child whose
    widget is not built yet is named by a comment at each place it belongs.
    The constructor adds them in named steps, one per group of what the person sees; each group
    (gain strips, limiter unit, module knobs, meters, presets bar, footer, top row, sheets) has its
    own MainComponentLumora<Group>.cpp with its step, its behaviour and its painting helpers, while
    Paint, Layout and Refresh hold the whole panel's paint(), resized() and 16 ms tick. */
class MainComponentLumora : public juce::Component,
                            private juce::Timer,
                            public juce::Button::Listener,
                            public juce::Slider::Listener,
                            public juce::ValueTree::Listener
{
public:
    MainComponentLumora (CorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&, CorvaneAudioProcessorEditor&);
    ~MainComponentLumora() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The editor applied a scale: cached art is dropped and the scale chooser follows. */
    void scaleChanged (float scale);

    /** The editor's OpenGL context was attached (true) or dropped (false). */
    void setOpenGLActive (bool active);
    bool isOpenGLActive() const noexcept                { return openGLActive; }

    /** The unit colour wanted by the project (or, without it, by the user's default). */
    bool isUnitBaseAltActive() const;

    /** Takes the unit art of a colour from the processor (decoded on first use). */
    void applyUnitImages (bool alternative);

    /** The preset name and the preset menu icon show and hide the preset window (made on first use). */
    void togglePresetWindow();
    PresetWindow* getPresetWindow() const noexcept      { return presetWindow.get(); }

    //==============================================================================
    // Drawing of 4x art: with OpenGL, pre-rescaled in software to the physical pixels it covers.
    void drawImageHighQuality (juce::Graphics&, const juce::Image&, int x, int y, int width, int height,
                               juce::Graphics::ResamplingQuality, bool clearFaintPixels);
    juce::Image getCachedScaledImage (const juce::Image& source, int targetWidth, int targetHeight,
                                      juce::Graphics::ResamplingQuality, bool clearFaintPixels);
    void invalidateImageCaches();
    const ScaledImageCache& getScaledImageCache() const noexcept { return scaledImageCache; }

    //==============================================================================
    // Refresh (message thread): one tick of the 16 ms timer, with the time it runs at.
    void refreshTick (double nowMs);
    void updateMeterBallistics (double elapsedMs);
    /** Repaints the moving areas whose picture changed; true when it asked for any. */
    bool repaintDynamicAreas();

    /** The renderer's count of delivered frames (null while none are delivered): the refresh then
        asks for a new frame only once the one asked for before has been painted. A renderer that
        rasterises on the processor gets fewer frames (FramePacer::setRasterisedOnTheCpu). */
    void setFrameCounter (const std::atomic<int>* framesDelivered, bool rasterisedOnTheCpu) noexcept
    {
        deliveredFrames = framesDelivered;
        rendererJobsAllowed->store (framesDelivered != nullptr);
        framePacer.setRasterisedOnTheCpu (framesDelivered != nullptr && rasterisedOnTheCpu);
    }

    juce::Rectangle<int> getUnitBaseBounds() const;
    MainPanelLayout::ReleaseLayout getReleaseLayout() const;
    juce::Rectangle<int> getLogoBounds() const;
    const MainPanelLayout& getLayout() const noexcept   { return layout; }
    const MeterBallistics& getMeterBallistics() const noexcept { return meterBallistics; }

    //==============================================================================
    // The two sheets over the panel.

    /** Opens the "Suggest A Start" panel when it is hidden (the engine returns to idle first). */
    void openAssistantPanel();

    /** The settings icon: shows the settings panel, or hides it when it is shown. */
    void toggleSettingsPanel();

    AssistantComponent& getAssistantPanel() noexcept    { return assistantPanel; }
    settingsComponent* getSettingsPanel() const noexcept { return settingsPanel.get(); }

    /** The loudness readout text of a value ("-" when there is none). */
    static juce::String formatLoudness (float value, float noValueAtOrBelow);

    //==============================================================================
    // The preset name with its "*" once anything changed, the author line and the A/B labels.
    void snapshotPresetParameters();
    void checkPresetModified();
    /** The name at once; the creator once the worker has read it (cleared meanwhile when the
        name is another than the one it was read for). */
    void refreshPresetLabels();
    void refreshAbLabels();

    bool isPresetModified() const noexcept              { return presetModified; }
    juce::String getPresetNameText() const              { return presetNameLabel.getText(); }
    juce::String getPresetAuthorText() const            { return presetAuthorLabel.getText(); }
    bool isAbLabelBold (bool slotA) const;

    //==============================================================================
    // What the panel's buttons, hot spots and choosers do.
    void buttonClicked (juce::Button*) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override     {}
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override     {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    /** Switches to the other A/B slot; with Ctrl held the current settings are copied there first. */
    void abSwitchClicked (juce::ModifierKeys);

    /** Opens the update link through the update check's own opener (never a shell). */
    void openUpdateDownloadUrl();

    /** Lets hover states and tooltips follow the bypass veil once it appeared or vanished. */
    void refreshHoverAfterBypassChange();

    /** The preset arrows: the next or previous file of the whole library, wrapping around. The
        library is read on the worker and the preset loaded when it has come; clicks that come
        before add up, counted from the preset in effect. */
    void selectNextPreset();
    void selectPreviousPreset();

    /** Switches the unit colour: stored with the project and as the user's default. */
    void setUnitBaseAltActive (bool alternative);

    /** The loudness reset: the meters start again and the readouts are blank for 10 ticks. */
    void resetLoudnessReadouts();

    /** Clears the held true peak (the true-peak toggle was clicked). */
    void resetHeldTruePeak();

    /** The soft-saturation type arrows (cycling A, B, C) and the A, B and C buttons. */
    void stepSoftSatType (int direction);
    void selectSoftSatType (int index);

    /** Ctrl-click on a module knob: switches its bypass parameter as one gesture; the new state. */
    bool toggleModuleBypass (const char* bypassParameterID);

    /** The 1:1 link: with the 1:1 toggle on, the other gain becomes minus this one (clipped to
        its range) as one gesture, unless the user is dragging it. */
    void linkOutputToInput();
    void linkInputToOutput();

    /** A scale entry was chosen: applied by the editor, the chooser shows the step in force. */
    void onUiScaleChosen (int index);

    /** The settings panel's drive-level switch. */
    void onHideDriveLevelChanged (bool hide);

    /** The preset browser loaded, saved or renamed a preset: the name is clean again. */
    void onPresetWindowLoad();

    /** The strip beside a gain control that its arrow can occupy (panel coordinates). */
    juce::Rectangle<int> getGainArrowStrip (bool input) const;
    float getShownTruePeak() const noexcept             { return shownTruePeak; }
    int getLoudnessBlankTicks() const noexcept          { return loudnessBlankTicks; }
    bool isDriveLevelHidden() const noexcept            { return hideDriveLevel; }

private:
    //==============================================================================
    // Shared by the groups (MainComponentLumora.cpp): reads, settings, the caption look and the
    // tooltip routing of every control and hot spot.
    float getScale() const;
    float getParameterValue (const char* parameterID) const;
    bool isGlobalBypassOn() const;

    /** Sets a parameter the way a person's click does: one change gesture, the host notified. */
    static bool setParameterAsGesture (juce::AudioProcessorValueTreeState&, const char* parameterID, float normalised);

    /** Writes a settings key and saves the file when the value changed; nothing without a store. */
    static void storeSetting (CorvaneAudioProcessor&, const char* key, bool value);

    static void styleCaption (juce::Label&, const juce::String& text, juce::Justification);
    static inline const juce::Colour captionGrey { juce::Colour (230, 230, 230) };
    static inline const juce::Colour trackColour { juce::Colour (24, 24, 24) };

    TooltipHook tooltipHook();
    void onTooltipRequest (bool show, const juce::String& tooltipId, int mode);
    void addTooltipPanelAndHotSpots();

    //==============================================================================
    // Refresh (MainComponentLumoraRefresh.cpp).
    void timerCallback() override;

    /** What the moving areas show: a refresh tick repaints only the areas whose picture differs
        from the one at their last repaint. */
    struct MovingAreasPicture
    {
        std::array<float, 4> meterFills {};
        std::array<juce::String, 3> loudnessTexts;
        int driveFill = 0;
        bool bypassed = false, driveHidden = false, unitAlt = false;
        juce::Rectangle<int> inputArrow, outputArrow;
    };
    MovingAreasPicture getMovingAreasPicture() const;

    /** Lets the OpenGL renderer take all repaint requests of this tick into one frame. */
    void letRendererTakeAllRequests();

    //==============================================================================
    // Text styles and the static art (MainComponentLumoraPaint.cpp).
    void makeTextStylesAndPanelArt();
    void drawStaticArt (juce::Graphics&);
    void paintStaticArt (juce::Graphics&);

    //==============================================================================
    // Gain strips and their 1:1 link (MainComponentLumoraGainStrips.cpp).
    void addGainStrips();
    void linkGain (const MovingParameterLumora& source, const MovingParameterLumora& target,
                   const char* targetParameterID, std::atomic<bool>& linking);
    static bool readValueAsBool (juce::Button&);
    juce::Rectangle<int> getGainArrowBounds (bool output) const;
    void paintGainArrows (juce::Graphics&, float s);

    //==============================================================================
    // Limiter unit: mode selector, gain reduction, release and the unit colour
    // (MainComponentLumoraLimiterUnit.cpp).
    void keepUnitColourWithProject();
    void addLimiterUnit();
    void settleUnitColour();
    void stepRelease (float delta);
    void applyPendingUnitColour (juce::Graphics&);
    void setUnitColourOfViews (bool alternative);

    //==============================================================================
    // Module knobs and the soft-saturation type (MainComponentLumoraModules.cpp).
    void addModuleKnobs();
    void addSoftSatTypeSelector();
    void setUpKnobCaptionsAndBypass();
    std::array<KnobLumora*, 4> getKnobs() noexcept { return { &balanceKnob, &softSatKnob, &weightKnob, &widthKnob }; }
    void toggleKnobBypass (const char* parameterID, KnobLumora&);
    void setSoftSatTypeButtonsForcedOff (bool forcedOff);
    void updateSoftSatTypeButtons();

    /** A module bypass on its knob (and the soft-saturation type buttons); other IDs do nothing. */
    void showModuleBypassLook (juce::StringRef bypassParameterID, bool bypassed);
    static constexpr const char* moduleBypassIDs[] { ParameterIDs::balanceBypassed, ParameterIDs::softSatBypassed,
                                                     ParameterIDs::weightBypassed, ParameterIDs::widthBypassed };

    /** The soft-saturation type button under a point of their hot spot, or null. */
    juce::Component* findSoftSatTypeButtonAt (juce::Point<int> pointInHotSpot);

    //==============================================================================
    // Meters and loudness (MainComponentLumoraMeters.cpp).
    void addLoudnessReset();
    void paintLoudness (juce::Graphics&, float s);
    void drawLoudnessValue (juce::Graphics&, const juce::String& text, juce::Rectangle<int>, float s);
    void paintDriveLevel (juce::Graphics&, float s);
    void paintLevelMeters (juce::Graphics&, float s);
    std::array<juce::Rectangle<float>, 4> getMeterTracks() const;

    /** The loudness values on display, with the latest real measurements taken in. */
    struct LoudnessReadout { float shortTerm, integrated, truePeak; };
    LoudnessReadout readLoudness() const;
    std::array<juce::String, 3> getLoudnessTexts (const LoudnessReadout&) const;
    int getDriveFillWidth (float s, bool bypassed) const;
    static float getMeterFillHeight (float levelDb, float barHeight);

    //==============================================================================
    // Presets bar (MainComponentLumoraPresets.cpp).
    void addPresetsBar();
    void stepPreset (int direction);
    std::unique_ptr<PresetWindow> makePresetWindow (CorvaneAudioProcessor&, const float& uiScale, const float& physicalScale);
    void markPresetModified();

    //==============================================================================
    // Footer and the maker's mark (MainComponentLumoraFooter.cpp).
    void addFooterControls();

    /** The chooser shows the parameter's current choice, limited to 0..lastIndex. */
    void showParameterChoice (PopupChooser&, const char* parameterID, int lastIndex);
    void addMakersMark();
    void showVersionPopup();

    //==============================================================================
    // Top row: Suggest A Start, A/B, UI scale, update status, the icons and the bypass veil
    // (MainComponentLumoraTopRow.cpp).
    void addSuggestAStartAndAbSwitch();
    void addUiScaleChooser();
    void addTopIconRow();
    void setTooltipsEnabled (bool on);
    void showBypassVeil (bool on);
    void addBypassVeil();

    /** Shows the bypass veil, taking clicks, exactly while the global bypass button is on. */
    void showBypassOverlay (bool shouldShow);
    void onBypassOverlayClicked();
    void addUpdateStatusAndScaleCaption();

    //==============================================================================
    // The sheets over the panel (MainComponentLumoraSheets.cpp).
    void addAssistantSheet();
    void createSettingsPanel();

    /** The settings and "Suggest A Start" sheets, when open, go back in front of everything else. */
    void keepOpenSheetsInFront (bool takeFocus);

    CorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    CorvaneAudioProcessorEditor& editor;

    //==============================================================================
    // Members in construction order (destroyed in reverse).
    CustomSizeComboBox uiScaleChooser;
    juce::Label suggestAStartCaption;
    AssistantComponent assistantPanel { processor };
    MovingParameterLumora inputControl { "Input", 0.0, 18.0, 0.0, 18.0, true };
    MovingParameterLumora outputControl { "Output", -18.0, 0.0, -18.0, 0.0, false };
    ModeSelectionComponent modeSelector { state };
    GainReductionVantrelLumora gainReductionDisplay { processor };
    GainReductionMeterLumora gainReductionLights { processor };
    FooterParameterLumora releaseControl;
    SoftSatModeButton releaseDownButton { "<" }, releaseUpButton { ">" };
    KnobLumora balanceKnob, softSatKnob, weightKnob, widthKnob;
    SoftSatModeButton softSatTypeDownButton { "<" }, softSatTypeAButton { "A" }, softSatTypeBButton { "B" },
                      softSatTypeCButton { "C" }, softSatTypeUpButton { ">" };
    juce::ComboBox softSatModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> softSatModeAttachment;
    FooterParameterLumora stereoLinkControl;
    CustomOSComboBox oversamplingChooser;
    CustomDitherComboBox ditherChooser;
    ToggleButton matchGainToggle, truePeakAwareToggle;
    OneToOneToggleButton oneToOneToggle;

    // The eleven attachments of the gain controls, footer controls, toggles and knobs (each goes before
    // the control it binds).
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<SliderAttachment> inputAttachment, outputAttachment, stereoLinkAttachment, releaseAttachment;
    std::unique_ptr<ButtonAttachment> matchGainAttachment, truePeakAwareAttachment, oneToOneAttachment;
    std::unique_ptr<SliderAttachment> balanceAttachment, softSatAttachment, weightAttachment, widthAttachment;

    /** The panel's text styles, made once from the embedded typefaces. */
    struct TextStyles
    {
        juce::Typeface::Ptr captionFace, panelFace, digitFace, presetFace, regularFace, authorFace;
    };
    TextStyles textStyles;

    FramePacer framePacer;
    const std::atomic<int>* deliveredFrames = nullptr;
    std::shared_ptr<std::atomic<bool>> rendererJobsAllowed = std::make_shared<std::atomic<bool>> (false);  // off before a detach
    bool dynamicRepaintDue = false;
    MeterBallistics meterBallistics;
    bool matchGainWasOn = false;
    int loudnessBlankTicks = 0;

    juce::Label presetsCaption, presetNameLabel, presetAuthorLabel;
    PresetNavButton presetPreviousButton { "<" }, presetNextButton { ">" };
    InvisibleHitAreaButton presetNameButton;
    std::unique_ptr<PresetWindow> presetWindow;   // made on first use
    PresetFileWorker presetFiles;                  // the presets bar's file work
    enum PresetLane { presetCreatorLane, presetStepLane };
    juce::String creatorShownFor;                  // the preset name whose creator the label shows
    int pendingPresetSteps = 0;                    // arrow clicks not yet answered

    bool presetModified = false;
    std::atomic<bool> isBeingDestroyed { false };
    bool unitBaseAltActive = false;
    bool openGLActive = false;
    // The 4x art is drawn only through its rescaled copies: its decoded pixels can go until the
    // next rescale (a new scale, a new editor) decodes them again.
    ScaledImageCache scaledImageCache { ScaledImageCache::maxEntries, EmbeddedArt::releasePixels };

    /** The art that changes only with the scale, the unit colour or the renderer, composed at the
        painted target's pixel size; dropped whenever one of those changes. */
    juce::Image staticArt;

    /** The art only the panel's painting uses (handles sharing the processor's pixels). */
    struct PanelImages
    {
        juce::Image background, unitBase, unitBaseAlt, limiterTextBox, releaseTextBox, releaseLeftArrow,
                    releaseRightArrow, modeTextBox, gainReductionGuides, gainReductionGuidesAlt, logoEngaged,
                    logoDisengaged, logoEngagedAlt, logoDisengagedAlt, submarkButton, inputArrow,
                    outputArrow, suggestAStartIcon;
    };
    PanelImages panelImages;

    SettingsIconButton settingsButton;
    std::unique_ptr<settingsComponent> settingsPanel;
    TooltipsToggleButton tooltipsToggle;
    UnitColorSwitchIconButton presetMenuButton;
    BypassIconButton bypassButton;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    BypassOverlayComponent bypassOverlay;
    InvisibleHitAreaButton versionButton;
    SubmarkPopUpOverlayComponent submarkPopup;
    juce::Label updateStatusLabel, abLabelA, abLabelSeparator, abLabelB, uiScaleCaption;
    ToggleButton loudnessResetButton;
    TooltipManager tooltipPanel;
    std::array<TooltipOverlayComponent, MainPanelLayout::numHotSpots> hotSpots;

    juce::Array<float> snapshotValues;
    std::vector<juce::RangedAudioParameter*> watchedParameters;   // null where an ID names no parameter
    int lastMinuteParity = -1;
    bool hideDriveLevel = false;

    // Set while the 1:1 link writes the other gain, so the change it causes does not link back.
    std::atomic<bool> linkingFromInput { false }, linkingFromOutput { false };

    //==============================================================================
    MainPanelLayout layout;
    float shownShortTerm = -300.0f, shownIntegrated = -300.0f, shownTruePeak = -100.0f;
    int unitSwitchDeferrals = 0;
    std::optional<MovingAreasPicture> repaintedMovingAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponentLumora)
};
