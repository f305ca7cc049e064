/*
 * Builds the fonts and texts of the preset browser's dialogs. makeDialogFonts gives both weights
 * at one scaled height, and nameInBold uses it to set a preset name in bold between two regular
 * runs for the delete and replace questions. makeRefusedNameText turns a name-rule problem into a
 * single plain line.
 */
#include "DialogTexts.h"
#include "PanelGeometry.h"
#include "PanelTypefaces.h"

#include <juce_events/juce_events.h>

DialogFonts makeDialogFonts (float scale)
{
    // SharedResourcePointer hands out the one PanelTypefaces instance that all live pointers
    // share, and creates it if none is alive, so building fonts does not load the typefaces again
    // each time.
    const juce::SharedResourcePointer<PanelTypefaces> typefaces;
    // A scale of 1.0 gives 14 points, and 1.5 gives 21 if clampScale leaves it as it is.
    const auto height = 14.0f * PanelGeometry::clampScale (scale);
    return { PanelTypefaces::font (typefaces->regular, height), PanelTypefaces::font (typefaces->semiBold, height) };
}

namespace
{
    // The three runs go in order and are all white. Centred justification and word wrap let a
    // TextLayout break a long name between words, not mid-word.
    juce::AttributedString nameInBold (const juce::String& before, const juce::String& name,
                                       const juce::String& after, float scale)
    {
        // The fonts are built on each call at the caller's scale, so the text matches a dialog
        // created at that same scale.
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
    // The short form keeps the question on the same line; the long form puts a blank line before
    // it.
    return nameInBold ("A preset named ", presetName,
                       shortForm ? " already exists. Replace it?" : " already exists.\n\nWould you like to replace it?",
                       scale);
}

juce::String makeRefusedNameText (PresetNameRules::FileNameProblem problem)
{
    using Problem = PresetNameRules::FileNameProblem;

    // There is no default branch, so every enumerator is listed and a compiler can warn when one
    // is added without a case.
    switch (problem)
    {
        // The limit is turned into text and joined with the sentence, so the message follows
        // PresetNameRules::maxNameLength.
        case Problem::tooLong:          return "A preset name can be at most " + juce::String (PresetNameRules::maxNameLength) + " characters long.";
        // This case is separate from tooLong: the name fits the character limit but its file name
        // does not, which is why the message names the wider characters.
        case Problem::fileNameTooLong:  return "A preset name is too long for a file name: accented letters, CJK characters and emoji take more room than plain letters.";
        case Problem::parentFolder:     return "A preset name cannot contain \"..\".";
        case Problem::pathSeparator:    return "A preset name cannot contain \"/\", \"\\\" or \":\".";
        case Problem::leadingTilde:     return "A preset name cannot start with \"~\".";
        case Problem::controlCharacter: return "A preset name cannot contain tabs, line breaks or other control characters.";
        case Problem::unstorableCharacter: return "A preset name cannot contain characters that text files cannot hold, such as U+FFFF.";
        case Problem::dotOrBlankAtEnds: return "A preset name cannot start or end with a dot or a blank.";
        case Problem::reservedName:     return "A preset name cannot be a name the system reserves, such as CON or LPT1.";
        // empty and none break out to the generic line below, as do any values the switch does not
        // list.
        case Problem::empty:
        case Problem::none:             break;
    }

    return "This preset cannot be saved.";
}
