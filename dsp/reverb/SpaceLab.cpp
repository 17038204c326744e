// SpaceLab: preparing, configuring, resetting, the onset gate, the silence sleep and the block judge; the network, the shimmer and the tanks are in the part files beside it.
#include "SpaceLab.h"
#include "SpaceLabCommon.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

using namespace spacelab;

namespace
{
/** Line base lengths in ms of the three delay sets; SPRING uses the plate set, IR the hall set. */
const float* lineTable (int algo) noexcept
{
    // Eight base lengths per set, one for each delay line. `configure` multiplies them by a size
    // factor, so they are proportions as much as times.
    static const float hall[8] { 41.1f, 47.3f, 53.9f, 61.7f, 67.3f, 73.9f, 83.1f, 97.3f };
    static const float room[8] { 13.1f, 15.7f, 17.9f, 19.3f, 23.1f, 26.3f, 29.9f, 33.7f };
    static const float plate[8] { 9.7f, 11.3f, 13.9f, 16.1f, 18.7f, 21.1f, 24.7f, 27.3f };
    if (algo == 1)
        return room;
    if (algo == 2 || algo == 3)
        return plate;
    // Any value other than 1, 2 or 3 lands here, so the caller always gets a valid table.
    return hall;
}

// Largest absolute sample over all channels. With no channels or no samples the loops don't run
// and the result is 0, which the silence tests read as quiet.
inline float peakOf (float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (channels[c][i]));
    return peak;
}

inline void zeroAll (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        std::fill (channels[c], channels[c] + numSamples, 0.0f);
}

// Truncates to whole samples and adds four spare ones: 0.25 s at 48 kHz gives 12004.
inline int ringSize (double sr, double seconds) noexcept { return (int) (sr * seconds) + 4; }

// Settings for the older engine's `tankA`. `prepare` applies them only in the legacy flavour,
// after the tank has been prepared.
shimopen::Tune stringTankTune() noexcept
{
    shimopen::Tune t;
    t.decaySec = 20.0f;
    t.dampHz = 14000.0f;
    t.loCutHz = 20.0f;
    t.lineModMs = 0.0f;
    t.grainALevel = 0.33f;
    t.grainBLevel = 0.0f;
    t.grainHpHz = 150.0f;
    t.grainLpHz = 6000.0f;
    t.grainMs = 200.0f;
    t.width = 1.0f;
    t.presence = 0.0f;
    t.lineMs = 70.0f;
    t.diffusion = 0.85f;
    t.inputHpHz = 250.0f;
    t.apModMs = 0.05f;
    t.lines = 8.0f;
    t.grainMode = 2.0f;
    t.mix = 1.0f;
    t.lowDecaySec = 1.5f;
    t.lowHz = 700.0f;
    t.lowBoostDb = 6.0f;
    t.alignMs = 0.0f;
    t.lowOrder = 2.0f;
    return t;
}

// Companion of `stringTankTune` for `stringsA`, likewise applied only in the legacy flavour.
shimopen::StringsTune stringTankStrings() noexcept
{
    shimopen::StringsTune t;
    t.voices = 6.0f;
    t.driftCents = 1.5f;
    t.vibCents = 14.0f;
    t.vibHz = 5.5f;
    t.drive = 2.5f;
    t.bowMix = 0.7f;
    t.bodyGain = 1.0f;
    t.lpHz = 4500.0f;
    t.hpHz = 250.0f;
    t.attackSec = 0.25f;
    t.delayMs = 6.0f;
    t.spreadMs = 18.0f;
    return t;
}
} // namespace

SpaceLab::SpaceLab() = default;

// `flavour` is const, so an engine keeps one set of rules for life. The default constructor leaves
// it at `current`, which is also what the twin gets.
SpaceLab::SpaceLab (Flavour f) : flavour (f)
{
}

SpaceLab::~SpaceLab() = default;

// Designs one second-order corner with Q 0.7071 (Butterworth). The frequency is first held between
// 5 Hz and 0.49 of the rate, which keeps it below Nyquist.
void SpaceLab::designCorner (Biquad& section, bool highPass, float hz) noexcept
{
    const double sr = sampleRate;
    const double f = std::clamp ((double) hz, 5.0, 0.49 * sr);
    // At 48 kHz the limit is 2000 Hz: an 8000 Hz corner tries the matched design first, while a 90
    // Hz one goes straight to the ordinary design. If `matched` returns false, the ordinary design
    // below serves as the fallback, so the section gets a design either way.
    if (f >= sr / 24.0)
    {
        const double hp[3] { 1.0, 0.0, 0.0 };
        const double lp[3] { 0.0, 0.0, f * f };
        if (section.matched (sr, highPass ? Biquad::highPassForm : Biquad::lowPassForm, highPass ? hp : lp, f, 0.7071))
            return;
    }
    if (highPass)
        section.highPass (sr, f, 0.7071);
    else
        section.lowPass (sr, f, 0.7071);
}

void SpaceLab::prepare (double newRate, int newBlock)
{
    // The judging buffers are sized from this value, so they hold at least 32 samples even when a
    // smaller block is announced.
    blockSize = std::max (newBlock, 32);
    sampleRate = newRate;

    irBuffer.setSize (2, blockSize);
    irBuffer.clear();
    irSlot.prepare (sampleRate);
    net.irDamp[0] = net.irDamp[1] = 0.0f;

    // The flavour decides which engines are prepared: the current one gets the spectral freeze,
    // both plates and a twin, the older one gets `tankA` and `stringsA`. The CLASSIC FB tank and
    // strings are prepared for both.
    const bool legacy = flavour == Flavour::legacy174;
    if (! legacy)
        spectralFreeze.prepare (sampleRate);

    // Ring sizes must stay above the lengths `configure` can set. Lines are capped at 0.235 s
    // against 0.25 s here; at size 1 the longest diffuser is 1.5 * 12.73 = 19.1 ms against 30 ms,
    // and the longest spring allpass is 4.3 ms against 20 ms. Raise these when raising those.
    net.preDelay.allocate (ringSize (sampleRate, 0.26));
    for (auto& l : net.lines)
        l.allocate (ringSize (sampleRate, 0.25));
    for (auto& d : net.diffusers)
        d.ring.allocate (ringSize (sampleRate, 0.03));
    for (auto& a : net.springAllpass)
        a.ring.allocate (ringSize (sampleRate, 0.02));

    // One-pole coefficient for a 10 ms time constant, about 0.0021 at 48 kHz.
    net.envCoef = 1.0f - std::exp (-1.0f / (0.01f * (float) sampleRate));
    net.envL = net.envR = net.envSum = 0.0f;

    for (auto& hp : net.outHighPass)
    {
        designCorner (hp, true, 90.0f);
        hp.reset();
    }

    // Shimmer send filters and engines.
    const float top = 0.49f * (float) sampleRate;
    designCorner (net.cfbSendLp1, false, std::min (top, 8000.0f));
    designCorner (net.cfbSendLp2, false, std::min (top, 8000.0f));
    designCorner (net.cfbSendHp, true, std::min (top, 60.0f));
    if (! legacy)
    {
        airPlate.tuning = nullptr;
        airPlate.prepare (sampleRate);
        violinPlate.tuning = &PlateShim::violinTune();
        violinPlate.prepare (sampleRate);
    }
    else
    {
        tankA.prepare (sampleRate);
        stringsA.prepare (sampleRate);
    }
    cfbTank.prepare (sampleRate);
    cfbStrings.prepare (sampleRate);
    vConfigure();
    if (legacy)
    {
        tankA.configure (stringTankTune());
        stringsA.configure (stringTankStrings());
        const float sr = (float) sampleRate;
        auto step = [sr] (float seconds) { return 1.0f - coefFor (seconds, sr); };
        tankEnvFastCoef = step (0.003f);
        tankEnvHoldCoef = step (0.4f);
        tankGateFallCoef = step (0.8f);
        tankGateRiseCoef = step (0.01f);
    }
    // Runs after the rings are allocated and the engines prepared, because it clears them through
    // `reset`.
    restart();

    // At 48 kHz these come to 24000, 4800, 384 and 960 samples. `xfadeSamples` is kept at 1 or
    // more because `judgeBlock` divides by it.
    closeAfter = (int) std::llround (0.5 * sampleRate);
    commitAfter = (int) std::llround (0.1 * sampleRate);
    holdSamples = (int) std::llround (0.008 * sampleRate);
    xfadeSamples = std::max (1, (int) std::llround (0.02 * sampleRate));

    // The twin that judges onsets is built here, never on the audio thread.
    twin.reset();
    gateFlags.assign ((size_t) blockSize, 0);
    if (! isTwin && ! legacy)
    {
        twinScratch.setSize (2, blockSize);
        twinScratch.clear();
        twin = std::make_unique<SpaceLab>();
        // Must be set before the twin's own `prepare`, which would otherwise build a twin of its
        // own, and so on without end.
        twin->isTwin = true;
        twin->prepare (sampleRate, blockSize);
    }
}

void SpaceLab::configure (int algo, float size, bool full) noexcept
{
    net.algoCur = algo;
    net.sizeCur = size;
    const float* table = lineTable (algo);
    const float base = algo == 1 ? 0.60f : 0.45f;
    const float sr = (float) sampleRate;
    const float scale = base + 1.1f * size;
    const float cap = (float) (0.235 * sampleRate);
    for (int k = 0; k < 8; ++k)
    {
        net.targetLen[k] = std::min (scale * table[k] * 0.001f * sr, cap);
        if (full)
            net.curLen[k] = net.targetLen[k];
    }
    if (full)
    {
        // At size 0.5 the factor is 1, so the first diffuser is 4.77 ms, truncated to 228 samples
        // at 48 kHz. The floor of 1 keeps a length from reaching zero.
        const float x = size + 0.5f;
        const float ms[4] { 4.77f, 3.59f, 12.73f, 9.31f };
        const float gain = algo == 2 ? 0.75f : (algo == 1 ? 0.55f : 0.65f);
        for (int d = 0; d < 4; ++d)
        {
            net.diffusers[d].length = std::max (1, (int) (x * ms[d] * 0.001f * sr));
            net.diffusers[d].gain = gain;
        }
    }
    // These depend on the rate alone, so they are set on every call, whatever the algorithm, size
    // or `full`.
    const double springMs[6] { 1.3, 1.7, 2.3, 2.9, 3.7, 4.3 };
    for (int a = 0; a < 6; ++a)
    {
        net.springAllpass[a].length = std::max (1, (int) (sampleRate * springMs[a] * 0.001));
        net.springAllpass[a].gain = 0.7f;
    }
}

void SpaceLab::restartGlides() noexcept
{
    net.refCompSm = net.inputTrimSm = 1.0f;
    net.shimLoopScale = net.shimLoopScaleSm = 1.0f;
    net.wetHpAmount = net.wetLpAmount = 0.0f;
    net.followSm = 0.0f;
    net.lowGain = net.shimGate = 0.0f;
}

void SpaceLab::restart() noexcept
{
    net.lastStyle = 0;
    // The line modulation starts where construction starts it, so the engine sounds the same
    // whatever it played before.
    constexpr double kStartPhase[8] { 0.0, 0.13, 0.27, 0.41, 0.55, 0.69, 0.83, 0.97 };
    std::copy (std::begin (kStartPhase), std::end (kStartPhase), std::begin (net.linePhase));

    // -1 stands for no algorithm and no size chosen yet, the same values `NetState` is constructed
    // with.
    net.algoCur = net.algoPending = -1;
    net.sizeCur = -1.0f;
    net.configured = false;
    reset();
    restartGlides();
}

void SpaceLab::reset() noexcept
{
    net.lowState[0] = net.lowState[1] = 0.0f;
    net.asleep = false;
    net.silentSamples = 0;
    net.preDelay.clear();
    net.envL = net.envR = net.envSum = 0.0f;
    clearNetworkRings();
    shimReset();
    std::fill (std::begin (net.dampState), std::end (net.dampState), 0.0f);
    net.shimFade = 0.0f;
    net.inPeakHold = 0.0f;
    net.overSamples = 0;
    net.outHighPass[0].reset();
    net.outHighPass[1].reset();
    net.configured = false;
    net.powL = net.powR = net.powPeak = net.balance = net.balanceSm = 0.0f;
    holdEnergy = holdRefEnergy = 0.0f;
    // The admission state returns to open and unarmed, so the first sound after a reset enters
    // directly without being judged, and a trial in progress is dropped.
    holdGain = 1.0f;
    frozenSamples = 0;
    inputOpen = true;
    armed = false;
    twinActive = false;
    silenceCount = gateCount = holdCount = xfadePos = 0;
}

// Per-sample state machine. A sample at or above 1e-4 (-80 dBFS) arms the gate and refills the
// hold; quiet samples first use up the hold, then count towards closing. At 48 kHz the gate closes
// on the 24384th quiet sample in a row: 384 of hold, then 24000 counted. The twin always gets 1,
// which is how it hears what this engine keeps out.
float SpaceLab::gateInput (float inL, float inR, float freezeAmount) noexcept
{
    // The older engine admits everything.
    if (isTwin || flavour == Flavour::legacy174)
        return 1.0f;
    if (freezeAmount > 0.5f)
    {
        inputOpen = armed = true;
        silenceCount = holdCount = 0;
        return 1.0f;
    }
    // Once closed, loud input does not reopen the gate here. That takes a freeze, a finished trial
    // in `judgeBlock`, or a reset.
    if (! inputOpen)
        return 0.0f;
    if (std::max (std::abs (inL), std::abs (inR)) >= 1.0e-4f)
    {
        armed = true;
        holdCount = holdSamples;
        silenceCount = 0;
        return 1.0f;
    }
    if (holdCount > 0)
    {
        --holdCount;
        silenceCount = 0;
        return 1.0f;
    }
    // Silence counts only after something has been heard, so an engine that has just been reset
    // stays open however long it waits.
    if (armed && ++silenceCount >= closeAfter)
    {
        inputOpen = false;
        silenceCount = holdCount = 0;
        return 0.0f;
    }
    return 1.0f;
}

// Used in both directions: engine to twin when a trial starts, twin to engine when the sound is
// accepted. `isTwin`, the gate and its counters are not copied, so callers set them afterwards.
void SpaceLab::copyAudioFrom (const SpaceLab& other)
{
    if (&other == this)
        return;
    inputTrim = other.inputTrim;
    followAmount = other.followAmount;
    healFade = other.healFade;
    healFadeStep = other.healFadeStep;
    clipCount = other.clipCount;
    sampleRate = other.sampleRate;
    blockSize = other.blockSize;
    // Vectors of equal size are copied in place, so a twin prepared like its engine copies
    // without allocating.
    net = other.net;
    cfbTank = other.cfbTank;
    cfbStrings = other.cfbStrings;
    violinPlate.copyAudioFrom (other.violinPlate);
    airPlate.copyAudioFrom (other.airPlate);
}

void SpaceLab::process (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
{
    // A twin runs the bare network, with no judging and no sleep of its own.
    if (isTwin)
    {
        processNet (channels, numChannels, numSamples, s);
        return;
    }
    if (flavour == Flavour::current && judgeBlock (channels, numChannels, numSamples, s))
        return;

    const bool hasAudio = numChannels > 0 && numSamples > 0;
    // The threshold is about -110 dBFS. Freeze always counts as not quiet, so a sleeping engine
    // wakes for it even on silent input; an empty block counts as quiet otherwise.
    const bool quietIn = hasAudio ? (peakOf (channels, numChannels, numSamples) < 3.0e-6f && ! s.freeze) : ! s.freeze;
    if (net.asleep && quietIn)
    {
        zeroAll (channels, numChannels, numSamples);
        return;
    }
    net.asleep = false;
    processNet (channels, numChannels, numSamples, s);
    silenceBookkeeping (channels, numChannels, numSamples, quietIn);
}

void SpaceLab::silenceBookkeeping (float* const* channels, int numChannels, int numSamples, bool quietIn) noexcept
{
    const float peakOut = peakOf (channels, numChannels, numSamples);
    if (quietIn && peakOut < 1.0e-4f)
    {
        // Counted in whole blocks: at 48 kHz with 512-sample blocks, the 47th quiet block in a row
        // (24064 samples) passes the 24000 limit.
        net.silentSamples += numSamples;
        if (net.silentSamples > (int) (0.5 * sampleRate))
        {
            // Input below -110 dBFS and tail below -80 dBFS for half a second: drop the tail
            // and stop computing until the input returns.
            const float keepScale = net.shimLoopScale, keepScaleSm = net.shimLoopScaleSm;
            // `reset` would open and disarm the gate, letting the next short noise straight into
            // the tail. Saving these across it keeps the pause in force while the engine sleeps.
            const bool keepOpen = inputOpen, keepArmed = armed;
            const int keepSilence = silenceCount, keepHold = holdCount;
            reset();
            net.shimLoopScale = keepScale;
            net.shimLoopScaleSm = keepScaleSm;
            inputOpen = keepOpen;
            armed = keepArmed;
            silenceCount = keepSilence;
            holdCount = keepHold;
            net.asleep = true;
            net.silentSamples = 0;
            zeroAll (channels, numChannels, numSamples);
        }
    }
    else
    {
        net.silentSamples = 0;
    }
}

// Tries out a sound that follows a pause. This engine plays on with its gate closed while the
// twin, started from the same state, takes the sound in; the output stays this engine's until the
// sound has lasted, then crossfades to the twin, whose state is copied back. Returns true when the
// block is finished, false when `process` must still render it.
bool SpaceLab::judgeBlock (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
{
    const bool hasAudio = numChannels > 0 && numSamples > 0;
    // IR is excluded both as the requested and as the running algorithm, because `copyAudioFrom`
    // does not carry the IR engine.
    if (! inputOpen && ! twinActive && ! s.freeze && armed && s.algo != kIr && net.algoCur != kIr && hasAudio)
    {
        if (peakOf (channels, numChannels, numSamples) >= 1.0e-4f)
        {
            // The twin is built in prepare; a twin that does not fit this engine cannot be
            // replaced here without allocating, so the block then plays as usual.
            if (twin == nullptr || twin->sampleRate != sampleRate || twin->blockSize < blockSize
                || numSamples > (int) gateFlags.size() || numSamples > twinScratch.getNumSamples())
                return false;
            // Both networks now hold the same tail, so their outputs differ only by the new sound
            // and can be crossfaded.
            twin->copyAudioFrom (*this);
            twin->isTwin = true;
            twin->twinActive = false;
            twin->inputOpen = true;
            twin->net.asleep = false;
            twin->silenceCount = 0;
            twinActive = true;
            gateCount = holdCount = xfadePos = 0;
        }
    }
    if (! twinActive)
        return false;

    if (s.freeze)
    {
        // A freeze admits the pending sound at once.
        copyAudioFrom (*twin);
        inputOpen = armed = true;
        isTwin = twinActive = false;
        net.asleep = false;
        silenceCount = gateCount = holdCount = xfadePos = 0;
        return false;
    }
    // Outside the contract (a block longer than prepared): play it as usual rather than write
    // past the judging buffers.
    if (numSamples > (int) gateFlags.size() || numSamples > twinScratch.getNumSamples())
        return false;

    const int n = numSamples;
    const bool stereo = numChannels > 1;
    const float peakIn = peakOf (channels, numChannels, n);
    const bool quietIn = hasAudio ? peakIn < 3.0e-6f : true;

    // The input must be copied and flagged before `processNet` overwrites `channels` in place.
    // Mono input feeds both twin channels.
    auto* tL = twinScratch.getWritePointer (0);
    auto* tR = twinScratch.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        const float a = channels[0][i];
        const float b = stereo ? channels[1][i] : a;
        gateFlags[(size_t) i] = std::max (std::abs (a), std::abs (b)) >= 1.0e-4f ? 1 : 0;
        tL[i] = a;
        tR[i] = b;
    }
    // The chain writes these before every block, so the twin needs them anew each time, not just
    // from the copy that started the trial.
    twin->inputTrim = inputTrim;
    twin->followAmount = followAmount;
    twin->processNet (twinScratch.getArrayOfWritePointers(), 2, n, s);

    net.asleep = false;
    processNet (channels, numChannels, n, s);

    // A crossfade may span several blocks; a non-zero `xfadePos` means one is already under way.
    bool fading = xfadePos > 0;
    for (int i = 0; i < n; ++i)
    {
        if (! fading)
        {
            if (gateFlags[(size_t) i] != 0)
            {
                // `gateCount` adds up loud samples, which need not be adjacent. At 48 kHz, gaps of
                // up to 384 quiet samples, such as zero crossings, neither count nor cancel; the
                // 4800th loud sample starts the fade. A burst of 2000 loud samples followed by
                // silence is dropped at the 385th quiet one.
                holdCount = holdSamples;
                if (++gateCount < commitAfter)
                    continue;
                fading = true;
            }
            else
            {
                if (holdCount > 0)
                {
                    --holdCount;
                    continue;
                }
                if (gateCount > 0)
                {
                    // Too short to be playing: the burst never reaches the tail.
                    gateCount = holdCount = xfadePos = 0;
                    // The gate stays closed, so the next loud block starts a fresh trial from this
                    // engine's untouched tail.
                    twinActive = false;
                    break;
                }
                continue;
            }
        }

        // The weight rises from 0 by 1/`xfadeSamples` per sample: halfway, at 480 of 960, it is
        // 0.5. Channels beyond the second fade to the twin's left output.
        const float w = std::clamp ((float) xfadePos / (float) xfadeSamples, 0.0f, 1.0f);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* src = c < 2 ? (c == 0 ? tL : tR) : tL;
            channels[c][i] += w * (src[i] - channels[c][i]);
        }
        if (++xfadePos >= xfadeSamples)
        {
            // The twin has already rendered the whole block, so its remaining samples are taken as
            // they are. The copied state then carries on from the end of this block.
            for (int j = i + 1; j < n; ++j)
                for (int c = 0; c < numChannels; ++c)
                    channels[c][j] = (c == 1 ? tR : tL)[j];
            copyAudioFrom (*twin);
            inputOpen = armed = true;
            isTwin = twinActive = false;
            silenceCount = gateCount = holdCount = xfadePos = 0;
            net.asleep = false;
            net.silentSamples = 0;
            return true;
        }
    }

    // If this puts the engine to sleep, its `reset` also clears `twinActive`, ending any trial.
    silenceBookkeeping (channels, numChannels, n, quietIn);
    return true;
}

} // namespace vorn::dsp
