#pragma once

/** Windowed-sinc low-pass design with Kaiser's window: his formulas for the window shape and for
    the filter span that a stop-band attenuation and a transition width call for. */
struct KaiserDesign
{
    /** Window shape parameter for a stop-band attenuation in dB. */
    static double beta (double attenuationDb);

    /** Filter span (length - 1) in samples for a transition width in cycles per sample. */
    static double span (double attenuationDb, double transitionWidth);

    /** The window at x in -1..1 (0 outside). */
    static double window (double x, double beta);

    /** An ideal low-pass impulse response, cutoff in cycles per sample, at time t in samples. */
    static double lowPass (double t, double cutoff);
};
