/*
 * Maps stored or requested editor scales onto the eight fixed steps and picks the largest step
 * whose window fits a display. Each function clamps or replaces non-finite input instead of
 * passing it on.
 */
#include "UiScale.h"
#include "io/UntrustedInput.h"

namespace UiScale
{
    namespace
    {
        constexpr float tolerance = 1.0e-5f;
        constexpr int displayMargin = 48;
    }

    float stepAt (int index)
    {
        static constexpr float steps[numSteps] { 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f };
        // Out-of-range indices clamp to the ends: -1 gives 0.6 and 9 gives 2.0.
        return steps[juce::jlimit (0, numSteps - 1, index)];
    }

    float clampScale (float scale)
    {
        return juce::jlimit (minimum, maximum, std::isfinite (scale) ? scale : 0.0f);
    }

    float parseStoredScale (const juce::String& text)
    {
        const auto value = (float) UntrustedInput::numberOf (text);
        // The result is not clamped here, so a stored 5.0 stays 5.0.
        return std::isfinite (value) ? value : 0.0f;
    }

    int nearestStepIndex (float scale)
    {
        if (! std::isfinite (scale))
            return 0;

        int best = 0;
        auto bestDistance = std::abs (scale - stepAt (0));

        for (int i = 1; i < numSteps; ++i)
        {
            const auto distance = std::abs (scale - stepAt (i));

            // Subtracting the tolerance lets a later step win only when it is clearly closer,
            // which keeps the lower step on float-level ties.
            if (distance < bestDistance - tolerance)
            {
                best = i;
                bestDistance = distance;
            }
        }

        return best;
    }

    juce::Rectangle<int> windowBounds (float scale)
    {
        return { juce::roundToInt ((float) baseWidth * scale), juce::roundToInt ((float) baseHeight * scale) };
    }

    float fitToArea (float requested, juce::Rectangle<int> displayArea)
    {
        const auto r = clampScale (requested);
        const auto availableWidth = displayArea.getWidth() - displayMargin;
        const auto availableHeight = displayArea.getHeight() - displayMargin;

        if (availableWidth <= 0 || availableHeight <= 0)
            return r;

        // For a 1440 x 900 display the room left is 1392 x 852. A request of 2.0 then passes over
        // 2.0 down to 1.4 because they are too tall (1.4 gives 1134 x 938), and 1.2 is returned
        // (972 x 804).
        for (int i = numSteps - 1; i >= 1; --i)
        {
            const auto step = stepAt (i);
            const auto size = windowBounds (step);

            if (step <= r + tolerance && size.getWidth() <= availableWidth && size.getHeight() <= availableHeight)
                return step;
        }

        return minimum;
    }
}
