#include "RigLoudness.h"

#include "dsp/core/KWeighting.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn
{
namespace
{
// Gating blocks of 400 ms that start every 100 ms, at the measuring rate of 48 kHz.
constexpr int kGateBlock = 19200;
constexpr int kGateHop = 4800;
// Offset of the loudness scale: a full-scale 997 Hz sine on one channel reads -3.01 LUFS.
constexpr double kLoudnessOffsetDb = -0.691;
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateDb = -10.0;
constexpr double kPowerFloor = 1e-20;
constexpr float kPeakFloorDb = -100.0f;

// Ceilings of the trimmed peak: -1.5 dB for any trim, and 5.2 dB lower still (-6.7 dB) for
// raising a guitar rig. Bass rigs have no second ceiling.
constexpr float kPeakCeilingDb = -1.5f;
constexpr float kPositiveTrimMarginDb = 5.2f;
constexpr float kTrimLimitDb = 12.0f;

double blockLoudness (double power) noexcept { return kLoudnessOffsetDb + 10.0 * std::log10 (power + kPowerFloor); }

} // namespace

int RigLoudness::gatingBlockCount (int numSamples) noexcept
{
    return numSamples < kGateBlock ? 0 : (numSamples - kGateBlock) / kGateHop + 1;
}

double RigLoudness::integratedLoudness (const float* left, const float* right, int numSamples, double correctionDb)
{
    const int blocks = gatingBlockCount (numSamples);
    if (blocks == 0)
        return kNothingDb;

    // Weighted power per sample, both channels weighted 1; filters start from rest.
    dsp::KWeighting weightL, weightR;
    weightL.prepare (kSampleRate);
    weightR.prepare (kSampleRate);
    std::vector<double> z ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const double yL = weightL.process ((double) left[i]);
        const double yR = weightR.process ((double) right[i]);
        z[(size_t) i] = yL * yL + yR * yR;
    }

    std::vector<double> power ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        const auto* first = z.data() + (size_t) b * kGateHop;
        double sum = 0.0;
        for (int i = 0; i < kGateBlock; ++i)
            sum += first[i];
        power[(size_t) b] = sum / kGateBlock;
    }

    // Mean power of the blocks louder than `threshold`, and how many there were.
    const auto gatedMean = [&power] (double threshold, int& count) {
        double sum = 0.0;
        count = 0;
        for (const double p : power)
            if (blockLoudness (p) > threshold)
            {
                sum += p;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    int passed = 0;
    const double absoluteMean = gatedMean (kAbsoluteGateLufs, passed);
    if (passed == 0)
        return kNothingDb;
    // A block counts when it passes both gates.
    const double relative = std::max (blockLoudness (absoluteMean) + kRelativeGateDb, kAbsoluteGateLufs);
    const double finalMean = gatedMean (relative, passed);
    if (passed == 0)
        return kNothingDb;
    return blockLoudness (finalMean) + correctionDb;
}

float RigLoudness::samplePeakDb (const float* left, const float* right, int numSamples, float correctionDb) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    if (! (peak > 0.0f))
        return (float) kNothingDb;
    return std::max (20.0f * std::log10 (peak), kPeakFloorDb) + correctionDb;
}

float RigLoudness::roundToHundredth (float x) noexcept
{
    return std::round (x * 100.0f) / 100.0f;
}

float RigLoudness::trimDb (double loudness, float peakDb, bool bass) noexcept
{
    if (loudness <= kNothingDb)
        return 0.0f;
    const float target = bass ? kBassTargetLufs : kGuitarTargetLufs;
    const float towardsTarget = (float) ((double) target - loudness);
    const float d = std::min (kPeakCeilingDb - peakDb, towardsTarget);
    float trim = d < -kTrimLimitDb ? -kTrimLimitDb : roundToHundredth (std::min (d, kTrimLimitDb));
    if (! bass && trim > 0.0f)
        trim = std::max (0.0f, std::min (kPeakCeilingDb - (peakDb + kPositiveTrimMarginDb), trim));
    // The positive-trim ceiling is not on the 0.01 grid; the stored trim always is.
    return roundToHundredth (trim);
}

bool RigLoudness::isBassRig (const VornProcessor& p)
{
    const auto* bassOn = p.apvts.getRawParameterValue ("bassOn");
    const auto* ampModel = p.apvts.getRawParameterValue ("ampModel");
    return (bassOn != nullptr && bassOn->load() > 0.5f) || (ampModel != nullptr && (int) ampModel->load() == 4)
           || (bool) p.apvts.state.getProperty ("cabSumLows", false);
}

} // namespace vorn
