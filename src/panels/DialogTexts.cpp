#include "DialogTexts.h"
#include "PanelGeometry.h"
#include "PanelTypefaces.h"

#include <juce_events/juce_events.h>

DialogFonts makeDialogFonts (float scale)
{
    const juce::SharedResourcePointer<PanelTypefaces> typefaces;
    const auto height = 14.0f * PanelGeometry::clampScale (scale);
    return { PanelTypefaces::font (typefaces->regular, height), PanelTypefaces::font (typefaces->semiBold, height) };
}

namespace
{
    juce::AttributedString nameInBold (const juce::String& before, const juce::String& name,
                                       const juce::String& after, float scale)
    {
        const auto fonts = makeDialogFonts (scale);
        juce::AttributedString text;
        text.append (before, fonts.regular, juce::Colours::white);
        text.append (name, fonts.bold, juce::Colours::white);
        text.append (after, fonts.regular, juce::Colours::white);
        text.setJustification (juce::Justification::centred);
        text.setWordWrap (juce::AttributedString::byWord);
        return text;
    }
}

juce::AttributedString makeDeleteConfirmationText (const juce::String& presetName, float scale)
{
    return nameInBold ("Are you sure you want to delete ", presetName, "? This cannot be undone.", scale);
}

juce::AttributedString makeReplaceConfirmationText (const juce::String& presetName, float scale, bool shortForm)
{
    return nameInBold ("A preset named ", presetName,
                       shortForm ? " already exists. Replace it?" : " already exists.\n\nWould you like to replace it?",
                       scale);
}
