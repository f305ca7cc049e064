#pragma once

#include "FramePacer.h"
#include "MainPanelLayout.h"
#include "MeterBallistics.h"
#include "ScaledImageCache.h"
#include "panels/AssistantComponent.h"
#include "controls/GainReductionMeterLumora.h"
#include "controls/GainReductionVantrelLumora.h"
#include "controls/ModeSelectionComponent.h"
#include "controls/Overlays.h"
#include "controls/PopupChoosers.h"
#include "controls/TextAndIconButtons.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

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

/** Whether new instances start with the alternative unit colour ("defaultUnitBaseAltOn"). */
bool readDefaultUnitBaseAltOn (CorvaneAudioProcessor&);

/** The one panel that fills the editor: it owns every control, label and hot spot, binds the
    controls to the parameters, paints the art and meters, and refreshes them every 16 ms.
    Children are declared, added and laid out in a fixed order (later ones lie on top); a child whose
    widget is not built yet is named by a comment at each place it belongs. */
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
    void repaintDynamicAreas();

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
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override     {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    void timerCallback() override;
    void createSettingsPanel();
    float getScale() const;
    float getParameterValue (const char* parameterID) const;
    bool isGlobalBypassOn() const;
    void applyPendingUnitColour (juce::Graphics&);
    void paintLoudness (juce::Graphics&, float s);
    void paintDriveLevel (juce::Graphics&, float s);
    void paintLevelMeters (juce::Graphics&, float s);
    void paintGainArrows (juce::Graphics&, float s);
    void drawLoudnessValue (juce::Graphics&, const juce::String& text, juce::Rectangle<int>, float s);

    /** Shows the bypass veil, taking clicks, exactly while the global bypass button is on. */
    void showBypassOverlay (bool shouldShow);
    void onBypassOverlayClicked();

    /** The chooser shows the parameter's current choice, limited to 0..lastIndex. */
    void showParameterChoice (PopupChooser&, const char* parameterID, int lastIndex);
    void setUnitColourOfViews (bool alternative);

    CorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    CorvaneAudioProcessorEditor& editor;

    //==============================================================================
    // Members in construction order (destroyed in reverse).
    CustomSizeComboBox uiScaleChooser;
    juce::Label suggestAStartCaption;
    AssistantComponent assistantPanel { processor };
    // inputControl, outputControl (MovingParameterLumora)
    ModeSelectionComponent modeSelector { state };
    GainReductionVantrelLumora gainReductionDisplay { processor };
    GainReductionMeterLumora gainReductionLights { processor };
    // releaseControl (FooterParameterLumora); releaseDownButton, releaseUpButton (SoftSatModeButton)
    // balanceKnob, softSatKnob, weightKnob, widthKnob (KnobLumora)
    // softSatTypeDownButton, softSatTypeAButton, softSatTypeBButton, softSatTypeCButton, softSatTypeUpButton (SoftSatModeButton)
    juce::ComboBox softSatModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> softSatModeAttachment;
    // stereoLinkControl (FooterParameterLumora)
    CustomOSComboBox oversamplingChooser;
    CustomDitherComboBox ditherChooser;
    ToggleButton matchGainToggle, truePeakAwareToggle;
    OneToOneToggleButton oneToOneToggle;

    // The eleven attachments of the gain controls, footer controls, toggles and knobs.
    // inputControl, outputControl, stereoLinkControl, releaseControl (SliderAttachment)
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<ButtonAttachment> matchGainAttachment, truePeakAwareAttachment, oneToOneAttachment;
    // balanceKnob, softSatKnob, weightKnob, widthKnob (SliderAttachment)

    /** The panel's text styles, made once from the embedded typefaces. */
    struct TextStyles
    {
        juce::Typeface::Ptr captionFace, panelFace, digitFace, presetFace, regularFace, authorFace;
    };
    TextStyles textStyles;

    FramePacer framePacer;
    MeterBallistics meterBallistics;
    bool matchGainWasOn = false;
    int loudnessBlankTicks = 0;
    double lastTickNowMs = 0.0;

    juce::Label presetsCaption, presetNameLabel, presetAuthorLabel;
    PresetNavButton presetPreviousButton { "<" }, presetNextButton { ">" };
    InvisibleHitAreaButton presetNameButton;
    // presetWindow (std::unique_ptr<PresetWindow>)

    bool presetModified = false;
    std::atomic<bool> isBeingDestroyed { false };
    bool unitBaseAltActive = false;
    bool openGLActive = false;
    ScaledImageCache scaledImageCache;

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
    // tooltipPanel (TooltipManager)
    std::array<TooltipOverlayComponent, MainPanelLayout::numHotSpots> hotSpots;

    juce::Array<float> snapshotValues;
    bool hideDriveLevel = false;

    //==============================================================================
    MainPanelLayout layout;
    float shownShortTerm = -300.0f, shownIntegrated = -300.0f, shownTruePeak = -100.0f;
    int unitSwitchDeferrals = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponentLumora)
};
