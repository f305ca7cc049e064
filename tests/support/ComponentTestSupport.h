#pragma once

#include "ProcessorTestHelpers.h"
#include "TestEnvironment.h"

namespace testing_support
{
    /** A mouse event at a point of a component, as the pointer would send it. */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<int> position,
                                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, position.toFloat(), now, 1, false };
    }

    /** Clicks a button as the pointer would (JUCE hands the click on as a message) and pumps
        messages until the click has arrived; false if it never did. */
    inline bool click (juce::Button& button)
    {
        struct Arrival : juce::Button::Listener
        {
            void buttonClicked (juce::Button*) override { arrived = true; }
            bool arrived = false;
        } arrival;

        button.addListener (&arrival);
        button.triggerClick();
        const auto arrived = pumpUntil ([&] { return arrival.arrived; });
        button.removeListener (&arrival);
        return arrived;
    }

    /** A component's pixels as drawn at its own size. */
    inline juce::Image snapshot (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** The smallest rectangle holding every pixel that is not fully transparent. */
    inline juce::Rectangle<int> paintedBounds (const juce::Image& image)
    {
        juce::Rectangle<int> area;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

        return area;
    }
}

/** Component tests share one processor per suite: creating the first one decodes the art. */
class ProcessorComponentTest : public MessageLoopTest
{
protected:
    static void SetUpTestSuite()    { processor = new CorvaneAudioProcessor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    void TearDown() override
    {
        testing_support::setHostValue (*processor, "globalBypassed", 0.0f);
        processor->slowDownLightsOn = false;
    }

    static inline CorvaneAudioProcessor* processor = nullptr;
};
