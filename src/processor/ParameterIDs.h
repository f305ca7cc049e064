/*
 * Defines one string constant for each host parameter and gathers them into one array in host
 * order. It also declares the two name lists that preset files and the main panel use. Every other
 * part of the processor addresses parameters through these constants. The order of the array
 * matches the order in which the parameter layout adds the parameters.
 */
#pragma once

#include <juce_core/juce_core.h>

// The twenty host parameters, addressed everywhere by these IDs, in host order.
namespace ParameterIDs
{
    inline constexpr const char* threshold       = "threshold";
    inline constexpr const char* release         = "release";
    inline constexpr const char* modeChoice      = "modeChoice";
    inline constexpr const char* balance         = "balance";
    inline constexpr const char* balanceBypassed = "balanceBypassed";
    inline constexpr const char* softSat         = "softSat";
    inline constexpr const char* softSatBypassed = "softSatBypassed";
    inline constexpr const char* softSatMode     = "softSatMode";
    inline constexpr const char* weight          = "weight";
    inline constexpr const char* weightBypassed  = "weightBypassed";
    inline constexpr const char* width           = "width";
    inline constexpr const char* widthBypassed   = "widthBypassed";
    inline constexpr const char* output          = "output";
    inline constexpr const char* globalBypassed  = "globalBypassed";
    inline constexpr const char* stereoLink      = "stereoLink";
    inline constexpr const char* truePeakAware   = "truePeakAware";
    inline constexpr const char* matchGainButton = "matchGainButton";
    inline constexpr const char* ditherMode      = "ditherMode";
    inline constexpr const char* oversampling    = "oversampling";
    inline constexpr const char* oneToOneButton  = "oneToOneButton";

    // Sizes the array below. An initialiser with more than 20 names fails to compile, and one with
    // fewer leaves the remaining slots null.
    inline constexpr int count = 20;

    // watchedForModification walks this array, so any name added here is watched unless it is one
    // of the two it drops by name.
    inline constexpr const char* all[count] = {
        threshold, release, modeChoice, balance, balanceBypassed, softSat, softSatBypassed,
        softSatMode, weight, weightBypassed, width, widthBypassed, output, globalBypassed,
        stereoLink, truePeakAware, matchGainButton, ditherMode, oversampling, oneToOneButton
    };

    /** Parameters that preset files leave out. */
    const juce::StringArray& excludedFromPresets();

    /** The 19 values the main panel watches for a modified preset ("limiterDevMode" names no
        parameter and always reads 0). */
    const juce::StringArray& watchedForModification();
}
