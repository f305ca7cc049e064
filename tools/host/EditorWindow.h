#pragma once

#include "ScreenCapture.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A top-level window that holds a plug-in's editor; the window manager draws its frame, so the
    window's own area is exactly the editor. */
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow (juce::AudioProcessorEditor* editor, std::function<void()> onClose)
        : juce::DocumentWindow ("Vantrel Cut", juce::Colours::black, juce::DocumentWindow::closeButton),
          closed (std::move (onClose))
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    void closeButtonPressed() override { closed(); }

    /** The keyboard belongs to the plug-in's own window inside: JUCE would otherwise answer each
        click's WM_TAKE_FOCUS from the window manager by handing the focus to a key window of the
        host's, racing the plug-in's own grab, and the keys typed after a click could go nowhere. */
    int getDesktopWindowStyleFlags() const override
    {
        return juce::DocumentWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowIgnoresKeyPresses;
    }

    /** The X window's id (0 before it has one). */
    juce::uint64 windowId() const
    {
        auto* peer = getPeer();
        return peer != nullptr ? (juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    /** Runs the message loop until the window manager has mapped the window (5 s at most). */
    void waitUntilShown (const ScreenCapture& screen) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! screen.isViewable (windowId()) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

private:
    std::function<void()> closed;
};
