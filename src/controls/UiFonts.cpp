#include "UiFonts.h"
#include "EmbeddedAssets.h"
#include "FreedMemory.h"

#include <map>
#include <string>

namespace UiFonts
{
    namespace
    {
        /** One typeface per embedded font for the whole process: each typeface keeps a copy of its
            font data, and every label, knob and panel asks for one. */
        class EmbeddedTypefaces : private juce::DeletedAtShutdown
        {
        public:
            ~EmbeddedTypefaces() override { clearSingletonInstance(); }

            juce::Typeface::Ptr get (const char* resourceName)
            {
                const juce::ScopedLock lock (typefacesLock);
                auto& typeface = typefaces[resourceName];

                if (typeface == nullptr)
                {
                    // The generated lookup already answers null and size 0 for an unknown name.
                    int size = 0;
                    if (auto* data = EmbeddedAssets::getNamedResource (resourceName, size); data != nullptr && size > 0)
                    {
                        typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
                        FreedMemory::dropEmbeddedPages (data, (size_t) size); // the typeface has its own copy
                    }
                }

                return typeface;
            }

            JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)

        private:
            juce::CriticalSection typefacesLock;
            std::map<std::string, juce::Typeface::Ptr> typefaces;
        };

        JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
    }

    juce::Typeface::Ptr makeTypeface (const char* resourceName)
    {
        return resourceName != nullptr ? EmbeddedTypefaces::getInstance()->get (resourceName) : nullptr;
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
