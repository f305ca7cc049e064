/*
 * Draws an ImageButton's picture shrunk into the area left after padding is removed on every side,
 * while the button's bounds, and so its click area, stay full size. setBoundsWithSymbolInset
 * derives the padding from the width, and paintButton maps the base class's full-size drawing into
 * the inset rectangle with a transform.
 */
#include "PaddedImageButton.h"
#include "EmbeddedAssets.h"

PaddedImageButton::PaddedImageButton() = default;
PaddedImageButton::~PaddedImageButton() = default;

void PaddedImageButton::setSymbol (const juce::Image& symbol)
{
    // The final 0.0f is the alpha threshold for hit testing, so transparent pixels still count as
    // the button.
    setImages (false, true, true,
               symbol, 1.0f, juce::Colours::transparentBlack,
               symbol, 1.0f, juce::Colours::white.withAlpha (0.7f),
               symbol, 1.0f, juce::Colours::white,
               0.0f);
}

juce::Image PaddedImageButton::getExitSymbol()
{
    return juce::ImageCache::getFromMemory (EmbeddedAssets::exitSymbol_png, EmbeddedAssets::exitSymbol_pngSize);
}

void PaddedImageButton::setBoundsWithSymbolInset (juce::Rectangle<int> bounds)
{
    // Integer third of the width, used for height too: a 30 px button gets padding 10 and a 10 px
    // symbol.
    padding = bounds.getWidth() / 3;
    // setBounds with unchanged bounds does not redraw, yet the padding may have changed.
    repaint();
    setBounds (bounds);
}

void PaddedImageButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto bounds = getLocalBounds();
    const auto innerWidth = bounds.getWidth() - 2 * padding;
    const auto innerHeight = bounds.getHeight() - 2 * padding;

    // Padding that leaves no inner area means nothing is drawn.
    if (innerWidth <= 0 || innerHeight <= 0)
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    // For 30x30 with padding 10, the scale is 1/3 and the shift is 10, so the base drawing lands
    // in (10,10)-(20,20).
    g.addTransform (juce::AffineTransform::scale ((float) innerWidth / (float) bounds.getWidth(),
                                                  (float) innerHeight / (float) bounds.getHeight())
                        .translated ((float) (padding + bounds.getX()), (float) (padding + bounds.getY())));
    juce::ImageButton::paintButton (g, isHighlighted, isDown);
}
