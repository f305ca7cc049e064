/*
 * Builds the always-on-top Preset Manager window around its browser, sizes it from the UI and
 * display scales together, and hides it rather than destroying it when closed.
 */
#include "PresetWindow.h"
#include "PanelGeometry.h"
#include "platform/x11/TransientOwner.h"

PresetWindow::PresetWindow (CorvaneAudioProcessor& processor, float uiScale, float displayScale,
                            const juce::Component* opener)
    : juce::DocumentWindow ("Preset Manager", juce::Colour (30, 30, 30), juce::DocumentWindow::allButtons, true)
{
    // The window owns the browser through setContentOwned; the raw pointer is kept so setScale can
    // reach it.
    browser = new PresetManagerComponentLumora (processor);
    setContentOwned (browser, true);
    setResizable (false, false);
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (true);
    setScale (uiScale, displayScale);
    centreWithSize (getWidth(), getHeight());

    // Without an opener, no transient owner is set and the window stands alone.
    if (opener != nullptr)
        TransientOwner::set (*this, *opener);

    setVisible (true);
    toFront (true);
    setAlwaysOnTop (true);
    repaint();
    toFront (true);
}

void PresetWindow::setScale (float uiScale, float displayScale)
{
    // Both scales are clamped before multiplying. Example: uiScale 3 and displayScale 0.5 become
    // 2.0 and 1.0, so d = 2.0 and the window is 1040 x 680 if scaled multiplies.
    const auto d = juce::jlimit (0.6f, 2.0f, uiScale) * juce::jlimit (1.0f, 4.0f, displayScale);
    const auto width = PanelGeometry::scaled (520.0f, d), height = PanelGeometry::scaled (340.0f, d);
    const auto sizeMatches = width == getWidth() && height == getHeight();

    // When nothing changed, the browser is neither rescaled nor resized.
    if (sizeMatches && PanelGeometry::sameScale (scale, d))
        return;

    scale = d;
    browser->setScale (d);   // clamps to 2.0: a larger window keeps its contents at 2.0

    if (! sizeMatches)
        setSize (width, height);
}

void PresetWindow::closeButtonPressed()
{
    // Hiding keeps the window and its browser alive, so reopening shows the same state.
    setVisible (false);
}
