#include "UiFonts.h"
#include "EmbeddedAssets.h"

namespace UiFonts
{
    juce::Typeface::Ptr makeTypeface (const char* resourceName)
    {
        // The generated lookup already answers null and size 0 for a null or unknown name.
        int size = 0;
        if (auto* data = EmbeddedAssets::getNamedResource (resourceName, size); data != nullptr && size > 0)
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        return {};
    }

    juce::Font makeFont (juce::Typeface::Ptr typeface, float pointHeight, float kerningFactor)
    {
        juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
        return font.withPointHeight (juce::jmax (0.0f, pointHeight)).withExtraKerningFactor (kerningFactor);
    }

    juce::Font makeFont (const char* resourceName, float pointHeight, float kerningFactor)
    {
        return makeFont (makeTypeface (resourceName), pointHeight, kerningFactor);
    }

    float getStringWidth (const juce::Font& font, const juce::String& text)
    {
        // Font's own measure sums the advances, so trailing blanks count (a glyph box would drop them).
        return font.getStringWidthFloat (text);
    }
}
