/*
 * Smooths per-tick gain-reduction readings into two row levels and paints them as rows of lights.
 * pushLevels moves level1 and level2 with followLevel. paint first draws every unlit cell from the
 * two strips, then draws each lit cell as a glow sprite and a core sprite, at opacities set by
 * that light's lit share. The sprites are rebuilt whenever the scale or altColour differs from the
 * values they were built for.
 */
#include "GainReductionMeterLumora.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    const juce::String meterTooltipId { "grMeter" };

    /** The gap share a row moves per tick. With slow lights the release speeds up near zero,
        so the last light does not linger. */
    float nextRowLevel (float level, float target, bool slow) noexcept
    {
        // Slow lights move by smaller shares of the gap in both directions.
        const auto attack = slow ? 0.11f : 0.45f;
        auto release = slow ? 0.018f : 0.35f;

        // The release share climbs towards 0.055 as the level falls below 2. At level 1: 0.018 +
        // 0.037 × 0.5 = 0.0365. At level 0 it reaches 0.055.
        if (slow && level < 2.0f)
            release += (0.055f - release) * juce::jlimit (0.0f, 1.0f, (2.0f - level) / 2.0f);

        // The 0.5 dead band holds rises of less than half a light.
        return followLevel (level, target, 0.5f, attack, release);
    }
}

GainReductionMeterLumora::GainReductionMeterLumora (CorvaneAudioProcessor& p)
    : GainReductionView (p),
      upperRowStrip (p.guiImages.upperRowLightOff4xSizeV1_stacked_png),
      lowerRowStrip (p.guiImages.lowerRowLightOff4xSizeV1_stacked_png)
{
}

GainReductionMeterLumora::~GainReductionMeterLumora() = default;

void GainReductionMeterLumora::pushLevels (float first, float second)
{
    if (isGloballyBypassed())
    {
        // When bypassed, both rows go dark at once with no release.
        level1 = level2 = 0.0f;
        return;
    }

    const bool slow = processor.slowDownLightsOn.load();
    // A negative reading means no new value. The target then equals the level, and followLevel
    // leaves the level unchanged.
    level1 = nextRowLevel (level1, first >= 0.0f ? std::abs (first) : level1, slow);
    level2 = nextRowLevel (level2, second >= 0.0f ? std::abs (second) : level2, slow);
}

void GainReductionMeterLumora::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    buildLightSprites();
    repaint();
}

float GainReductionMeterLumora::coreOpacity (float v) noexcept
{
    if (v <= 0.0f) return 0.0f;
    if (v >= 1.0f) return 1.0f;
    // Blends a smoothstep (60%) with a v^0.35 curve (40%), so a barely lit light already shows. At
    // v = 0.5: 0.3 + 0.785 × 0.4 ≈ 0.61.
    return (3.0f - 2.0f * v) * v * v * 0.6f + std::pow (v, 0.35f) * 0.4f;
}

float GainReductionMeterLumora::glowOpacity (float v) noexcept
{
    if (v <= 0.0f) return 0.0f;
    if (v >= 1.0f) return 1.0f;
    // The glow fades in more slowly than the core. At v = 0.5 it is 0.2125.
    return 0.85f * v * v;
}

int GainReductionMeterLumora::spriteSizeFor (float s, bool alternativeColour) noexcept
{
    const auto cell = 12.0f * s;
    const auto unit = alternativeColour ? cell * 1.03f : cell;
    // Worked example at scale 1: cell 12, size round(62.4) = 62, even like 12, result 66. With the
    // alternative colour: round(64.27) = 64, result 68.
    auto size = juce::roundToInt (5.2f * unit);

    // Same parity as the cell, so the sprite centres on it without a half-pixel shift.
    if ((size & 1) != (juce::roundToInt (cell) & 1))
        ++size;

    // Adds a 4-pixel margin around the largest glow disc, whose diameter is 5.2 units.
    return size + 4;
}

void GainReductionMeterLumora::buildLightSprites()
{
    const auto unit = 12.0f * scale * (altColour ? 1.03f : 1.0f);
    const auto size = spriteSizeFor (scale, altColour);
    const auto colour = altColour ? juce::Colour (14, 121, 239) : juce::Colour (30, 99, 239);
    const auto centre = (float) size * 0.5f;

    auto disc = [centre] (juce::Graphics& g, float diameter)
    {
        g.fillEllipse (centre - diameter * 0.5f, centre - diameter * 0.5f, diameter, diameter);
    };

    glowSprite = juce::Image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (glowSprite);

        // Twelve discs, drawn from the widest and faintest (k = 12: 5.2 units, alpha 0.01) down to
        // the smallest (k = 1: 1.35 units, alpha 0.12). Their overlap makes the glow build up
        // towards the centre.
        for (int k = 12; k >= 1; --k)
        {
            g.setColour (colour.withAlpha (0.12f / (float) k));
            disc (g, (1.35f + 0.35f * (float) (k - 1)) * unit);
        }
    }

    coreSprite = juce::Image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (coreSprite);
        g.setColour (colour);
        disc (g, unit);
    }

    // Records what the sprites were built for, so paint can tell when they are stale.
    spriteScale = scale;
    spriteAltColour = altColour;
}

void GainReductionMeterLumora::resized()
{
    buildLightSprites();
}

void GainReductionMeterLumora::paint (juce::Graphics& g)
{
    // altColour is public and can change without a call here, so paint checks and rebuilds the
    // sprites itself.
    if (spriteScale != scale || spriteAltColour != altColour || ! coreSprite.isValid())
        buildLightSprites();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto x0 = juce::roundToInt (32.0f * scale);
    const auto cell = juce::roundToInt (12.0f * scale);
    const auto step = juce::roundToInt (15.0f * scale);
    // The two rows sit at y = x0 and x0 + 20.5 × scale. Lights are spaced 15 × scale apart, and
    // each cell is 12 × scale square.
    const int rowY[] { x0, juce::roundToInt (20.5f * scale) + x0 };
    const juce::Image* strips[] { &upperRowStrip, &lowerRowStrip };
    const float levels[] { level1, level2 };

    if (upperRowStrip.isValid() && lowerRowStrip.isValid())
        for (int i = 0; i < numLights; ++i)
            for (int row = 0; row < 2; ++row)
                g.drawImage (*strips[row], x0 + i * step, rowY[row], cell, cell, 0, 48 * i, 48, 48);

    const auto spriteSize = (float) glowSprite.getWidth();
    const auto glowFactor = altColour ? 0.25f : 1.0f;

    for (int i = 0; i < numLights; ++i)
    {
        const auto x = juce::roundToInt ((float) (x0 + i * step) + (float) cell * 0.5f - spriteSize * 0.5f);

        for (int row = 0; row < 2; ++row)
        {
            // The lit share of light i. At level 3.4, lights 0 to 2 are full, light 3 is at 0.4
            // and the rest are off, so they are skipped.
            const auto v = juce::jlimit (0.0f, 1.0f, levels[row] - (float) i);
            const auto core = coreOpacity (v);

            if (core <= 0.0f)
                continue;

            const auto y = juce::roundToInt ((float) rowY[row] + (float) cell * 0.5f - spriteSize * 0.5f);
            const auto glow = glowOpacity (v) * glowFactor;

            // Glow draws below 0.01 opacity are skipped.
            if (glow > 0.01f)
            {
                g.setOpacity (glow);
                g.drawImageAt (glowSprite, x, y);
            }

            g.setOpacity (core);
            g.drawImageAt (coreSprite, x, y);
        }
    }

    // Restores full opacity for whatever is painted after this.
    g.setOpacity (1.0f);
}

void GainReductionMeterLumora::mouseEnter (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, true, meterTooltipId);
}

void GainReductionMeterLumora::mouseExit (const juce::MouseEvent&)
{
    notifyTooltip (onTooltip, false, meterTooltipId);
}
