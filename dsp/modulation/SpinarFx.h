#pragma once

#include "Spinar.h"

namespace vorn::dsp
{

/** The post-cabinet rotary unit: the SPINAR core with a +3.7 dB wet gain, stereo width and
    dry/wet mix. Runs any chunk length in pieces of 256 samples, so its dry copies live in fixed
    buffers and a mono chunk of any length is processed whole. Audio thread after `prepare`. */
class SpinarFx
{
public:
    static constexpr int kPiece = 256;

    /** Readies the unit at sampleRate Hz (also its switch-on from fully off): the rotors
        restart slow and width and mix take their knobs without a glide on the next chunk. */
    void prepare (double sampleRate);

    /** n samples of ch[0] (and ch[1] when nch >= 2) in place; width and mix 0..1. */
    void process (float* const* ch, int nch, int n, bool fast, float drive, float balance, float width,
                  float mix) noexcept;

    const Spinar& core() const noexcept { return spinar; }

private:
    Spinar spinar;
    float widthSmooth = -1.0f, mixSmooth = -1.0f;
    float sr = 48000.0f;
    float dry[2][kPiece] {};
    float monoRight[kPiece] {};
};

} // namespace vorn::dsp
