/*
 * The "Suggest A Start" panel lays out three rows of toggle buttons (aggressivity, loudness,
 * tonality). In each row exactly one button is lit, and its index is stored in that row's choice
 * int. The connect button passes the three choices to processor.assistant.startMeasure. A 500 ms
 * timer copies the engine's status into the status label, adds animated dots, and hides the panel
 * once the status reads as committed. Every position and font size is a design value multiplied by
 * scale, measured from a margin that centres an 830-unit-wide layout. prepareToShow resets the
 * engine and the tick counters before each showing, and the destructor resets the engine to idle.
 */
#include "AssistantComponent.h"
#include "SheetLayout.h"
#include "controls/UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    const juce::Colour dimGrey (144, 144, 144);
    const juce::Colour choiceBlue (24, 99, 233);
    constexpr float kerning = -0.005f;
    constexpr int pollIntervalMs = 500;

    // Rounds to the nearest pixel; used for every scaled coordinate.
    int r (float v)     { return juce::roundToInt (v); }
}

//==============================================================================
AssistantComponent::CustomConnectButton::CustomConnectButton()
{
    font = UiFonts::makeFont ("InterTightLight_ttf", 20.0f, kerning);
    // Clicking does not toggle it, so it behaves as a plain push button.
    setClickingTogglesState (false);
}

void AssistantComponent::CustomConnectButton::setScale (float newScale)
{
    // An unchanged scale keeps the current font and skips the repaint.
    if (newScale == scale)
        return;

    scale = newScale;
    font = UiFonts::makeFont ("InterTightLight_ttf", 20.0f * scale, kerning);
    repaint();
}

void AssistantComponent::CustomConnectButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    g.setFont (font);
    // Grey while pressed, light grey under the mouse, white otherwise.
    g.setColour (isDown ? dimGrey : (isHighlighted ? juce::Colour (220, 220, 220) : juce::Colours::white));
    g.drawText (getButtonText(), getLocalBounds(), justification, true);
}

//==============================================================================
AssistantComponent::AssistantComponent (CorvaneAudioProcessor& p)
    : processor (p),
      lightTypeface (UiFonts::makeTypeface ("InterTightLight_ttf")),
      semiBoldTypeface (UiFonts::makeTypeface ("InterTightSemiBold_ttf"))
{
    statusLabel.setText (AssistantLumora::noticeText, juce::dontSendNotification);
    headlineLabel.setText ("Suggest A Start", juce::dontSendNotification);
    aggressivityLabel.setText ("How aggressive should it sound?", juce::dontSendNotification);
    loudnessLabel.setText ("How loud do you want it?", juce::dontSendNotification);
    tonalLabel.setText ("Which tonality do you prefer?", juce::dontSendNotification);

    headlineLabel.setColour (juce::Label::textColourId, dimGrey);
    statusLabel.setColour (juce::Label::textColourId, dimGrey);

    for (auto* label : { &headlineLabel, &statusLabel, &aggressivityLabel, &loudnessLabel, &tonalLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);

        // The headline and status keep the dim grey set above; the questions are white.
        if (label != &headlineLabel && label != &statusLabel)
            label->setColour (juce::Label::textColourId, juce::Colours::white);
    }

    addAndMakeVisible (headlineLabel);
    addAndMakeVisible (connectButton);
    addAndMakeVisible (statusLabel);
    connectButton.setButtonText ("Connect To Server");
    connectButton.addListener (this);

    addAndMakeVisible (aggressivityLabel);
    addAndMakeVisible (loudnessLabel);
    addAndMakeVisible (tonalLabel);

    const std::pair<ToggleButton*, const char*> texts[] = {
        { &smoothButton, "Smooth" }, { &mediumButton, "Medium" }, { &boldButton, "Bold" }, { &aggressiveButton, "Aggressive" },
        { &naturalButton, "Natural" }, { &normalButton, "Normal" }, { &loudButton, "Loud" }, { &extremeButton, "Extreme" },
        { &controlledButton, "Controlled" }, { &livelyButton, "Lively" },
    };

    for (auto [button, text] : texts)
    {
        button->setButtonText (text);
        button->onColour = choiceBlue;
        button->offColour = juce::Colours::white;
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    // Each choice int is used directly as a button index, so it must already be in range: 0 to 3
    // for the four-button rows and 0 to 1 for tonality.
    for (auto& group : groups())
        group.buttons[(size_t) *group.choice]->setToggleState (true, juce::dontSendNotification);

    // Runs after the buttons are set up, because updateFonts reaches every button through
    // groups().
    updateFonts();

    exitButton.setSymbol (PaddedImageButton::getExitSymbol());
    exitButton.addListener (this);
    addAndMakeVisible (exitButton);

    // The status label stays empty of engine text until the first tick, 500 ms from now.
    startTimer (pollIntervalMs);
}

AssistantComponent::~AssistantComponent()
{
    // The timer stops first, so no tick can read the engine while it is being reset.
    stopTimer();
    processor.assistant.resetToIdle();
}

// Button order in each group matches the values of its choice. For example, aggressivityChoice 0
// is Smooth and 3 is Aggressive.
std::array<AssistantComponent::ChoiceGroup, 3> AssistantComponent::groups()
{
    return { { { { &smoothButton, &mediumButton, &boldButton, &aggressiveButton }, &aggressivityChoice },
               { { &naturalButton, &normalButton, &loudButton, &extremeButton }, &loudnessChoice },
               { { &controlledButton, &livelyButton }, &tonalChoice } } };
}

//==============================================================================
void AssistantComponent::prepareToShow()
{
    // Clearing the counters restarts the dot animation and the delay before the panel may hide
    // itself.
    progressDots.clear();
    justOpened = true;
    tickCount = 0;
    processor.assistant.resetToIdle();
    repaint();
}

void AssistantComponent::buttonClicked (juce::Button* button)
{
    if (button == &exitButton)
    {
        processor.assistant.resetToIdle();
        setVisible (false);
        return;
    }

    if (button == &connectButton)
    {
        // The engine receives the choices as tonality, loudness, aggressivity, which is not the
        // order of the rows on screen.
        processor.assistant.startMeasure (tonalChoice, loudnessChoice, aggressivityChoice);
        return;
    }

    // Each choice button belongs to exactly one group, so at most one selectChoice runs.
    for (auto& group : groups())
        for (size_t index = 0; index < group.buttons.size(); ++index)
            if (group.buttons[index] == button)
                selectChoice (group, (int) index);
}

// Any other button in the group is switched off, so the row always has exactly one button lit.
void AssistantComponent::selectChoice (const ChoiceGroup& group, int index)
{
    // The click has already flipped the button: a click on the selected choice keeps it selected.
    for (size_t i = 0; i < group.buttons.size(); ++i)
        group.buttons[i]->setToggleState ((int) i == index, juce::dontSendNotification);

    *group.choice = index;
}

void AssistantComponent::timerCallback()
{
    // The dots go "", ".", "..", "...", then back to "", a full cycle every two seconds at the 500
    // ms interval.
    progressDots = progressDots.length() < 3 ? progressDots + "." : juce::String();

    auto& engine = processor.assistant;
    // The engine's flags are read once, so every test below in this tick uses the same snapshot.
    const bool measuring = engine.measuring, signalDetected = engine.signalDetected,
               measurementComplete = engine.measurementComplete, busy = engine.isBusy;
    const auto status = engine.getStatusText();

    // While a signal is being measured, the label shows the level-setting text in place of the
    // engine's status.
    if (measuring && signalDetected && ! measurementComplete)
        statusLabel.setText (juce::String (AssistantLumora::settingLevelText) + progressDots, juce::dontSendNotification);
    else
        statusLabel.setText (busy ? status + progressDots : status, juce::dontSendNotification);

    ++tickCount;

    // The status is trimmed and lower-cased before being compared. tickCount >= 4 means at least
    // four ticks, about two seconds, since prepareToShow reset it, so a status left committed from
    // before the panel opened cannot hide it right away.
    if (status.trim().toLowerCase() == AssistantLumora::committedText && measuring && signalDetected
        && measurementComplete && ! justOpened && tickCount >= 4)
        setVisible (false);

    // justOpened is cleared only after this tick's hide check has used it.
    if (justOpened && tickCount >= 2)
        justOpened = false;
}

//==============================================================================
void AssistantComponent::setScale (float newScale)
{
    if (newScale == scale)
        return;

    // Fonts are rebuilt before resized, so the layout uses the new scale throughout.
    scale = newScale;
    updateFonts();
    resized();
    repaint();
}

void AssistantComponent::updateFonts()
{
    const auto s = scale;
    headlineLabel.setFont (UiFonts::makeFont (semiBoldTypeface, 20.0f * s, kerning));
    statusLabel.setFont (UiFonts::makeFont (lightTypeface, 13.0f * s));

    for (auto* label : { &aggressivityLabel, &loudnessLabel, &tonalLabel })
        label->setFont (UiFonts::makeFont (semiBoldTypeface, 20.0f * s, kerning));

    for (auto& group : groups())
    {
        // Each choice button's font is assigned after its setScale call, so the light face at 20
        // scaled points is the one kept.
        for (auto* button : group.buttons)
        {
            button->setScale (s);
            button->font = UiFonts::makeFont (lightTypeface, 20.0f * s, kerning);
        }
    }

    connectButton.setScale (s);
}

void AssistantComponent::resized()
{
    const auto s = scale;
    const auto width = getWidth();
    // e is the left margin that centres the 830-unit design width. For example, a width of 1000 at
    // scale 1 gives e = 85, and at scale 1.5 it gives -122.5, which rounds to -122 (the layout
    // overflows on both sides).
    const auto e = r (((float) width - 830.0f * s) * 0.5f);
    const auto rowHeight = r (28.0f * s);

    // The headline is centred directly on the component width, not from e. Its y is the sum of two
    // design offsets, 36 and 53.75, scaled.
    headlineLabel.setBounds ((width - r (215.0f * s)) / 2, r (36.0f * s + 53.75f * s), r (215.0f * s), rowHeight);
    headlineLabel.setTransform (juce::AffineTransform::translation (0.5f * s, 0.0f));

    const auto questionX = e + r (247.0f * s), questionWidth = r (336.0f * s);
    aggressivityLabel.setBounds (questionX, r (108.0f * s + 70.0f * s), questionWidth, rowHeight);
    loudnessLabel.setBounds (questionX, r (213.0f * s + 75.25f * s), questionWidth, rowHeight);
    tonalLabel.setBounds (questionX, r (314.0f * s + 84.5f * s), questionWidth, rowHeight);

    struct Place { ToggleButton* button; float x, width; };

    const auto placeRow = [&] (std::initializer_list<Place> places, float y, juce::AffineTransform transform)
    {
        for (auto& place : places)
        {
            place.button->setBounds (e + r (place.x * s), r (y), r (place.width * s), rowHeight);
            place.button->setTransform (transform);
        }
    };

    // Each button's x and width are design units from the margin e. The rows' y values are sums of
    // two design offsets, scaled.
    placeRow ({ { &smoothButton, 247.0f, 83.0f }, { &mediumButton, 334.0f, 82.0f },
                { &boldButton, 420.0f, 50.0f }, { &aggressiveButton, 474.0f, 108.0f } },
              137.0f * s + 76.25f * s, {});
    // This row is shifted a quarter of a design unit to the left; paint draws its separators under
    // the same shift so they stay lined up.
    placeRow ({ { &naturalButton, 263.0f, 78.0f }, { &normalButton, 344.0f, 75.0f },
                { &loudButton, 423.0f, 56.0f }, { &extremeButton, 483.0f, 83.0f } },
              243.0f * s + 81.0f * s, juce::AffineTransform::translation (-0.25f * s, 0.0f));
    placeRow ({ { &controlledButton, 331.0f, 103.0f }, { &livelyButton, 438.0f, 61.0f } },
              346.0f * s + 84.5f * s, {});

    // The extra pixel moves the connect button down by one after rounding.
    connectButton.setBounds (e + r (287.0f * s), r (3.0f * s + (422.0f * s + 105.0f * s)) + 1, r (256.0f * s), r (30.0f * s));
    statusLabel.setBounds (e + r (207.0f * s), r (452.0f * s + 112.0f * s), r (416.0f * s), r (37.0f * s));

    // The exit button is placed by SheetLayout from the scale and the full width, not from e.
    const auto exitBounds = SheetLayout::assistantExitButton (s, width);
    exitButton.setBoundsWithSymbolInset (exitBounds);
}

void AssistantComponent::paint (juce::Graphics& g)
{
    // The near-opaque black covers whatever lies behind the panel.
    g.fillAll (juce::Colours::black.withAlpha (0.99f));

    const auto s = scale;
    const auto e = r (((float) getWidth() - 830.0f * s) * 0.5f);
    g.setFont (UiFonts::makeFont (lightTypeface, 20.0f * s, kerning));
    g.setColour (juce::Colours::white);

    // Each separator is a "|" drawn in an 8-unit-wide cell at a design x from e, on the same y and
    // row height as the buttons beside it.
    const auto drawSeparators = [&] (std::initializer_list<float> xs, float y)
    {
        for (auto x : xs)
            g.drawText ("|", e + r (x * s), r (y), r (8.0f * s), r (28.0f * s), juce::Justification::centred, true);
    };

    // The x values fall in the gaps between the first row's buttons. For example, 328 lies between
    // Smooth, which ends at 330, and Medium, which starts at 334.
    drawSeparators ({ 328.0f, 414.0f, 468.0f }, 137.0f * s + 76.25f * s);

    {
        // The saved state confines the quarter-unit shift to the second row's separators.
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation (-0.25f * s, 0.0f));
        drawSeparators ({ 338.0f, 417.0f, 477.0f }, 243.0f * s + 81.0f * s);
    }

    drawSeparators ({ 432.0f }, 346.0f * s + 84.5f * s);
}
