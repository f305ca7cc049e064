/*
 * Sets every field of a WeightStage to the fixed values the processor gives it, so a test can
 * drive the stage alone as the processor would. Only weightAmount depends on the argument; every
 * other field is a constant, including the envelope blend of both cores.
 */
#pragma once

#include "dsp/WeightStage.h"

namespace testing_support
{
    /** The values the processor writes into the weight stage before every block, for "weight". */
    inline void applyProcessorWeightSettings (WeightStage& stage, float weight)
    {
        stage.widthPercent = 100.0f;
        /* The weight control is scaled by 2.6 into the stage's amount, e.g. a weight of 0.5 gives
           1.3. */
        stage.weightAmount = weight * 2.6f;
        stage.inputGainDb = 0.0f;
        stage.compressorAttack = 0.3f;
        stage.compressorRelease = 50.0f;
        stage.compressorRatio = 10.0f;
        stage.compressorThresholdDb = -10.0f;
        stage.compressorRangeDb = 10.0f;
        stage.upwardAttack = 13.42f;
        stage.upwardRelease = 50.0f;
        stage.upwardRatio = 4.3f;
        stage.upwardThresholdDb = 0.0f;
        stage.upwardRangeDb = 4.5f;
        stage.rmsFrequencyHz = 100.0f;
        stage.compressorRms = true;
        stage.upwardRms = true;
        stage.wetOnly = false;
        stage.compressorUseEnvelopeBlend = false;
        stage.upwardUseEnvelopeBlend = false;
        stage.saturationAmount = 0.6f;
        stage.compressorCore.envelopeBlend = 0.1f;
        stage.upwardCore.envelopeBlend = 0.1f;
    }
}
