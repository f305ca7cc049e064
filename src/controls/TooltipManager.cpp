/*
 * Draws one tooltip text at a time into a transparent, click-through strip. showTooltip makes an
 * id current at full opacity, dismiss starts a timer-driven fade that timerCallback steps down to
 * zero, and paint turns the id's table text into bold and plain runs. Fonts are rebuilt only when
 * the scale changes, and the finished layout is cached per id and scale once it has been drawn at
 * full opacity, so steady repaints skip both the table scan and the marker parsing. setScale and
 * setAreas only store values and invalidate caches; neither repaints.
 */
#include "TooltipManager.h"
#include "UiFonts.h"
#include "processor/ParameterIDs.h"

#include <cmath>

namespace
{
    // Both pointers refer to string literals or ParameterIDs constants, so the table owns no
    // strings and can be constexpr.
    struct TooltipEntry
    {
        const char* id;
        // May hold "**" pairs that buildAttributedText turns into bold runs; it is read as UTF-8
        // and converted on each lookup.
        const char* text;
    };

    // Looked up in this order; the first exact match wins.
    constexpr TooltipEntry tooltipTable[] =
    {
        { "inputGain",
          "This controls the global input gain of the entire chain. Raise the level here to apply more limiting." },
        { "inputMeters",
          "**Input meters** show your signal before any gain has been applied." },
        { "loudnessTextBox",
          "**The loudness module** shows short-term, integrated, and true peak levels." },
        { "shortTerm",
          "**Short-term loudness** is displayed in LUFS. It is measured over a 3-second window." },
        { "integrated",
          "**Integrated loudness** is displayed in LUFS. It is measured over the full playback duration." },
        { "truePeak",
          "**True peak** values are displayed in dBFS." },
        { "driveMeter",
          "**Drive meter** shows the amount of added harmonic content applied by the limiting." },
        { "outputGain",
          "This controls the output level of the plugin." },
        { "outputMeters",
          "**Output meters** show your signal after processing and output gain." },
        { "limiter",
          "**The limiter module** lets you limit peaks for loudness and character." },
        { "bypass",
          "This toggle bypasses the plugin processing." },
        { ParameterIDs::threshold,
          "This controls the global input gain of the entire chain. Raise the level here to apply more limiting." },
        { ParameterIDs::output,
          "This controls the output level of the plugin." },
        { ParameterIDs::release,
          "Shorter limiter release times bring more harmonics to the signal, while longer release times are gentler yet quieter." },
        { "grLights",
          "These lights showcase the amount of gain reduction applied by the limiter module." },
        { "modeSelection",
          "**The limiter modes** are arranged from the cleanest to the most aggressive ones from left to right." },
        { "mode_0",
          "**Clean** prioritizes signal integrity over transient-energy and is very transparent even at higher levels." },
        { "mode_1",
          "**Open** is designed to bring the different elements of a song together by shaping the transients." },
        { "mode_2",
          "**Vivid** works very well on productions with loud and steady bass in them." },
        { "mode_3",
          "**Vibrant** is a very transient-friendly and transparent mode of limiting which allows for control, high energy and loudness." },
        { "mode_4",
          "**Hot** is an extremely transient-friendly mode of limiting, which pushes for a bright and exciting tone." },
        { "mode_5",
          "**Striking** allows limiting to reach a gorgeous edge of coloration and harmonic richness when pushed." },
        { ParameterIDs::balance,
          "**Balance** is a smart dynamic EQ module that refines the mid and high frequencies of your mix towards a desired spectrum." },
        { ParameterIDs::softSat,
          "**Soft saturation** applies excitement to the sound without any clipping, as the peaks are being handled by the limiter." },
        { "softSatType",
          "Choose from three custom saturation types, moving from cleanest on the left to boldest on the right." },
        { ParameterIDs::weight,
          "**Weight** lets you increase the amount of perceived bass and detail in the mids through dynamic parallel processing." },
        { ParameterIDs::width,
          "**The width module** lets you control the amount of side content in the signal." },
        { "presetSelector",
          "The active preset is shown here. You can also scroll through presets or enter the preset menu by clicking." },
        { ParameterIDs::stereoLink,
          "**If stereo linking** is at 0%, left and right channels are limited separately. At 100% the channels are limited together." },
        { ParameterIDs::truePeakAware,
          "This engages true peak aware limiting that lowers intersample peaks musically. Oversampling improves the accuracy." },
        { "limiterDevMode",
          "**Limiter Dev Mode** development option." },
        { "matchGain",
          "This matches the output level of the plugin to the input level of the plugin in real-time for fair comparison." },
        { "dither",
          "**The dither module** is only needed for 16-bit audio exporting. It adds quiet noise that masks quantization artifacts." },
        { "ditherOption",
          "**The dither module** is only needed for 16-bit audio exporting. It adds quiet noise that masks quantization artifacts." },
        { ParameterIDs::oversampling,
          "**Oversampling** uses more computing power and reduces aliasing, which improves the clarity of the signal." },
        { "oneToOne",
          "**One to one** links the input gain control to the output gain control." },
        { "versionArea",
          "Here you can see the current version number and update status for Vantrel Cut." },
        { "suggestAStart",
          "**Suggest A Start** is a smart assistant that gives you a well-judged starting point for the processing." },
        { "uiScale",
          "You can scale the size of the plug-in window from here." },
        { "logo",
          "By pressing on the logo you can switch the color of the UI." },
        { "abSwitch",
          "You can use the **A | B Switch** to compare two different states of the plugin. Hold down **Ctrl** while clicking to copy-paste settings from one state to the other." },
        { "uiColorSwitch",
          "Changes the unit base color. Not yet implemented." },
        { "tooltips",
          "This toggle enables the tooltips of this plug-in." },
        { "settingsMenu",
          "**Settings** can be accessed from here." },
        { "presetMenuIcon",
          "**Presets **can be accessed from here." },
        { "dynamicVantrel",
          "Visual feedback of current limiting amount." },
        { "vantrel",
          "**The vantrel** showcases the amount of gain reduction applied by limiting. You can engage/disengage this animation from the settings." },
        { "grMeter",
          "These lights showcase the amount of gain reduction applied by the limiter module." },
        { "settingsShareUsageData",
          "**Share Usage Data** sends anonymous statistics about how the plug-in is used, which helps us improve it. No audio is ever recorded or sent." },
        { "settingsMaxOversamplingOffline",
          "**Use Maximum Oversampling Offline** exports audio at the highest oversampling setting for the cleanest result, regardless of the main window setting. This doesn't change the setting in prior projects." },
        { "settingsSlowDownLights",
          "**Slow Down Lights** slows down the movement of the gain reduction lights to reduce motion and flickering." },
        { "settingsStopVantrelAnimation",
          "**Stop Vantrel Animation** stops the light animation of the vantrel to reduce motion and flickering." },
        { "settingsHideDriveLevel",
          "**Hide Drive Level** removes the drive level meter from the main window." },
    };

    // Returned for any id absent from the table, so a misspelt id still shows visible text rather
    // than an empty strip.
    const juce::String placeholderText { "Tooltip placeholder" };
}

TooltipManager::TooltipManager()
{
    // Only text is painted and no background, so the controls beneath stay visible around the
    // text.
    setOpaque (false);
    // Neither this component nor any child takes mouse clicks, so hovering and clicking reach the
    // controls it covers.
    setInterceptsMouseClicks (false, false);
}

TooltipManager::~TooltipManager()
{
    // Stops the fade before the members are destroyed, so no timerCallback can run against a
    // half-destroyed object.
    stopTimer();
}

juce::String TooltipManager::getTooltipText (const juce::String& tooltipId)
{
    // A linear scan of the table; paint reaches it only on a cache miss or on each frame of a
    // fade.
    for (const auto& entry : tooltipTable)
        if (tooltipId == entry.id)
            return juce::String::fromUTF8 (entry.text);

    return placeholderText;
}

void TooltipManager::showTooltip (juce::String tooltipId, int /*mode*/)
{
    // Hovering again over the control whose text is already fully shown does nothing; the same id
    // during a fade falls through and restores full opacity instead.
    if (tooltipId == currentTooltipId && isShown && ! isFadingOut)
        return;

    currentTooltipId = tooltipId;

    // A different id invalidates the cached layout, so the next paint rebuilds it instead of
    // drawing the old text.
    if (cachedTooltipId != tooltipId)
        cachedScale = -1.0f;

    // Cancels any fade in progress before the tooltip is shown again.
    stopTimer();
    isFadingOut = false;
    opacity = 0.0f;
    repaint();
    isShown = true;
    opacity = 1.0f;
    // Keeps the strip above sibling controls without taking keyboard focus from them.
    toFront (false);
    repaint();
}

void TooltipManager::hideTooltip (juce::String /*tooltipId*/)
{
    dismiss();
}

void TooltipManager::dismiss()
{
    // The first dismiss of a visible tooltip starts the fade; a second dismiss during the fade, or
    // one while nothing is shown, takes the else branch and hides it at once.
    if (isShown && opacity > 0.0f && ! isFadingOut)
    {
        isFadingOut = true;
        startTimer (fadeIntervalMs);
    }
    else
    {
        isShown = false;
        opacity = 0.0f;
        stopTimer();
    }

    repaint();
}

void TooltipManager::setAreas (juce::Rectangle<float> newPanelArea, juce::Rectangle<float> newTextArea)
{
    panelArea = newPanelArea;
    textArea = newTextArea;
}

void TooltipManager::setScale (float newScale)
{
    // Equal scales return early so the font and layout caches survive repeated calls with the same
    // value.
    if (newScale == scale && ! std::isnan (newScale))
        return;

    scale = newScale;
    // The sentinel -1 differs from any positive scale, forcing updateFonts and the layout cache to
    // rebuild on the next paint.
    fontScale = -1.0f;
    cachedScale = -1.0f;
}

void TooltipManager::timerCallback()
{
    // Only a fade started by dismiss has work here; a stray tick after showTooltip is ignored.
    if (! isFadingOut)
        return;

    // Each 15 ms tick removes 15/99 of full opacity: from 1.0 it reads about 0.85, 0.70 and on
    // down to 0.09 after six ticks, and the seventh tick clamps it to 0.
    opacity = juce::jmax (0.0f, opacity - fadeStep);
    repaint();

    // At zero the tooltip counts as hidden, so isShowing and the early return in showTooltip both
    // see it as gone.
    if (opacity <= 0.0f)
    {
        isFadingOut = false;
        isShown = false;
        stopTimer();
    }
}

void TooltipManager::paint (juce::Graphics& g)
{
    // Nothing is drawn while invisible, or before setAreas has given a non-empty text area.
    if (opacity <= 0.0f || textArea.getWidth() <= 0.0f || textArea.getHeight() <= 0.0f)
        return;

    // Brings the fonts in line with the current scale before any build below uses them.
    updateFonts();

    // The cache is used only at full opacity because it holds opaque white text; during a fade
    // each frame rebuilds the runs with the current alpha. An empty cached string counts as a
    // miss.
    if (opacity >= 1.0f && cachedTooltipId == currentTooltipId && cachedScale == scale && cachedText.getNumAttributes() > 0)
    {
        cachedText.draw (g, textArea);
        return;
    }

    const auto text = getTooltipText (currentTooltipId);

    if (text.isEmpty())
        return;

    buildAttributedText (text, boldFont, plainFont, juce::Colours::white.withAlpha (opacity)).draw (g, textArea);

    // Caching only at full opacity keeps faded colours out of the layout that later full-opacity
    // paints reuse.
    if (opacity >= 1.0f)
        cacheLayout();
}

void TooltipManager::updateFonts()
{
    // fontScale records the scale the current fonts were built for; setScale resets it to force a
    // rebuild.
    if (fontScale == scale)
        return;

    fontScale = scale;
    // Both faces use an 11-point height times the scale, so a scale of 1.4 gives 15.4 points.
    boldFont = UiFonts::makeFont ("InterTightSemiBold_ttf", 11.0f * scale, 0.0f);
    plainFont = UiFonts::makeFont ("InterTightLight_ttf", 11.0f * scale, 0.0f);
}

void TooltipManager::cacheLayout()
{
    // Cleared first so that an empty text leaves an empty cache, which the attribute-count check
    // in paint treats as a miss.
    cachedText = {};
    const auto text = getTooltipText (currentTooltipId);

    if (text.isEmpty())
        return;

    cachedText = buildAttributedText (text, boldFont, plainFont, juce::Colours::white);
    // The id and scale are recorded only after a successful build; paint compares both before
    // reusing the cache.
    cachedTooltipId = currentTooltipId;
    cachedScale = scale;
}

juce::AttributedString TooltipManager::buildAttributedText (const juce::String& text, const juce::Font& bold,
                                                            const juce::Font& plain, juce::Colour colour)
{
    // Each search starts at the current position, so the loop alternates between plain text, an
    // opening marker, bold text and a closing marker. For "**True peak** values are displayed in
    // dBFS." the markers sit at 0 and 11, which gives the bold run "True peak". Position 13 then
    // finds no marker, and the rest is appended as plain text.
    static const juce::String marker ("**");
    juce::AttributedString result;
    int position = 0;

    while (position < text.length())
    {
        const auto open = text.indexOf (position, marker);

        if (open < 0)
        {
            result.append (text.substring (position), plain, colour);
            break;
        }

        // Skipped when a marker sits right at the position, so no empty plain run is added.
        if (open > position)
            result.append (text.substring (position, open), plain, colour);

        const auto close = text.indexOf (open + marker.length(), marker);

        if (close < 0)
        {
            result.append (text.substring (open + marker.length()), plain, colour);
            break;
        }

        result.append (text.substring (open + marker.length(), close), bold, colour);
        // Moves past the closing marker; a text that ends with a marker leaves position at the
        // length, which ends the loop.
        position = close + marker.length();
    }

    // The runs are centred across the text area, anchored to its top, and wrapped at word
    // boundaries within its width.
    result.setJustification (juce::Justification::horizontallyCentred | juce::Justification::top);
    result.setWordWrap (juce::AttributedString::byWord);
    return result;
}
