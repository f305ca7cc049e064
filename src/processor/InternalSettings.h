#pragma once

/** Tuning values of the DSP stages that the host never sees. */
struct InternalSettings
{
};
