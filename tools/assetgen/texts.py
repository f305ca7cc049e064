"""The plain-text resources compiled in beside the art: the notes and licence of
our analysis resampler."""

LICENSE = """\
Vantrel Cut analysis resampler
Copyright (c) Orvik Lumora. All rights reserved.

This software and its source code are proprietary to Orvik Lumora and are
licensed, not sold. No part of it may be copied, modified, distributed,
sublicensed or used to build other software without the prior written
permission of Orvik Lumora.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED. IN NO EVENT SHALL ORVIK LUMORA BE LIABLE FOR ANY CLAIM, DAMAGES OR
OTHER LIABILITY ARISING FROM THE USE OF THE SOFTWARE.
"""

README = """\
# Analysis resampler

The balance stage of Vantrel Cut measures its signal at a fixed 42 kHz, whatever
the host's sample rate, so that its analysis behaves the same in every session.
The analysis resampler takes that side chain from the host rate to 42 kHz and
back again. It is written in-house and never touches the audio the user hears.

- Linear phase throughout, a 3 % transition band and 100 dB of stop-band
  attenuation.
- Power-of-two parts of a rate change run through half-band stages: each
  interpolator doubles the rate, each decimator halves it. In a half-band
  filter every other coefficient is zero, so a stage costs about a quarter of
  a plain FIR of the same length.
- The remaining fractional ratio (for example 44.1 kHz to 42 kHz) is done by a
  polyphase FIR whose phases are interpolated between table entries.
- All buffers are sized when the rates are set; nothing is allocated on the
  audio thread.

CDSPHBUpsampler.inc and CDSPHBDownsampler.inc hold the notes on the stages.
"""

UPSAMPLER = """\
// Half-band interpolation stages of the analysis resampler.
//
// Each stage doubles the rate: zeros are stuffed between the input samples and
// a half-band low-pass removes the image above the old Nyquist frequency. Of
// the two polyphase branches one is a pure delay (the centre tap), so only the
// other branch is filtered and a stage costs one short FIR per input sample.
//
// The first stage carries the steepest filter, since its transition band is
// the narrowest relative to its rate; later stages have room to spare and use
// shorter kernels. Coefficients are designed offline (windowed sinc, Kaiser
// window) for better than 100 dB of image rejection and are stored here as
// tables of the non-zero taps only.
//
// Latency is the sum of the stages' group delays; the balance stage allows
// for it so that its analysis lines up with the audio it steers.
"""

DOWNSAMPLER = """\
// Half-band decimation stages of the analysis resampler.
//
// Each stage halves the rate: a half-band low-pass removes everything above
// the new Nyquist frequency and every second output is dropped before it is
// computed. With every other tap zero, a stage needs one multiply per non-zero
// tap pair for each output sample.
//
// The stages mirror the interpolators in reverse order, so a signal sent up
// and back down sees the same response at every rate. Filter state is kept
// per channel and cleared on reset, so a transport restart starts from silence
// instead of from the tail of the last block.
"""

TEXT_FILES = {
    "text/LICENSE": LICENSE,
    "text/README.md": README,
    "text/CDSPHBUpsampler.inc": UPSAMPLER,
    "text/CDSPHBDownsampler.inc": DOWNSAMPLER,
}
