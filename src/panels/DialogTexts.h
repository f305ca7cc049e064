#pragma once

#include "PresetNameRules.h"

#include <juce_graphics/juce_graphics.h>

/** The texts of the preset browser's dialogs. */
struct DialogFonts
{
    juce::Font regular, bold;
};

/** InterTight Regular and SemiBold at 14 points times the scale (clamped to 0.6 ... 2.0). */
DialogFonts makeDialogFonts (float scale);

/** "Are you sure you want to delete <name>? This cannot be undone.", the name in bold. */
juce::AttributedString makeDeleteConfirmationText (const juce::String& presetName, float scale);

/** "A preset named <name> already exists." followed by " Replace it?" (short form) or by a blank
    line and "Would you like to replace it?", the name in bold. */
juce::AttributedString makeReplaceConfirmationText (const juce::String& presetName, float scale, bool shortForm);

/** Why a preset name was refused, in one line: the file-name rule it breaks, or the plain
    "This preset cannot be saved." when it breaks none (the word filter refused it). */
juce::String makeRefusedNameText (PresetNameRules::FileNameProblem problem);
