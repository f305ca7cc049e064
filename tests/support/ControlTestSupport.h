#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "SilentProcessor.h"
#include "TestEnvironment.h"

namespace control_testing
{
    /** A bare processor owning one float parameter "value", so controls can be bound to a real
        host parameter through JUCE's slider attachment. */
    class ParameterHost : public testing_support::SilentProcessor
    {
    public:
        ParameterHost (float minimum, float maximum, float step, float defaultValue)
            : SilentProcessor ("ParameterHost")
        {
            addParameter (parameter = new juce::AudioParameterFloat (juce::ParameterID { "value", 1 }, "Value",
                                                                     juce::NormalisableRange<float> (minimum, maximum, step),
                                                                     defaultValue));
        }

        juce::AudioParameterFloat* parameter = nullptr;
    };

    /** Records what the host would see of one parameter: gesture begins and ends in order, and
        every value written while no gesture was open. */
    class GestureRecorder : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureRecorder() override { parameter.removeListener (this); }

        int begins = 0, ends = 0, writes = 0, writesOutsideGesture = 0;
        bool open = false;

        void reset() { begins = ends = writes = writesOutsideGesture = 0; }

        /** True when every gesture that began has ended, none ended unopened, and every value was
            written inside one. */
        ::testing::AssertionResult isBalanced() const
        {
            if (begins != ends || open || writesOutsideGesture != 0)
                return ::testing::AssertionFailure() << begins << " begins, " << ends << " ends, "
                                                     << writesOutsideGesture << " writes outside a gesture";
            return ::testing::AssertionSuccess();
        }

    private:
        void parameterValueChanged (int, float) override
        {
            ++writes;
            if (! open)
                ++writesOutsideGesture;
        }

        void parameterGestureChanged (int, bool starting) override
        {
            if (starting) { ++begins; open = true; }
            else          { ++ends;   open = false; }
        }

        juce::AudioProcessorParameter& parameter;
    };

    /** A mouse event on a component as JUCE would deliver it. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                        int clicks = 1, bool wasDragged = false,
                                        juce::Point<float> downPosition = {}, juce::Time time = juce::Time::getCurrentTime())
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, time,
                                 downPosition, time, clicks, wasDragged);
    }

    /** A press at `from`, a drag to `to`, and the release there. */
    template <typename Target>
    void dragVertically (Target& target, juce::Point<float> from, juce::Point<float> to,
                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        target.mouseDown (mouseEvent (target, from, mods, 1, false, from));
        target.mouseDrag (mouseEvent (target, to, mods, 1, true, from));
        target.mouseUp (mouseEvent (target, to, mods.withoutMouseButtons(), 1, true, from));
    }

    /** One wheel notch; each call gets a new time, as the slider drops repeated wheel events. */
    template <typename Target>
    void wheel (Target& target, juce::Point<float> at, float deltaY)
    {
        static juce::int64 millis = juce::Time::currentTimeMillis();
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        target.mouseWheelMove (mouseEvent (target, at, {}, 1, false, at, juce::Time (++millis)), details);
    }

    /** With the label's editor open: types `text` and presses a key (the editor reports keys
        asynchronously, so messages are pumped until the editor has closed). */
    inline void typeAndPress (juce::Label& label, const juce::String& text, int keyCode)
    {
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (keyCode));
        EXPECT_TRUE (testing_support::pumpUntil ([&label] { return ! label.isBeingEdited(); }));
    }

    inline void typeAndReturn (juce::Label& label, const juce::String& text) { typeAndPress (label, text, juce::KeyPress::returnKey); }
    inline void typeAndEscape (juce::Label& label, const juce::String& text) { typeAndPress (label, text, juce::KeyPress::escapeKey); }

    /** A filmstrip whose frame k is filled with red = k, so a snapshot tells which frame is drawn. */
    inline juce::Image codedStrip (int frames, int width, int frameHeight, juce::uint8 green)
    {
        juce::Image strip (juce::Image::ARGB, width, frames * frameHeight, true);
        juce::Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            g.setColour (juce::Colour ((juce::uint8) k, green, (juce::uint8) 40));
            g.fillRect (0, k * frameHeight, width, frameHeight);
        }

        return strip;
    }

    inline juce::Image snapshot (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }
}
