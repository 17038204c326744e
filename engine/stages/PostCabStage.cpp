/*
 * Carries the chain from the cabinet to the output: it blends in the synth, runs the loop pedals,
 * copies the result to the output channels and applies four more units there. Up to handOver the
 * work happens in chainBuffer, mono or stereo, and after it in place on the outputs. When the
 * chain is mono, the blend leaves the synth's stereo difference in voduruSide, flagged by
 * voduruSideInUse, for handOver to add. Fades, blend gains and the last bass amount live in the
 * processor and carry over between chunks, so prepare puts the blend and the units back to rest.
 */
#include "PostCabStage.h"

#include "FxLoopStage.h"
#include "MagnetarStage.h"
#include "VodoveStage.h"
#include "engine/VornProcessor.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
namespace
{
constexpr float kBlendSlew = 0.002f;   // per sample: the POST gains settle in about 10 ms
constexpr float kLoopSend = 0.25f;     // the FX loop's send sits 12 dB below the chain ...
// Must stay the reciprocal of the send: 0.25 times 4 is exactly 1, so a loop with no pedal playing
// leaves the level unchanged.
constexpr float kLoopReturn = 4.0f;    // ... and its return brings it back

// Zeroed and reused when large enough, else reallocated zeroed.
void sizeCleared (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    buffer.setSize (channels, samples, false, true, true);
    buffer.clear();
}

bool on (const VornProcessor& p, int slot) noexcept { return p.raw (slot) > 0.5f; }
} // namespace

void PostCabStage::prepare (VornProcessor& p)
{
    const double rate = p.sampleRate;
    const int block = std::max (1, p.internalBlock);

    p.mira.prepare (rate);
    p.spinar.prepare (rate);
    p.stardust.prepare (rate);

    // These are the resting gains, guitar at unity and synth at zero. With them voduruPostBlend
    // returns early until the synth is switched on.
    p.voduruPostDry = p.voduruPreDry = 1.0f;
    p.voduruPostSynth = p.voduruPreSynth = 0.0f;
    p.voduruPostDryTarget = 1.0f;
    p.voduruPostSynthTarget = 0.0f;
    p.voduruSideInUse = false;
    sizeCleared (p.voduruSide, 1, block);
    sizeCleared (p.voduruOut, 2, block);

    p.orbitLoop.prepare (rate, block);
    for (auto& unit : p.cepheidLoop)
        unit.prepare (rate);
    for (auto& unit : p.crescentLoop)
        unit.prepare (rate);
    p.crescentLoopLamp.store (0.0f);
    p.cepheidLoopLamp.store (0.0f);

    // A fresh keeper has cleared states and no design, so its first use designs at the new rate.
    for (auto& keeper : p.lowKeep)
        keeper = VornProcessor::LowKeep {};
    if (p.lowKeepBuffer.getNumChannels() != 2 || p.lowKeepBuffer.getNumSamples() != block)
        sizeCleared (p.lowKeepBuffer, 2, block);

    p.magnetar.prepare (rate);
}

void PostCabStage::run (VornProcessor& p, float* const* out, int nOut, int n) noexcept
{
    float* work[2] = { p.chainBuffer.getWritePointer (0), p.chainBuffer.getWritePointer (1) };
    const int nWork = p.chainStereo ? 2 : 1;

    // The order of these calls matters. Blending first sends the synth through the loop pedals
    // too, the bass amounts must be ready before MagnetarStage reads them, and the post units work
    // on the channels that handOver fills.
    voduruPostBlend (p, work, nWork, n);
    bassAmounts (p);
    fxLoop (p, work, nWork, n);
    handOver (p, work, nWork, out, nOut, n);
    postUnits (p, out, nOut, n);
}

void PostCabStage::voduruPostBlend (VornProcessor& p, float* const* work, int nWork, int n) noexcept
{
    const bool synthOn = ! p.isChainB && on (p, rp::auOn);   // chain B never plays the synth
    const bool post = synthOn && ! on (p, rp::auPre);
    // Gains away from rest keep the blend running after the synth is switched off, so it can fade
    // out instead of stopping dead.
    const bool active = synthOn || p.voduruPostDry < 1.0f || p.voduruPreDry < 1.0f || p.voduruPostSynth > 0.0f
                     || p.voduruPreSynth > 0.0f;
    // Cleared before the early return, so handOver cannot add a side signal left over from an
    // earlier chunk.
    p.voduruSideInUse = false;
    if (! active)
        return;

    // The POST learner measures the guitar after the cabinet against the synth, at the output
    // level the player set (its targets for this chunk were taken before the amp).
    if (post)
    {
        const float trimDb = p.raw (rp::outGain) + (p.paramsFrozen ? p.frozenRigTrimDb : p.rigTrimDb.load());
        p.voduruBlend[0].learn (work, nWork, p.voduruOut.getReadPointer (0), p.voduruOut.getReadPointer (1), n,
                                p.voduru.patchIndex, p.sampleRate, trimDb);
    }

    // The synth stage sets the targets in each chunk it plays POST; otherwise the synth fades out.
    const float dryTarget = post ? p.voduruPostDryTarget : 1.0f;
    // Outside POST the target is zero whatever the synth stage left behind, so a switch to PRE
    // also fades this path out.
    const float synthTarget = post ? p.voduruPostSynthTarget : 0.0f;
    p.voduruPostDryTarget = 1.0f;
    p.voduruPostSynthTarget = 0.0f;

    const float* synthL = p.voduruOut.getReadPointer (0);
    const float* synthR = p.voduruOut.getReadPointer (1);
    float dry = p.voduruPostDry, synth = p.voduruPostSynth;
    if (nWork >= 2)
    {
        for (int i = 0; i < n; ++i)
        {
            dry += kBlendSlew * (dryTarget - dry);
            synth += kBlendSlew * (synthTarget - synth);
            work[0][i] = dry * work[0][i] + synth * synthL[i];
            work[1][i] = dry * work[1][i] + synth * synthR[i];
        }
    }
    else
    {
        // A mono chain takes the synth's mid now and its side at the hand-over, where a stereo
        // output can carry it.
        float* side = p.voduruSide.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            dry += kBlendSlew * (dryTarget - dry);
            synth += kBlendSlew * (synthTarget - synth);
            // Mid and side restore the stereo synth exactly: left 0.6 and right 0.2 at full gain
            // give mid 0.4 and side 0.2, and handOver forms 0.4 + 0.2 and 0.4 - 0.2. With a single
            // output channel only the mid is heard. The side skips the FX loop.
            work[0][i] = dry * work[0][i] + synth * 0.5f * (synthL[i] + synthR[i]);
            side[i] = synth * 0.5f * (synthL[i] - synthR[i]);
        }
        p.voduruSideInUse = true;
    }
    // The glide only approaches its target, so without this snap the gains would linger near rest
    // and the blend would stay active. Starting from a dry gain of 0, the limit of 0.9999 is
    // passed after about 4600 samples, or 96 ms at 48 kHz.
    if (! post && synth < 0.0001f && dry > 0.9999f)
    {
        dry = 1.0f;
        synth = 0.0f;
    }
    p.voduruPostDry = dry;
    p.voduruPostSynth = synth;
}

void PostCabStage::bassAmounts (VornProcessor& p) noexcept
{
    auto& amount = p.bassAmount;
    const bool bassActive = amount.getTargetValue() > 0.0f || amount.isSmoothing() || amount.getCurrentValue() > 0.0f;
    p.bassAmountNow = bassActive ? amount.getCurrentValue() : 0.0f;
    // A negative memory means there is no earlier chunk, so both ends of the step start equal.
    // Amounts of 0.2 and then 0.5 give the pairs 0.2 to 0.2 and 0.2 to 0.5.
    p.bassAmountPrev = p.bassAmountMemory < 0.0f ? p.bassAmountNow : p.bassAmountMemory;
    p.bassAmountMemory = p.bassAmountNow;
}

void PostCabStage::fxLoop (VornProcessor& p, float* const* work, int nWork, int n) noexcept
{
    auto& fades = p.unitFade;
    const bool loopOn = on (p, rp::fxLoop);
    // With the loop switched off, the pass goes on until all four fades have reached zero. The
    // return sits ahead of the send gain, because any path that applies the send must also reach
    // the return gain at the end.
    if (! loopOn && fades[fadeLoopVodove] <= 0.0f && fades[fadeLoopCrescent] <= 0.0f && fades[fadeLoopOrbit] <= 0.0f
        && fades[fadeLoopCepheid] <= 0.0f)
        return;

    for (int c = 0; c < nWork; ++c)
        juce::FloatVectorOperations::multiply (work[c], kLoopSend, n);

    // Once the rig has settled, loop pedals switch over 50 ms: they sit behind a loud amp.
    const float step = p.fadesSettled ? 0.3f * p.fadeStep : p.fadeStep;
    const auto trimFlags = (std::uint32_t) p.pedalTrimFlags.load (std::memory_order_relaxed);
    // The order the board has adopted, not the one requested, so the loop pedals change places
    // only once the board's duck has reached silence.
    const std::uint64_t order = p.pedalOrderInUse;

    for (int k = 0; k < 13; ++k)
    {
        switch ((int) ((order >> (4 * k)) & 0xF))
        {
            // The fade indices serve as unit ids here, which works because the board indexes its
            // fades by unit id. Renumbering one set without the other would run the wrong pedal.
            case fadeVodove:
                // In bass mode the octave plays in front of the amp, never in the loop.
                UnitBypass::run (work, nWork, n, on (p, rp::quOn) && loopOn && p.bassAmount.getTargetValue() <= 0.0f,
                                 fades[fadeLoopVodove], step, p.dryBuffer,
                                 [&] { VodoveStage::runLoop (p, work, nWork, n); });
                break;
            case fadeCrescent:
                if (UnitBypass::run (work, nWork, n, on (p, rp::ecOn) && loopOn, fades[fadeLoopCrescent], step,
                                     p.dryBuffer, [&] { FxLoopStage::crescent (p, work, nWork, n, trimFlags); }))
                    p.crescentLoopLamp.store (p.crescentLoop[0].position(), std::memory_order_relaxed);
                break;
            case fadeOrbit:
                UnitBypass::run (work, nWork, n, on (p, rp::orOn) && loopOn, fades[fadeLoopOrbit], step, p.dryBuffer,
                                 [&] { FxLoopStage::orbit (p, work, nWork, n, trimFlags); });
                break;
            case fadeCepheid:
                if (UnitBypass::run (work, nWork, n, on (p, rp::cpOn) && loopOn, fades[fadeLoopCepheid], step,
                                     p.dryBuffer, [&] { FxLoopStage::cepheid (p, work, nWork, n, trimFlags); }))
                    p.cepheidLoopLamp.store (p.cepheidLoop[0].light(), std::memory_order_relaxed);
                break;
            default:
                break;   // board-only pedals
        }
    }

    for (int c = 0; c < nWork; ++c)
        juce::FloatVectorOperations::multiply (work[c], kLoopReturn, n);
}

void PostCabStage::handOver (VornProcessor& p, float* const* work, int nWork, float* const* out, int nOut,
                             int n) noexcept
{
    if (nOut < 1)
        return;
    juce::FloatVectorOperations::copy (out[0], work[0], n);
    if (nOut < 2)
        return;
    // A mono chain feeds the same signal to both outputs, so the side added below is what makes
    // them differ.
    juce::FloatVectorOperations::copy (out[1], nWork >= 2 ? work[1] : work[0], n);
    if (p.voduruSideInUse)
    {
        const float* side = p.voduruSide.getReadPointer (0);
        juce::FloatVectorOperations::add (out[0], side, n);
        juce::FloatVectorOperations::subtract (out[1], side, n);
    }
}

// A phase of -1 stands for no host position to follow, which is the case at a free rate and while
// the transport is stopped. A synced rate still follows the tempo when stopped.
PostCabStage::MiraTiming PostCabStage::miraTiming (const VornProcessor& p) noexcept
{
    if (! on (p, rp::miSync))
        return { dsp::Mira::rateHz (p.raw (rp::miRate), false, 0, 0.0), -1.0 };

    const int division = (int) p.raw (rp::miDiv);
    const double beats = dsp::Mira::divBeats (division);
    const float rate = dsp::Mira::rateHz (0.0f, true, division, p.tempoBpm.load());
    if (! p.hostPlaying.load())
        return { rate, -1.0 };
    // The phase is the fraction of the current cycle: with 0.5 beats per cycle, position 3.3 gives
    // 6.6 and so 0.6. Using floor keeps it in range before the song start too, where -0.125 gives
    // -0.25 and so 0.75.
    const double q = p.hostPpq.load() / beats;
    return { rate, q - std::floor (q) };
}

void PostCabStage::postUnits (VornProcessor& p, float* const* out, int nOut, int n) noexcept
{
    const int channels = std::clamp (nOut, 0, 2);
    // Two bits name the unit at each position, lowest first: hex E4 plays 0, 1, 2, 3. Each unit
    // has to appear once for all four to play.
    const unsigned code = p.postOrderCode.load (std::memory_order_relaxed);

    for (int k = 0; k < 4; ++k)
    {
        const int unit = (int) ((code >> (2 * k)) & 3u);
        switch (unit)
        {
            case 0:
            {
                const bool isOn = on (p, rp::mgOn);
                float& fade = p.unitFade[fadeMagnetar];
                // Checked before UnitBypass::run moves the fade, so only a start from fully off
                // clears the unit, and a quick off and on keeps its state.
                if (isOn && fade <= 0.0f)
                    p.magnetar.reset();
                UnitBypass::run (out, channels, n, isOn, fade, p.fadeStep, p.dryBuffer, [&]
                                 { if (channels > 0) MagnetarStage::run (p, out, channels, n); });
                break;
            }
            case 1:
            {
                const bool isOn = on (p, rp::miOn);
                float& fade = p.unitFade[fadeMira];
                if (isOn && fade <= 0.0f)
                    p.mira.prepare (p.sampleRate);   // LFO, lamps and filters cleared, controls unset
                UnitBypass::run (out, channels, n, isOn, fade, p.fadeStep, p.dryBuffer, [&]
                {
                    if (channels == 0)
                        return;
                    const auto timing = miraTiming (p);
                    p.mira.process (out, channels, n, (int) p.raw (rp::miMode), timing.rateHz, p.raw (rp::miDepth),
                                    p.raw (rp::miShape), on (p, rp::miStereo), timing.syncPhase);
                });
                break;
            }
            case 2:
            {
                const bool isOn = on (p, rp::sgOn);
                float& fade = p.unitFade[fadeSpinar];
                // This prepare runs during processing and not just at setup, so it has to stay
                // quick and must not allocate.
                if (isOn && fade <= 0.0f)
                    p.spinar.prepare (p.sampleRate);   // rotors slow, width and mix unset
                UnitBypass::run (out, channels, n, isOn, fade, p.fadeStep, p.dryBuffer, [&]
                {
                    if (channels > 0)
                        p.spinar.process (out, channels, n, on (p, rp::sgFast), p.raw (rp::sgDrive), p.raw (rp::sgBal),
                                          p.raw (rp::sgWidth), p.raw (rp::sgMix));
                });
                break;
            }
            // The mask leaves only 0 to 3, so this branch stands for unit 3 and no code value is
            // left unhandled.
            default:
            {
                const bool isOn = on (p, rp::sdOn);
                float& fade = p.unitFade[fadeStardust];
                if (isOn && fade <= 0.0f)
                    p.stardust.reset();
                UnitBypass::run (out, channels, n, isOn, fade, p.fadeStep, p.dryBuffer, [&]
                {
                    if (channels > 0)
                        p.stardust.process (out, channels, n, p.raw (rp::sdBits), p.raw (rp::sdRate),
                                            on (p, rp::sdAA), p.raw (rp::sdMix));
                });
                break;
            }
        }
    }
}

} // namespace vorn
