#include "PostStages.h"

#include "engine/FaultRecovery.h"
#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "engine/stages/DoublerStage.h"
#include "engine/stages/PostEqStage.h"
#include "engine/stages/RorevIriStage.h"
#include "engine/stages/SpaceLabStage.h"
#include "engine/stages/TransposeLowEnd.h"
#include "engine/stages/WarmthSaturator.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

namespace
{
constexpr float kHotRise = 31.6f; // +30 dB over the post stages' input: a stage running away
} // namespace

void PostStages::run (VornProcessor& p, float* const* io, int nCh, int length) noexcept
{
    // What the chain hands the post stages, held for a couple of seconds of tails: a post stage is
    // hot when it goes far beyond it, not when a player's knob made the chain itself loud.
    {
        float peak = 0.0f;
        for (int c = 0; c < nCh; ++c)
            for (int i = 0; i < length; ++i)
                peak = std::max (peak, std::abs (io[c][i]));   // a NaN never wins here
        p.postInPeak = std::max (peak, p.postInPeak * std::exp (-(float) length / (2.0f * (float) p.sampleRate)));
    }

    PostEqStage::run (p, io, nCh, length);

    // Heal: non-finite samples are silenced and the whole processor is re-prepared on the
    // message thread (a filter that produced one is in a state nothing else clears).
    bool nonFinite = false;
    for (int c = 0; c < nCh; ++c)
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (io[c][i]))
            {
                io[c][i] = 0.0f;
                nonFinite = true;
            }
    if (nonFinite)
    {
        p.warmthReady = false; // the saturator restarts from rest, so the silenced chunk stays silent
        p.graphicEq.prepare (p.sampleRate);
        p.tenEq.clearStates();
        p.resetGuitarChainState();
        FaultRecovery::publish (p);
        ++p.heals;
        p.requestReprepareBothChains();
    }

    SpaceLabStage::switchEngine (p);
    DoublerStage::run (p, io, nCh, length);
    p.timeLabStage.run (p, io, nCh, length);
    SpaceLabStage::feed (p, nCh);
    SpaceLabStage::run (p, io, nCh, length);
    RorevIriStage::run (p, io, nCh, length);

    // Heal: a hot or broken post stage silences the chunk and asks for a swap cycle. Hot means
    // above +30 dBFS and 30 dB above anything that came in lately: a chain that a control move made
    // loud (a mic level thrown up while the loudness match still lifts the quiet mic) is played,
    // and the soft clip and clamp below keep the output in range.
    const float hotLimit = std::max (VornProcessor::kScrubLimit, kHotRise * p.postInPeak);
    bool broken = false;
    for (int c = 0; c < nCh && ! broken; ++c)
        for (int i = 0; i < length; ++i)
            if (std::abs (io[c][i]) > hotLimit || std::isnan (io[c][i]))
            {
                broken = true;
                break;
            }
    if (broken)
    {
        for (int c = 0; c < nCh; ++c)
            juce::FloatVectorOperations::clear (io[c], length);
        p.warmthReady = false; // the saturator restarts from rest, so the silenced chunk stays silent
        p.rorevIri.reset();
        SpaceLabStage::clearEngines (p);
        p.doubler.reset();
        p.timeLab.reset();
        ++p.heals;
        p.requestReprepareBothChains();
    }

    // Mono collapse.
    if (nCh == 2)
    {
        p.monoAmount.setTargetValue (p.raw (rp::stereo) <= 0.5f ? 1.0f : 0.0f);
        if (p.monoAmount.isSmoothing() || p.monoAmount.getTargetValue() > 0.5f)
            for (int i = 0; i < length; ++i)
            {
                const float a = p.monoAmount.getNextValue();
                const float mid = 0.5f * (io[0][i] + io[1][i]);
                io[0][i] += a * (mid - io[0][i]);
                io[1][i] += a * (mid - io[1][i]);
            }
    }

    TransposeLowEnd::run (p, io, nCh, length);
    WarmthSaturator::run (p, io, nCh, length);

    // Output gain, with the transposition's level correction and the rig's trims.
    const int t = (int) std::lround (p.raw (rp::transpose));
    const float x = (! p.isChainB && t < 0) ? (float) -t / 12.0f : 0.0f;
    const bool frozen = p.paramsFrozen;
    float db = p.raw (rp::outGain) + (frozen ? p.frozenRigTrimDb : p.rigTrimDb.load());
    if (! p.isChainB && t < 0)
        db -= 0.87f * x * x + 1.53f * x * x * x;
    if (p.raw (rp::ampOn) <= 0.5f)
        db += 2.0f;
    const float match = frozen ? p.frozenMatchDb : p.matchDb.load();
    if ((frozen ? p.frozenMatchOn : p.matchOn.load()) && match != 0.0f)
        db += match;
    // While a swap holds the output silent, the level and side trims jump to the new rig's, so it
    // fades in at its own balance rather than gliding from the one before.
    // Chain B is silent with chain A, which holds the swap.
    const bool silent = p.isChainB ? p.owner != nullptr && p.owner->swapWindowA : p.swapGain <= 0.0f && ! p.swapFading;
    if (silent)
        p.outputGain.setCurrentAndTargetValue (std::pow (10.0f, db / 20.0f));
    else
        p.outputGain.setTargetValue (std::pow (10.0f, db / 20.0f));
    if (nCh == 2)
    {
        const bool dualTarget = p.dualAmount.getTargetValue() > 0.0f;
        const float lr = p.lrTrim.load (std::memory_order_relaxed);
        const float targetL = dualTarget ? 1.0f : std::pow (10.0f, -lr / 40.0f);
        const float targetR = dualTarget ? 1.0f : std::pow (10.0f, lr / 40.0f);
        const float k = 1.0f - std::exp (-1.0f / (0.05f * (float) p.sampleRate));
        for (int i = 0; i < length; ++i)
        {
            const float g = p.outputGain.getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                const float target = c == 0 ? targetL : targetR;
                auto& trim = p.balanceTrim[(size_t) c];
                trim += k * (target - trim);
                if (silent || std::abs (target - trim) < 1.0e-6f)
                    trim = target;
                io[c][i] *= g * trim;
            }
        }
    }
    else
    {
        for (int i = 0; i < length; ++i)
            io[0][i] *= p.outputGain.getNextValue();
    }

    // Tuner mute.
    p.tunerMuteGain.setTargetValue (p.raw (rp::tunerOn) > 0.5f && p.raw (rp::tunerMute) > 0.5f ? 0.0f : 1.0f);
    if (p.tunerMuteGain.isSmoothing() || p.tunerMuteGain.getTargetValue() < 1.0f)
        for (int i = 0; i < length; ++i)
        {
            const float g = p.tunerMuteGain.getNextValue();
            for (int c = 0; c < nCh; ++c)
                io[c][i] *= g;
        }
}

} // namespace vorn
