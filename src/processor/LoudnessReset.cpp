#include "CorvaneAudioProcessor.h"

// Stands in for the meters' own reset until the processing road provides it.
void CorvaneAudioProcessor::resetLoudness()
{
    inputMeter.resetRequested = true;
    outputMeter.resetRequested = true;

    meters.shortTermOut = -30.0f;
    meters.shortTermIn = -300.0f;
    meters.integratedOut = -300.0f;
    meters.truePeakDb = -100.0f;
    meters.truePeakLinear = 0.0f;
    meters.driveLevel = 0.0f;
}
