#pragma once

namespace vorn
{
class VornProcessor;

/** What a rig's loudness match measures (RigMeasurement plays the DI): the integrated loudness
    (gated K-weighted power of both output channels) and sample peak of the rendered rig, and the
    trim that moves the rig towards the target loudness without pushing its peaks past the
    ceilings. Not real-time: allocates. Nothing is cached between calls. */
class RigLoudness
{
public:
    RigLoudness() = delete;

    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 128;
    /** Loudness and peak when nothing was measured. */
    static constexpr double kNothingDb = -88.0;
    /** The rig plays this much below its own level during the render (headroom for its stages);
        loudness and peak are corrected back by the same amount. */
    static constexpr double kLevelShiftDb = 12.0;
    /** Target integrated loudness (LUFS) of guitar and of bass rigs, on the played DI. The bass
        target sits where the factory bass rigs do: the played DI's bass part carries little of its
        notes' fundamentals, and a bass line with its full low end plays some 10 LU louder through
        a bass rig, so a bass rig matched higher would send such a line into the output's clip. */
    static constexpr float kGuitarTargetLufs = -13.37f;
    static constexpr float kBassTargetLufs = -23.8f;

    /** Integrated loudness (LUFS) of a two-channel signal at 48 kHz, both channels weighted 1:
        400 ms blocks every 100 ms, the absolute gate at -70 and the relative gate 10 below the
        blocks that pass it; correctionDb (the level shift of a render) is added to a measured
        value. kNothingDb when no block passes or the signal is shorter than one block. */
    static double integratedLoudness (const float* left, const float* right, int numSamples, double correctionDb = 0.0);

    /** Number of 400 ms gating blocks (starting every 100 ms) that fit in numSamples at 48 kHz. */
    static int gatingBlockCount (int numSamples) noexcept;

    /** Sample peak of both channels in dBFS, not below -100, plus correctionDb; kNothingDb when
        every sample is 0. */
    static float samplePeakDb (const float* left, const float* right, int numSamples, float correctionDb = 0.0f) noexcept;

    /** The match trim (dB) for a rig measured at `loudness` LUFS with sample peak `peakDb`, both
        corrected for the level shift: towards the target, the trimmed peak at most -1.5 dB (and,
        for guitar, at most -6.7 dB when the trim is positive), within -12 .. +12, in steps of
        0.01; 0 when nothing was measured. */
    static float trimDb (double loudness, float peakDb, bool bass) noexcept;

    /** x rounded to a multiple of 0.01, halves away from zero. */
    static float roundToHundredth (float x) noexcept;

    /** A bass rig for the measurement: bass mode on, the DIVEZI DO amp (ampModel 4), or the
        cabinet's lows summed from both mics ("cabSumLows"), which only the bass group's guitar-amp
        rig (BASSMAN BASS) sets and the rigs saved from it carry: a bass player plays it, so it is
        played the bass DI and matched to the bass target like the rest of its group. */
    static bool isBassRig (const VornProcessor& p);
};

} // namespace vorn
