/*
 * Turns the mono amp signal into the cabinet's stereo output and brings it back to the level it
 * came in at. The input is kept in dryBuffer before cab A overwrites left, since the cab log, cab
 * B, the loudness match and the final crossfade read it. The order matters: the match would cancel
 * an overall gain placed before it, so the common mic distance gain comes after it. Fades, filter
 * states and match averages live in the processor and carry over from block to block, and cabMix
 * decides when the stage can be skipped.
 */
#include "CabStage.h"

#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "engine/stages/DualCabStage.h"
#include "engine/stages/SpeakerVoicing.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

void CabStage::run (VornProcessor& proc, float* left, float* right, int n) noexcept
{
    const double sr = proc.sampleRate;
    const bool bassMode = proc.raw (rp::bassOn) > 0.5f;
    proc.dualCabOn = false;

    // A capture that already holds a cabinet needs none of ours (unless the multi-capture amp,
    // which never does, is what plays).
    const auto& capture = proc.frontSlots[(size_t) VornProcessor::captureAmpSlot];
    // A capture that declares a full rig counts at once; one merely guessed to be a full rig
    // counts only while fullRigAnswer is 1.
    const bool fullRig = capture.liveLoaded.load (std::memory_order_relaxed)
                      && (capture.liveFullRigDeclared.load (std::memory_order_relaxed)
                          || (capture.liveFullRigGuessed.load (std::memory_order_relaxed)
                              && proc.fullRigAnswer.load (std::memory_order_relaxed) == 1));
    bool wanted = proc.raw (rp::cabOn) > 0.5f;
    // This replaces the cabOn switch in both directions: with such a capture playing, an active
    // bank turns the cabinet on even when cabOn is off, and no bank turns it off.
    if (proc.raw (rp::cabAuto) > 0.5f && proc.ampModelActive == 3 && fullRig)
        wanted = proc.rizuvirurBankActive >= 0;

    proc.cabDiag.fade.store (proc.cabMix, std::memory_order_relaxed);
    proc.cabDiag.levelMatch.store (proc.matchGain, std::memory_order_relaxed);
    proc.cabDiag.ampRunning.store (proc.ampModelActive, std::memory_order_relaxed);
    proc.cabDiag.playingBank.store (proc.rizuvirurBankActive, std::memory_order_relaxed);
    proc.cabDiag.cabWanted.store (wanted ? 1 : 0, std::memory_order_relaxed);
    proc.cabDiag.cabRunning.store (wanted || proc.cabMix > 0.0f ? 1 : 0, std::memory_order_relaxed);

    // A cabinet just switched off keeps running until cabMix reaches 0, so its fade-out is heard
    // in full before cab A is put to rest.
    if (! wanted && proc.cabMix <= 0.0f)
    {
        proc.cabA.rest();
        proc.chainStereo = false;
        SpeakerVoicing::highGain (proc, left, right, n);
        return;
    }
    proc.chainStereo = true;

    float* dry = proc.dryBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (dry, left, n);

    // Cab A with its two mics; a mic nearer or farther than the reference inch is levelled here.
    const bool micOn[2] { proc.raw (rp::micOn) > 0.5f, proc.raw (rp::micOn + 1) > 0.5f };
    float levels[2] { proc.raw (rp::micLevel), proc.raw (rp::micLevel + 1) };
    const float positions[2] { proc.raw (rp::micPos), proc.raw (rp::micPos + 1) };
    const bool irOn[2] { proc.raw (rp::micIrOn) > 0.5f, proc.raw (rp::micIrOn + 1) > 0.5f };
    const bool stereo = proc.raw (rp::cabStereo) > 0.5f;
    dsp::CabSim::MicExtras extras;
    double comp[2] {};
    for (int m = 0; m < 2; ++m)
    {
        const float inches = proc.raw (rp::micDist + m);
        extras.pan[m] = proc.raw (rp::micPan + m);
        extras.invert[m] = proc.raw (rp::micInv + m) > 0.5f;
        extras.alignMs[m] = proc.raw (rp::micAlign + m);
        extras.distanceMs[m] = std::max (inches, 0.0f) * 0.0254f / 343.0f * 1000.0f;
        comp[m] = distanceCompensationDb (inches);
    }
    extras.timeAligned = proc.raw (rp::cabTimeAlign) > 0.5f;
    // The part of the distance gain both mics share is held back and applied after the loudness
    // match, which would otherwise cancel it. Only the difference goes into the mic levels: with
    // mics at 1 and 12 inches, comp is 0 and about -11.5 dB, so commonComp is 0 and the second mic
    // drops by 11.5 dB.
    double commonComp = micOn[1] ? comp[1] : comp[0];
    if (micOn[0] && micOn[1])
    {
        commonComp = std::max (comp[0], comp[1]);
        if (comp[0] != comp[1])
            for (int m = 0; m < 2; ++m)
                levels[m] += (float) (comp[m] - commonComp);
    }
    proc.cabA.lowsFromMic1 = bassMode ? false : ! proc.cabSumLows.load (std::memory_order_relaxed);
    proc.cabA.process (left, n, micOn, levels, positions, irOn, proc.raw (rp::micBlend), right, stereo, &extras);

    // Cab log: how much of the input's level and top end the cabinet passes.
    if (sr != proc.cabTopHpRate)
    {
        for (auto& f : proc.cabTopHp)
        {
            // The cap keeps the corner below half the sample rate; it takes over at rates under
            // 17.5 kHz.
            f.highPass (sr, std::min (0.4 * sr, 7000.0), 0.7071067811865476);
            f.reset();
        }
        proc.cabTopHpRate = sr;
    }
    {
        double inE = 0.0, outE = 0.0, inTop = 0.0, outTop = 0.0, cross = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double d = dry[i], w = 0.5 * ((double) left[i] + (double) right[i]);
            const double hd = proc.cabTopHp[1].process (proc.cabTopHp[0].process (d));
            const double hw = proc.cabTopHp[3].process (proc.cabTopHp[2].process (w));
            inE += d * d;
            outE += w * w;
            inTop += hd * hd;
            outTop += hw * hw;
            cross += d * w;
        }
        auto add = [] (std::atomic<double>& a, double v)
        { a.store (a.load (std::memory_order_relaxed) + v, std::memory_order_relaxed); };
        add (proc.cabDiag.inEnergy, inE);
        add (proc.cabDiag.outEnergy, outE);
        add (proc.cabDiag.inTopEnergy, inTop);
        add (proc.cabDiag.outTopEnergy, outTop);
        add (proc.cabDiag.inOutCross, cross);
        proc.cabDiag.samples.store (proc.cabDiag.samples.load (std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }

    // Cab A polarity: a flip passes through silence over 20 ms instead of clicking.
    const bool invert = proc.raw (rp::cabAInv) > 0.5f;
    if (invert || proc.cabAInvFade > 0.0f)
    {
        // The gain follows a half cosine from 1 to -1: at 48 kHz the fade takes 960 samples and
        // crosses 0 after 480. Once inverted, the loop keeps running to apply the -1.
        const float step = (invert ? 1.0f : -1.0f) / (float) (0.02 * sr);
        for (int i = 0; i < n; ++i)
        {
            proc.cabAInvFade = juce::jlimit (0.0f, 1.0f, proc.cabAInvFade + step);
            const float g = std::cos (juce::MathConstants<float>::pi * proc.cabAInvFade);
            left[i] *= g;
            right[i] *= g;
        }
    }

    // The dual cab: its mix replaces both channels by the blend of cab A and cab B and leaves
    // two gain traces for the loudness match below.
    DualCabStage::run (proc, left, right, n);

    // Low-end clean-up: a gentle 40 Hz high-pass that gives back the cabinet's own low corner.
    const bool cleanOn = proc.cabCleanLows.load (std::memory_order_relaxed);
    if (cleanOn || proc.cleanLowsMix > 0.0f)
    {
        const int k = juce::jlimit (0, 2, (int) proc.raw (rp::cabType));
        if (k != proc.cleanLowsType)
        {
            static constexpr double cornerHz[3] { 70.0, 80.0, 95.0 };
            const double wc = juce::MathConstants<double>::twoPi * cornerHz[k];
            const double w40 = juce::MathConstants<double>::twoPi * 40.0;
            const double K = 2.0 * sr, K2 = K * K;
            // The numerator cancels a second-order high-pass at the cabinet's corner with Q 0.9,
            // and the denominator puts one at 40 Hz with Q 0.707 in its place. High frequencies
            // pass at gain 1, and the gain toward DC rises to (wc / w40) squared, which is 4 (12
            // dB) for the 80 Hz corner.
            const double nb1 = wc / 0.9, nb0 = wc * wc, da1 = w40 * std::sqrt (2.0), da0 = w40 * w40;
            const double a0 = K2 + da1 * K + da0;
            for (auto& f : proc.cleanLows)
            {
                f.b0 = (K2 + nb1 * K + nb0) / a0;
                f.b1 = (2.0 * nb0 - 2.0 * K2) / a0;
                f.b2 = (K2 - nb1 * K + nb0) / a0;
                f.a1 = (2.0 * da0 - 2.0 * K2) / a0;
                f.a2 = (K2 - da1 * K + da0) / a0;
            }
            proc.cleanLowsType = k;
        }
        const float step = cleanOn ? proc.fadeStep : -proc.fadeStep;
        for (int i = 0; i < n; ++i)
        {
            proc.cleanLowsMix = juce::jlimit (0.0f, 1.0f, proc.cleanLowsMix + step);
            const double w = (double) (proc.cleanLowsMix * proc.cleanLowsMix * (3.0f - 2.0f * proc.cleanLowsMix));
            const double l = left[i], r = right[i];
            left[i] = (float) (l + (proc.cleanLows[0].process (l) - l) * w);
            right[i] = (float) (r + (proc.cleanLows[1].process (r) - r) * w);
        }
        // Cleared only once nothing of the filters is heard, so the next fade-in starts without
        // old state.
        if (! cleanOn && proc.cleanLowsMix <= 0.0f)
            for (auto& f : proc.cleanLows)
                f.reset();
    }

    // Loudness match: the cabinet settles to its input's level, learning only while the guitar
    // plays, slowly except for the first seconds after a change.
    if (proc.matchReset.exchange (false))
        proc.matchFastCount = (int) (4.0 * sr);
    DualCabStage::beforeMatch (proc, left, right, n);
    {
        const bool legacy = proc.cabMatchV.load (std::memory_order_relaxed) < 2;
        // The gate follows the conditioned input rather than the amp's output, so noise the amp
        // adds does not count as playing.
        const float* key = proc.conditionedInput.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            const double d = dry[i];
            const double l = left[i], r = right[i];
            const double p = stereo ? 0.5 * (l * l + r * r) : l * l;
            const float k = std::abs (key[i]);
            const float c = k > proc.matchKeyEnv ? proc.matchKeyAttack : proc.matchKeyRelease;
            proc.matchKeyEnv = proc.matchKeyEnv * c + k * (1.0f - c);
            if (proc.matchKeyEnv > VornProcessor::kMatchKeyFloor)
            {
                double alpha = proc.matchSlowCoef;
                if (legacy)
                    alpha = proc.matchFastCoef;
                else if (proc.matchFastCount > 0)
                {
                    // The countdown runs only while the gate is open, so the 4 s are seconds of
                    // playing, not of elapsed time.
                    alpha = proc.matchFastCoef;
                    --proc.matchFastCount;
                }
                proc.matchDryPower = alpha * proc.matchDryPower + (1.0 - alpha) * d * d;
                proc.matchWetPower = alpha * proc.matchWetPower + (1.0 - alpha) * p;
                if (proc.matchDryPower > 1.0e-9 && proc.matchWetPower > 1.0e-12)
                {
                    // The square root turns the power ratio into a gain: dry 0.04 over wet 0.01
                    // gives 2. The limits are about 12 dB either way. While the gate is closed,
                    // both averages and the gain hold still.
                    const float target = juce::jlimit (0.25f, 4.0f, (float) std::sqrt (proc.matchDryPower / proc.matchWetPower));
                    proc.matchGain += (target - proc.matchGain) * (1.0f - proc.matchGlideCoef);
                }
            }
            left[i] *= proc.matchGain;
            right[i] *= proc.matchGain;
        }
    }
    // Must follow the match, which would otherwise measure the gain applied here and cancel it.
    DualCabStage::afterMatch (proc, left, right, n);

    // Distance compensation, glided so that moving a mic never clicks.
    const float compGain = (float) std::pow (10.0, commonComp / 20.0);
    if (! (commonComp == 0.0 && proc.distCompGain == 1.0f))
    {
        const float c = (float) std::exp (-1.0 / (0.015 * sr));
        for (int i = 0; i < n; ++i)
        {
            proc.distCompGain = proc.distCompGain * c + compGain * (1.0f - c);
            // Landing exactly on the target lets the test above skip the loop once the gain is
            // back at 1.
            if (std::abs (proc.distCompGain - compGain) <= 1.0e-6f)
                proc.distCompGain = compGain;
            left[i] *= proc.distCompGain;
            right[i] *= proc.distCompGain;
        }
    }

    // Cabinet on/off crossfade against the stage's input.
    if (! (wanted && proc.cabMix >= 1.0f))
    {
        const float step = wanted ? proc.fadeStep : -proc.fadeStep;
        for (int i = 0; i < n; ++i)
        {
            proc.cabMix = juce::jlimit (0.0f, 1.0f, proc.cabMix + step);
            // The dry signal is mono, so at weight 0 both channels carry the same samples, and
            // after a fade-out the next block can take the early exit.
            const float w = proc.cabMix * proc.cabMix * (3.0f - 2.0f * proc.cabMix);
            left[i] = dry[i] + (left[i] - dry[i]) * w;
            right[i] = dry[i] + (right[i] - dry[i]) * w;
        }
    }

    SpeakerVoicing::clean (proc, left, right, n);
    SpeakerVoicing::highGain (proc, left, right, n);
}

void CabStage::resetLevel (VornProcessor& proc, bool gainToo) noexcept
{
    // Both averages restart from 0 with the same coefficient, so their ratio is usable from the
    // first samples. Without gainToo the present gain stays until the match moves it, which avoids
    // a level jump.
    proc.matchDryPower = proc.matchWetPower = 0.0;
    proc.matchKeyEnv = 0.0f;
    proc.matchFastCount = (int) (4.0 * proc.sampleRate);
    if (gainToo)
        proc.matchGain = 1.0f;
}

double CabStage::distanceCompensationDb (float inches) noexcept
{
    // A mic closer than the 1-inch reference hears more proximity and level; farther, less.
    if (std::abs (inches - 1.0f) <= 0.001f)
        return 0.0;
    // The curve meets 0 dB at 1 inch, where 25.4 + 76 is 101.4; 0 inches gives about +2.5 dB and
    // 12 inches about -11.5 dB. Distances outside 0 to 12 count as the nearer limit.
    const double d = juce::jlimit (0.0, 12.0, (double) inches);
    return 20.0 * std::log10 (101.4 / (25.4 * d + 76.0));
}

} // namespace vorn
