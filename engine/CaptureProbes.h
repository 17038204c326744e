#pragma once

#include "nam/DSP.h"

#include <vector>

namespace vorn
{

/** Plays a decaying power chord into the model at six drive levels (-18..12 dB) and writes to
    out[0..5] the make-up gain (dB) that brings each level back to the level at 0 dB drive.
    Loading thread only; the caller resets the model afterwards. */
void measureDriveCompDb (nam::DSP& model, double sampleRate, int blockSize, float* out);

/** measureDriveCompDb on copies of the model as it stands, which is left as it was. For a model
    with a bound on its memory (nam::DSP::GetMemorySamples) the six levels play at once on up to
    `threads` threads (the calling one among them): level i on a copy of `warm` (the model just
    reset and warmed up for this rate and block) that first hears the end of level i - 1 again.
    Otherwise one copy plays them in turn. Measures exactly what measureDriveCompDb measures on the
    model itself. Loading threads only. */
void measureDriveCompDbOnCopies (const nam::DSP& model, const nam::DSP& warm, double sampleRate, int blockSize,
                                 float* out, int threads);

/** Plays the chord at nine drive levels (-24..24 dB), near silence and at full level, and writes
    to out[0..8] how many dB the model's gain drops at full level: how hard it saturates.
    Loading thread only; the caller resets the model afterwards. */
void measureSaturationDb (nam::DSP& model, double sampleRate, int blockSize, float* out);

/** measureSaturationDb on copies of a model that has just been reset and warmed up for this
    rate and block (and has a copy, nam::DSP::clone): every run starts from a fresh copy instead of
    another warm-up, on up to `threads` threads (the calling one among them). Measures exactly what
    measureSaturationDb measures on the model itself; the model is left as it was. Loading
    threads only. */
void measureSaturationDbOnCopies (const nam::DSP& warm, double sampleRate, int blockSize, float* out, int threads);

/** The probe chord: an open E power chord (E2, B2, E3) of decaying partials, scaled to a peak. */
std::vector<float> probeChord (double sampleRate, int length, float peak);

} // namespace vorn
