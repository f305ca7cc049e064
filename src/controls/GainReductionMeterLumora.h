#pragma once

#include "GainReductionView.h"

/** The limiter's gain reduction of the two channels as two rows of 18 lights, one per decibel,
    the last one partly lit. Unlit cells come from two strips; the lit look is a glow and a core
    sprite rendered once per scale and colour. Presses go to the forward target (the mode
    selector); points from the hit-test limit downwards fall through. */
class GainReductionMeterLumora : public GainReductionView
{
public:
    explicit GainReductionMeterLumora (CorvaneAudioProcessor&);
    ~GainReductionMeterLumora() override;

    /** Once per refresh tick with the gain-reduction pair in dB (-1: no new value). */
    void pushLevels (float first, float second);

    void setScale (float newScale);

    float getLevel (int row) const noexcept         { return row == 0 ? level1 : level2; }

    /** Opacities of a light's core and glow for its lit share v (0 to 1). */
    static float coreOpacity (float v) noexcept;
    static float glowOpacity (float v) noexcept;

    /** Side of the square sprites at a scale and colour. */
    static int spriteSizeFor (float scale, bool alternativeColour) noexcept;

    static constexpr int numLights = 18;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buildLightSprites();

    float scale = 1.0f;
    float spriteScale = 0.0f;
    bool spriteAltColour = false;
    juce::Image upperRowStrip, lowerRowStrip;
    juce::Image glowSprite, coreSprite;
    float level1 = 0.0f, level2 = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeterLumora)
};
