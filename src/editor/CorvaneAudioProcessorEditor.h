#pragma once

#include "MainComponentLumora.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

class CorvaneAudioProcessor;

/** The editor's look-and-feel: only the text caret differs (white). */
class WhiteCaretLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WhiteCaretLookAndFeel();
};

/** The plug-in window: one main panel, 810 x 670 base units times the UI scale, rendered through
    OpenGL, or in software when no OpenGL context can be made or it never starts drawing. */
class CorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    CorvaneAudioProcessorEditor (CorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~CorvaneAudioProcessorEditor() override;

    /** The user chose a scale: applied, remembered by the processor and stored in the settings. */
    float setUiScale (float requestedScale);
    void applyUiScale (float scale, bool persist);

    /** The largest scale step not above the request that fits the display the editor is on. */
    float fitScaleToDisplay (float requestedScale) const;

    void attachOpenGLContext();
    void refreshAfterHostDisplayChange();

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    MainComponentLumora& getPanel() noexcept                 { return panel; }
    bool isOpenGLFallenBack() const noexcept                 { return openGLFailed; }

    /** The UI scale in force; the panel and its children take every size from it. */
    float uiScale = 1.0f;

    static constexpr int baseWidth = 810, baseHeight = 670;

private:
    /** Counts the frames the OpenGL context really renders; it paints nothing of its own.

        It also releases each new context from the shared render thread at once: that thread makes
        a context current to set it up and, when its first frame has nothing to draw, leaves it
        so. Closing the editor then destroys the context while it is still current there, and the
        next context that thread activates (another instance's) touches the freed one and crashes
        the host. Every frame activates its context again anyway.

        Before that it notes whether the context rasterises on the processor (a software OpenGL). */
    struct FrameCounter : public juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override;
        void renderOpenGL() override            { ++frames; }
        void openGLContextClosing() override     {}

        std::atomic<int> frames { 0 };
        std::atomic<bool> rasterisedOnTheCpu { false };
    };

    void timerCallback() override;
    void fallBackToSoftwareRendering();
    void repaintNow();

    CorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    MainComponentLumora panel;
    WhiteCaretLookAndFeel lookAndFeel;
    FrameCounter frameCounter;          // outlives the context that calls it
    juce::OpenGLContext openGLContext;
    double openGLShownMs = 0.0;
    bool openGLFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessorEditor)
};
