#include "SpaceLab.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace vorn::dsp
{

namespace
{
constexpr int kIr = 4;

/** Line base lengths in ms of the three delay sets; SPRING uses the plate set, IR the hall set. */
const float* lineTable (int algo) noexcept
{
    static const float hall[8] { 41.1f, 47.3f, 53.9f, 61.7f, 67.3f, 73.9f, 83.1f, 97.3f };
    static const float room[8] { 13.1f, 15.7f, 17.9f, 19.3f, 23.1f, 26.3f, 29.9f, 33.7f };
    static const float plate[8] { 9.7f, 11.3f, 13.9f, 16.1f, 18.7f, 21.1f, 24.7f, 27.3f };
    if (algo == 1)
        return room;
    if (algo == 2 || algo == 3)
        return plate;
    return hall;
}

/** Modulation rate factor of each line: no two lines share a rate, so their pitch wobbles
    never line up into an audible chorus. */
const float* lineRates() noexcept
{
    static const float rates[8] { 1.0f, 0.731f, 1.213f, 0.867f, 1.371f, 0.613f, 1.093f, 0.789f };
    return rates;
}

/** sin (2 pi x) for x in [0, 1): folded to a quarter turn and an odd Taylor polynomial through
    degree 11, within 2e-7 of the true sine. Free of calls, so a loop over the eight lines
    stays in vector registers. */
inline float sinTurns (float x) noexcept
{
    float y = 2.0f * (x - (x >= 0.5f ? 1.0f : 0.0f));  // [-1, 1): sin (pi y)
    const float ay = std::abs (y);
    const float z = std::copysign (std::min (ay, 1.0f - ay), y);  // [-0.5, 0.5], same sine
    const float u = z * z;
    constexpr float c1 = 3.14159265f, c3 = -5.16771278f, c5 = 2.55016404f, c7 = -0.599264530f,
                    c9 = 0.0821458866f, c11 = -0.00737043094f;
    return z * (c1 + u * (c3 + u * (c5 + u * (c7 + u * (c9 + u * c11)))));
}

/** One butterfly stage of the eight-point Hadamard transform: pairs `span` apart in blocks of
    2 span become their sum and difference. */
template <int span>
inline void hadamardStage (float* a) noexcept
{
    for (int j = 0; j < 8; j += 2 * span)
        for (int m = j; m < j + span; ++m)
        {
            const float p = a[m], q = a[m + span];
            a[m] = p + q;
            a[m + span] = p - q;
        }
}

inline float coefFor (float seconds, float sr) noexcept { return std::exp (-1.0f / (seconds * sr)); }

inline void stepTo (float& x, float target, float k) noexcept { x += (target - x) * k; }

inline void stepSnap (float& x, float target, float k, float snap) noexcept
{
    if (x == target)
        return;
    x += (target - x) * k;
    if (std::abs (x - target) < snap)
        x = target;
}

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

inline int ringSize (double sr, double seconds) noexcept { return (int) (sr * seconds) + 4; }

// Shimmer loop: the loop-gain weight per algorithm and the largest loop gain allowed.
constexpr float kShimAlgoK[5] { 1.0f, 0.3f, 0.3f, 0.3f, 1.0f };
constexpr float kShimLoopMax = 1.6179169f;
constexpr float kPlateReturnGain = 3.0f;

// CLASSIC FB: return gain, tank return, direct strings level (16 / 3), swell and attack times,
// sustain threshold (18.474 dB under the held peak), onset shrink, level boost and its ramp.
constexpr float kCfbReturnGain = 1.835f;
constexpr float kCfbTankReturn = 0.307f;
constexpr float kCfbDirect = 5.33333349f;
constexpr float kCfbSwellMs = 1170.73096f;
constexpr float kCfbAttackMs = 392.13f;
constexpr float kCfbSustainRatio = 0.11920651f;
constexpr float kCfbOnsetShrink = 0.413f;
constexpr float kCfbLevelDb = 0.468f;
constexpr float kCfbLevelMs = 2735.0f;

// The older engine's string tank: its tank return, the string return (7.5 over the return gain
// of 3), the gate floor 24 dB under the held peak and the gate's hold, s.
constexpr float kTankReturn = 0.3f;
constexpr float kTankStrings = 2.5f;
constexpr float kTankGateFloor = 0.0630957f;
constexpr float kTankGateHold = 0.3f;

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

SpaceLab::SpaceLab (Flavour f) : flavour (f)
{
}

SpaceLab::~SpaceLab() = default;

void SpaceLab::designCorner (Biquad& section, bool highPass, float hz) noexcept
{
    const double sr = sampleRate;
    const double f = std::clamp ((double) hz, 5.0, 0.49 * sr);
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
    blockSize = std::max (newBlock, 32);
    sampleRate = newRate;

    irBuffer.setSize (2, blockSize);
    irBuffer.clear();
    irSlot.prepare (sampleRate);
    net.irDamp[0] = net.irDamp[1] = 0.0f;

    const bool legacy = flavour == Flavour::legacy174;
    if (! legacy)
        spectralFreeze.prepare (sampleRate);

    net.preDelay.allocate (ringSize (sampleRate, 0.26));
    for (auto& l : net.lines)
        l.allocate (ringSize (sampleRate, 0.25));
    for (auto& d : net.diffusers)
        d.ring.allocate (ringSize (sampleRate, 0.03));
    for (auto& a : net.springAllpass)
        a.ring.allocate (ringSize (sampleRate, 0.02));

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
    net.lastStyle = 0;
    // A preparation starts the line modulation where construction does, so a prepared engine
    // sounds the same whatever it played before.
    constexpr double kStartPhase[8] { 0.0, 0.13, 0.27, 0.41, 0.55, 0.69, 0.83, 0.97 };
    std::copy (std::begin (kStartPhase), std::end (kStartPhase), std::begin (net.linePhase));

    net.algoCur = net.algoPending = -1;
    net.sizeCur = -1.0f;
    net.configured = false;
    reset();
    restartGlides();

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
        const float x = size + 0.5f;
        const float ms[4] { 4.77f, 3.59f, 12.73f, 9.31f };
        const float gain = algo == 2 ? 0.75f : (algo == 1 ? 0.55f : 0.65f);
        for (int d = 0; d < 4; ++d)
        {
            net.diffusers[d].length = std::max (1, (int) (x * ms[d] * 0.001f * sr));
            net.diffusers[d].gain = gain;
        }
    }
    const double springMs[6] { 1.3, 1.7, 2.3, 2.9, 3.7, 4.3 };
    for (int a = 0; a < 6; ++a)
    {
        net.springAllpass[a].length = std::max (1, (int) (sampleRate * springMs[a] * 0.001));
        net.springAllpass[a].gain = 0.7f;
    }
}

void SpaceLab::clearNetworkRings() noexcept
{
    for (auto& l : net.lines)
        l.clear();
    for (auto& d : net.diffusers)
        d.ring.clear();
    for (auto& a : net.springAllpass)
        a.ring.clear();
}

void SpaceLab::vConfigure() noexcept
{
    shimopen::Tune tank;
    tank.decaySec = 22.0f;
    tank.dampHz = 9500.0f;
    tank.loCutHz = 105.455f;
    tank.lineModMs = 0.0f;
    tank.grainALevel = 0.25f;
    tank.grainBLevel = 0.0f;
    tank.grainHpHz = 150.0f;
    tank.grainLpHz = 6000.0f;
    tank.grainMs = 200.0f;
    tank.width = 1.0f;
    tank.presence = 0.0f;
    tank.lineMs = 70.0f;
    tank.diffusion = 0.85f;
    tank.inputHpHz = 250.0f;
    tank.apModMs = 0.05f;
    tank.lines = 10.523f;
    tank.grainMode = 2.0f;
    tank.mix = 1.0f;
    tank.lowDecaySec = 4.905f;
    tank.lowHz = 340.0f;
    tank.lowBoostDb = 6.0f;
    tank.alignMs = 0.0f;
    tank.lowOrder = 2.0f;
    cfbTank.configure (tank);

    shimopen::StringsTune strings;
    strings.voices = 6.0f;
    strings.driftCents = 0.326f;
    strings.vibCents = 7.0f;
    strings.vibHz = 5.5f;
    strings.drive = 2.5f;
    strings.bowMix = 0.7f;
    strings.bodyGain = 1.0f;
    strings.lpHz = 3000.0f;
    strings.hpHz = 250.0f;
    strings.attackSec = 0.25f;
    strings.delayMs = 6.0f;
    strings.spreadMs = 18.0f;
    cfbStrings.configure (strings);

    const float sr = (float) sampleRate;
    auto step = [sr] (float seconds) { return 1.0f - coefFor (seconds, sr); };
    net.cfbCoefFast = step (0.005f);
    net.cfbCoefSlow = step (0.2f);
    net.cfbCoefRise = step (0.05f);
    net.cfbCoefFall = step (0.08f);
    net.cfbTiltCoef = 1.0f - std::exp (-2.0f * kPiF * 3000.0f / sr);
    net.cfbTiltRise = step (0.3f);
    net.cfbTiltFall = step (1.5f);
    net.cfbLevelRise = step (0.3f);
}

void SpaceLab::shimReset() noexcept
{
    net.cfbSendLp1.reset();
    net.cfbSendLp2.reset();
    net.cfbSendHp.reset();
    net.shimOutL = net.shimOutR = 0.0f;
    airPlate.reset();
    violinPlate.reset();
    cfbTank.clear();
    cfbStrings.clear();
    if (flavour == Flavour::legacy174)
    {
        tankA.clear();
        stringsA.clear();
        tankEnvFast = tankEnvHold = 0.0f;
        tankGate = 1.0f;
        tankQuietCount = 0;
    }
    net.cfbEnvFast = net.cfbEnvSlow = net.cfbPeakHold = net.cfbSustain = 0.0f;
    net.cfbSwell = 0.08f;
    net.cfbRefractory = 0;
    net.cfbSinceOnset = 1.0e9f;
    net.cfbTiltEnv = 0.0f;
    net.cfbTiltLp[0] = net.cfbTiltLp[1] = 0.0f;
    net.cfbLevel = 1.0f;
    net.cfbActive = 0.0f;
}

void SpaceLab::shimLoopLimit() noexcept
{
    auto& n = net;
    n.shimLoopScale = 1.0f;
    if (! (n.shimGate > 1.0e-4f && n.freezeSm < 0.999f && n.algoCur >= 0 && n.algoCur <= 3))
        return;
    const float p = std::pow (n.shimmerSm, 1.6f);
    const float t = std::max (n.decaySm, 0.1f) * (1.0f + 1.2f * p);
    const float x = (t - 1.0f) / 9.0f;
    float k = x < 0.0f ? 0.42f : 0.42f + 0.22f * std::min (1.0f, x);
    k *= kShimAlgoK[n.algoCur];
    float lenSum = 0.0f;
    for (float l : n.curLen)
        lenSum += l;
    const float L = lenSum / (8.0f * (float) sampleRate);
    const float g = std::pow (10.0f, -3.0f * L / t);
    const float loop = k * p / std::sqrt (std::max (1.0f - g * g, 1.0e-6f));
    if (loop > kShimLoopMax)
        n.shimLoopScale = kShimLoopMax / loop;
}

void SpaceLab::shimStyleChange (int style) noexcept
{
    if (style == net.lastStyle)
        return;
    net.lastStyle = style;
    if (flavour == Flavour::legacy174)
    {
        // The string tank keeps its state across a change to it; CLASSIC FB starts clear.
        if (style == 6)
        {
            vConfigure();
            shimReset();
        }
        return;
    }
    if (style == 0)
        violinPlate.reset();
    else if (style == 9)
        airPlate.reset();
    else if (style == 6)
    {
        vConfigure();
        shimReset();
    }
}

void SpaceLab::shimStep (float send, int style) noexcept
{
    auto& n = net;
    if (flavour == Flavour::legacy174)
    {
        if (style == 6)
            cfbStep (send);
        else
            stringTankStep (send);
        n.shimRan = true;
        return;
    }
    if (style == 0 || style == 9)
    {
        const float feed = n.shimmerSm * n.shimGate * (1.0f - n.freezeSm);
        (style == 0 ? violinPlate : airPlate).process (send, n.decaySm, feed, n.shimOutL, n.shimOutR);
        n.shimRan = true;
    }
    else if (style == 6)
    {
        cfbStep (send);
        n.shimRan = true;
    }
}

void SpaceLab::cfbStep (float send) noexcept
{
    auto& n = net;
    const float sr = (float) sampleRate;
    float y = (float) n.cfbSendLp1.process (send);
    y = (float) n.cfbSendLp2.process (y);
    y = (float) n.cfbSendHp.process (y);
    const float a = std::abs (y);

    n.cfbEnvFast += (a - n.cfbEnvFast) * n.cfbCoefFast;
    n.cfbEnvSlow += (n.cfbEnvFast - n.cfbEnvSlow) * n.cfbCoefSlow;

    if (n.cfbRefractory > 0)
        --n.cfbRefractory;
    if (n.cfbRefractory == 0 && n.cfbEnvFast < 1.1f * n.cfbEnvSlow)
        n.cfbRefractory = -1;
    else if (n.cfbRefractory == -1 && n.cfbEnvFast > 1.0e-5f && n.cfbEnvFast > 2.0f * n.cfbEnvSlow)
    {
        // An onset: the swell and the level boost fall back part of the way.
        n.cfbSustain *= kCfbOnsetShrink;
        n.cfbActive *= kCfbOnsetShrink;
        n.cfbPeakHold = n.cfbEnvFast;
        n.cfbRefractory = (int) (0.08f * sr);
        n.cfbSinceOnset = 0.0f;
    }
    n.cfbPeakHold = std::max (n.cfbPeakHold, n.cfbEnvFast);
    if (n.cfbEnvFast > kCfbSustainRatio * n.cfbPeakHold)
        n.cfbSustain += 1.0f / sr;
    if (n.cfbEnvFast > 1.0e-4f)
        n.cfbActive += 1.0f / sr;

    const float u = 1000.0f * n.cfbSinceOnset / kCfbAttackMs;
    n.cfbSinceOnset += 1.0f / sr;
    const float v = 1000.0f * n.cfbSustain / kCfbSwellMs;

    const float swellTarget = v < 1.0f ? 0.08f + 0.92f * std::pow (v, 0.69f) : 1.0f;
    n.cfbSwell += (swellTarget - n.cfbSwell) * (swellTarget > n.cfbSwell ? n.cfbCoefRise : n.cfbCoefFall);
    const float attack = u < 1.0f ? 0.4f + 0.6f * (0.5f - 0.5f * std::cos (kPiF * u)) : 1.0f;

    const float sendGain = n.shimmerSm * n.shimGate * (1.0f - n.freezeSm) * n.shimLoopScaleSm;
    cfbTank.returnGain = kCfbTankReturn;
    cfbTank.shimmerGain = n.cfbSwell;

    float voice[16] {};
    cfbStrings.process (cfbTank.shimmerOut, voice);
    const int count = cfbStrings.voiceCount, lines = cfbTank.lineCount;
    float sum[2] {};
    if (count > 0)
    {
        const float k = std::sqrt (6.0f / (float) count);
        for (int i = 0; i < count; ++i)
        {
            cfbTank.voiceBank[i % 2][(i / 2) % lines] += 0.5f * k * n.cfbSwell * std::tanh (2.4f * voice[i]);
            sum[i % 2] += k * voice[i];
        }
    }
    cfbTank.process (sendGain * y * attack, n.shimOutL, n.shimOutR);

    float o[2] { n.shimOutL + kCfbDirect * n.cfbSwell * sum[0], n.shimOutR + kCfbDirect * n.cfbSwell * sum[1] };

    const float lx = (1000.0f * n.cfbActive - kCfbSwellMs) / kCfbLevelMs;
    const float levelTarget = lx < 0.0f ? 1.0f : std::pow (10.0f, kCfbLevelDb * std::min (1.0f, lx) / 20.0f);
    n.cfbLevel += (levelTarget - n.cfbLevel) * (levelTarget > n.cfbLevel ? n.cfbLevelRise : n.cfbCoefFall);
    o[0] *= n.cfbLevel;
    o[1] *= n.cfbLevel;

    n.cfbTiltEnv += (a - n.cfbTiltEnv) * (a > n.cfbTiltEnv ? n.cfbTiltRise : n.cfbTiltFall);
    const float dB = 20.0f * std::log10 (n.cfbTiltEnv + 1.0e-9f);
    const float xr = (dB + 58.04f) / 5.454f;
    const float gT = std::pow (10.0f, std::clamp (xr, -1.0f, 1.0f) * 9.173f / 20.0f) - 1.0f;
    for (int c = 0; c < 2; ++c)
    {
        n.cfbTiltLp[c] += (o[c] - n.cfbTiltLp[c]) * n.cfbTiltCoef;
        o[c] += gT * (o[c] - n.cfbTiltLp[c]);
    }

    n.shimOutL = 1.2f * std::tanh (o[0] / 1.2f);
    n.shimOutR = 1.2f * std::tanh (o[1] / 1.2f);
    if (! std::isfinite (n.shimOutL) || ! std::isfinite (n.shimOutR))
    {
        shimReset();
        n.shimOutL = n.shimOutR = 0.0f;
    }
}

void SpaceLab::stringTankStep (float send) noexcept
{
    auto& n = net;
    const float amt = n.shimmerSm * n.shimGate;
    float y = (float) n.cfbSendLp1.process (send);
    y = (float) n.cfbSendLp2.process (y);
    y = (float) n.cfbSendHp.process (y);

    tankEnvFast += tankEnvFastCoef * (std::abs (y) - tankEnvFast);
    if (tankEnvFast > tankEnvHold)
        tankEnvHold = tankEnvFast;
    else
        tankEnvHold += tankEnvHoldCoef * (tankEnvFast - tankEnvHold);
    float target = 1.0f;
    if (tankEnvFast < kTankGateFloor * tankEnvHold)
    {
        // More than 24 dB under the held peak: after 0.3 s the strings let go.
        ++tankQuietCount;
        target = (float) tankQuietCount < kTankGateHold * (float) sampleRate ? 1.0f : 0.0f;
    }
    else
    {
        tankQuietCount = 0;
    }
    tankGate += (tankGate <= target ? tankGateRiseCoef : tankGateFallCoef) * (target - tankGate);

    const float sendGain = amt * (1.0f - n.freezeSm) * n.shimLoopScaleSm;
    tankA.returnGain = kTankReturn;
    tankA.shimmerGain = tankGate;
    float voice[16] {};
    stringsA.process (tankA.shimmerOut, voice);
    const int count = stringsA.voiceCount, lines = tankA.lineCount;
    float sum[2] {};
    if (count > 0)
    {
        const float k = std::sqrt (6.0f / (float) count);
        for (int v = 0; v < count; ++v)
        {
            tankA.voiceBank[v % 2][(v / 2) % lines] += 0.5f * k * tankGate * std::tanh (2.4f * voice[v]);
            sum[v % 2] += k * voice[v];
        }
    }
    tankA.process (y * sendGain, n.shimOutL, n.shimOutR);
    const float r = kTankStrings * tankGate;
    n.shimOutL = 0.6f * std::tanh ((n.shimOutL + r * sum[0]) / 0.6f);
    n.shimOutR = 0.6f * std::tanh ((n.shimOutR + r * sum[1]) / 0.6f);
    if (! std::isfinite (n.shimOutL) || ! std::isfinite (n.shimOutR))
    {
        shimReset();
        n.shimOutL = n.shimOutR = 0.0f;
    }
}

void SpaceLab::loopHoldMeasure() noexcept
{
    if (frozenSamples <= 0)
        return;
    float e = 0.0f;
    for (float st : net.dampState)
        e += st * st;
    if (frozenSamples != 1)
        e = holdEnergy + (1.0f - coefFor (0.3f, (float) sampleRate)) * (e - holdEnergy);
    holdEnergy = e;
    if (frozenSamples < (int) (0.5 * sampleRate))
    {
        // The first half second of a full freeze sets the level the loop then keeps.
        holdRefEnergy = e;
        holdGain = 1.0f;
    }
    else if (holdRefEnergy > 1.0e-12f)
    {
        const float r = 0.002f * std::log ((holdRefEnergy + 1.0e-20f) / (e + 1.0e-20f));
        const float target = 1.0f + std::clamp (r, -0.0015f, 0.0015f);
        holdGain += 0.0005f * (target - holdGain);
    }
}

void SpaceLab::shimReturn (float& wetL, float& wetR) noexcept
{
    auto& n = net;
    if (! (n.shimGate > 1.0e-4f))
    {
        if (n.shimRan)
        {
            // The gate has shut: every shimmer engine starts the next switch-on from silence.
            shimReset();
            n.shimFade = 0.0f;
            n.shimRan = false;
        }
        return;
    }
    if (n.shimFade < 1.0f)
        n.shimFade = std::min (1.0f, n.shimFade + 1.0f / (0.3f * (float) sampleRate));
    const float shape = n.shimFade < 1.0f ? 0.5f - 0.5f * std::cos (kPiF * n.shimFade) : 1.0f;
    const int style = n.lastStyle;
    float wetScale = 1.0f;
    if (flavour == Flavour::legacy174)
        wetScale = style == 6 ? 1.0f - 0.65f * n.shimGate : 1.0f;
    else if (style == 0 || style == 9)
    {
        // The plate's own wet steps down as far as the gate is open: a jump to the plate's
        // share at once would cut the ringing network's tail in one sample, an audible click.
        const float hall = (style == 0 ? PlateShim::violinTune() : PlateShim::tune())[PlateTune::hall];
        wetScale = 1.0f + (hall - 1.0f) * n.shimGate;
    }
    else if (style == 6)
        wetScale = 1.0f - 0.65f * n.shimGate;
    wetL *= wetScale;
    wetR *= wetScale;
    const float r = (style == 6 ? kCfbReturnGain : kPlateReturnGain) * n.shimmerSm * n.shimGate * (1.0f - n.freezeSm) * shape;
    wetL += n.shimOutL * r;
    wetR += n.shimOutR * r;
}

void SpaceLab::restartGlides() noexcept
{
    net.refCompSm = net.inputTrimSm = 1.0f;
    net.shimLoopScale = net.shimLoopScaleSm = 1.0f;
    net.wetHpAmount = net.wetLpAmount = 0.0f;
    net.followSm = 0.0f;
    net.lowGain = net.shimGate = 0.0f;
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
    holdGain = 1.0f;
    frozenSamples = 0;
    inputOpen = true;
    armed = false;
    twinActive = false;
    silenceCount = gateCount = holdCount = xfadePos = 0;
}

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
    if (armed && ++silenceCount >= closeAfter)
    {
        inputOpen = false;
        silenceCount = holdCount = 0;
        return 0.0f;
    }
    return 1.0f;
}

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
    if (isTwin)
    {
        processNet (channels, numChannels, numSamples, s);
        return;
    }
    if (flavour == Flavour::current && judgeBlock (channels, numChannels, numSamples, s))
        return;

    const bool hasAudio = numChannels > 0 && numSamples > 0;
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
        net.silentSamples += numSamples;
        if (net.silentSamples > (int) (0.5 * sampleRate))
        {
            // Input below -110 dBFS and tail below -80 dBFS for half a second: drop the tail
            // and stop computing until the input returns.
            const float keepScale = net.shimLoopScale, keepScaleSm = net.shimLoopScaleSm;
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

bool SpaceLab::judgeBlock (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
{
    const bool hasAudio = numChannels > 0 && numSamples > 0;
    if (! inputOpen && ! twinActive && ! s.freeze && armed && s.algo != kIr && net.algoCur != kIr && hasAudio)
    {
        if (peakOf (channels, numChannels, numSamples) >= 1.0e-4f)
        {
            // The twin is built in prepare; a twin that does not fit this engine cannot be
            // replaced here without allocating, so the block then plays as usual.
            if (twin == nullptr || twin->sampleRate != sampleRate || twin->blockSize < blockSize
                || numSamples > (int) gateFlags.size() || numSamples > twinScratch.getNumSamples())
                return false;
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
    twin->inputTrim = inputTrim;
    twin->followAmount = followAmount;
    twin->processNet (twinScratch.getArrayOfWritePointers(), 2, n, s);

    net.asleep = false;
    processNet (channels, numChannels, n, s);

    bool fading = xfadePos > 0;
    for (int i = 0; i < n; ++i)
    {
        if (! fading)
        {
            if (gateFlags[(size_t) i] != 0)
            {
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
                    twinActive = false;
                    break;
                }
                continue;
            }
        }

        const float w = std::clamp ((float) xfadePos / (float) xfadeSamples, 0.0f, 1.0f);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* src = c < 2 ? (c == 0 ? tL : tR) : tL;
            channels[c][i] += w * (src[i] - channels[c][i]);
        }
        if (++xfadePos >= xfadeSamples)
        {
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

    silenceBookkeeping (channels, numChannels, n, quietIn);
    return true;
}

void SpaceLab::processNet (float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept
{
    auto& n = net;
    const float sr = (float) sampleRate;

    // Wet corner filters: a filter switched on from fully faded out starts from clear states.
    if (s.wetHp != n.wetHpHz)
    {
        if (s.wetHp > 0.0f)
        {
            if (n.wetHpAmount <= 0.0f)
                for (auto& b : n.wetHighPass)
                    b.reset();
            for (auto& b : n.wetHighPass)
                designCorner (b, true, s.wetHp);
        }
        n.wetHpHz = s.wetHp;
    }
    if (s.wetLp != n.wetLpHz)
    {
        if (s.wetLp > 0.0f)
        {
            if (n.wetLpAmount <= 0.0f)
                for (auto& b : n.wetLowPass)
                    b.reset();
            for (auto& b : n.wetLowPass)
                designCorner (b, false, s.wetLp);
        }
        n.wetLpHz = s.wetLp;
    }
    const float lowTarget = s.wetLoDb == 0.0f ? 0.0f : std::pow (10.0f, s.wetLoDb / 20.0f) - 1.0f;

    // IR feed: the whole block through the convolution at once.
    if ((s.algo == kIr || n.algoCur == kIr) && numSamples <= std::min (blockSize, irBuffer.getNumSamples()) && numChannels > 0)
    {
        irBuffer.copyFrom (0, 0, channels[0], numSamples);
        irBuffer.copyFrom (1, 0, channels[numChannels > 1 ? 1 : 0], numSamples);
        if (irLoaded.load (std::memory_order_acquire))
        {
            irSlot.process (irBuffer.getWritePointer (0), irBuffer.getWritePointer (1), numSamples);
        }
        else
        {
            irBuffer.clear();
        }
    }

    if (! n.configured)
    {
        configure (s.algo, s.size, true);
        n.decaySm = s.decay;
        n.preSm = s.pre;
        n.mixSm = s.mix;
        n.dampSm = s.damp;
        n.modSm = s.mod;
        n.shimmerSm = s.shimmer;
        n.freezeSm = s.freeze ? 1.0f : 0.0f;
        n.algoFade = 1.0f;
        n.algoFadeDir = 0;
        n.configured = true;
    }
    else if (s.algo != n.algoCur && n.algoFadeDir == 0)
    {
        n.algoPending = s.algo;
        n.algoFadeDir = -1;
    }
    if (n.algoFadeDir == 0 && s.algo == n.algoCur && std::abs (s.size - n.sizeCur) > 0.002f)
        configure (n.algoCur, s.size, false);

    shimLoopLimit();

    // Reference compensation: a setting whose tail holds more energy than the reference's is
    // brought down to the reference's level.
    float refComp = 1.0f;
    if (s.refDecay > 0.0f && ! s.freeze && n.algoCur >= 0 && n.algoCur <= 3
        && (std::abs (s.decay - s.refDecay) > 0.01f || std::abs (s.size - s.refSize) > 0.002f))
    {
        float sum = 0.0f;
        for (float l : n.targetLen)
            sum += l;
        const float meanT = sum / (8.0f * sr);
        const float base = n.algoCur == 1 ? 0.60f : 0.45f;
        const float meanRef = meanT * (1.1f * s.refSize + base) / std::max (1.1f * s.size + base, 0.001f);
        const float q = 1.0f + n.shimGate * 1.2f * std::pow (n.shimmerSm, 1.6f);
        const float d = std::max (s.decay, 0.1f);
        const float tC = std::min (std::max (20.0f, d), d * q);
        const float gC = std::pow (10.0f, -3.0f * meanT / tC);
        const float dR = std::max (s.refDecay, 0.1f);
        const float tR = std::min (std::max (20.0f, dR), dR * q);
        const float gR = std::pow (10.0f, -3.0f * meanRef / tR);
        refComp = std::min (1.0f, std::sqrt ((1.0f - gC * gC) / std::max (1.0f - gR * gR, 1.0e-6f)));
    }

    const float holdDecay = n.freezeSm > 0.5f
                                ? 1.0f
                                : std::pow (10.0f, -3.0f / ((1.0f + n.shimGate * 1.2f * std::pow (n.shimmerSm, 1.6f))
                                                            * std::max (n.decaySm, 0.1f) * sr));

    shimStyleChange (s.shimStyle);

    const float k20 = 1.0f - coefFor (0.02f, sr);
    const float k400 = 1.0f - coefFor (0.4f, sr);
    const float k80 = 1.0f - coefFor (0.08f, sr);
    const float k35 = 1.0f - coefFor (0.035f, sr);
    const float k50 = 1.0f - coefFor (0.05f, sr);
    const float k30 = 1.0f - coefFor (0.03f, sr);
    const float k500 = 1.0f - coefFor (0.5f, sr);
    const float kPow = 1.0f - coefFor (0.01f, sr);
    const float cPeak = coefFor (0.3f, sr);
    const float kLow = 1.0f - std::exp (-2.0f * kPiF * 200.0f / sr);
    const float fadeStep = 1.0f / (0.04f * sr);
    const float e = n.envCoef > 0.0f ? n.envCoef : 0.02f;
    const float* rates = lineRates();
    const bool stereo = numChannels > 1;
    const float shimTarget = s.shimOn ? 1.0f : 0.0f;
    const float freezeTarget = s.freeze ? 1.0f : 0.0f;
    const float hpTarget = n.wetHpHz > 0.0f ? 1.0f : 0.0f;
    const float lpTarget = n.wetLpHz > 0.0f ? 1.0f : 0.0f;
    const double invSr = 1.0 / sampleRate;
    const float ln10 = 2.302585093f;
    float blockPeak = 0.0f;
    float dampX = -1.0f, cD = 0.0f, dampFreeze = -1.0f;
    const bool legacy = flavour == Flavour::legacy174;
    float lossArgSeen[8], lossGain[8] {};
    std::fill (std::begin (lossArgSeen), std::end (lossArgSeen), std::numeric_limits<float>::quiet_NaN());

    // With no channel there is nothing to run per sample; the block's preparation and the
    // guard still take place.
    const int loopSamples = numChannels > 0 ? numSamples : 0;
    // The shimmer's lengthening power repeats exactly once its control has settled: taken again
    // only when the smoothed value moves (the first sample always takes it: NaN equals nothing).
    float shimmerSeen = std::numeric_limits<float>::quiet_NaN(), shimmerPow = 0.0f;
    for (int i = 0; i < loopSamples; ++i)
    {
        stepTo (n.decaySm, s.decay, k20);
        stepTo (n.preSm, s.pre, k400);
        stepTo (n.mixSm, s.mix, k20);
        stepTo (n.dampSm, s.damp, k20);
        stepTo (n.shimmerSm, s.shimmer, k20);
        stepTo (n.shimGate, shimTarget, k20);
        stepTo (n.modSm, s.mod, k80);
        stepTo (n.freezeSm, freezeTarget, k35);
        if (legacy)
        {
            // Loop hold: counts the samples of a full freeze; leaving it restores the loop gain.
            if (n.freezeSm > 0.999f)
                frozenSamples = std::min (frozenSamples, (1 << 30) - 1) + 1;
            else
            {
                holdGain = 1.0f;
                frozenSamples = 0;
            }
        }

        if (n.algoFadeDir != 0)
        {
            n.algoFade += (float) n.algoFadeDir * fadeStep;
            if (n.algoFadeDir < 0 && n.algoFade <= 0.0f)
            {
                // Halfway through an algorithm change: the new algorithm starts from an empty
                // network; the pre-delay and the wet filters keep their state.
                n.algoFade = 0.0f;
                clearNetworkRings();
                shimReset();
                std::fill (std::begin (n.dampState), std::end (n.dampState), 0.0f);
                configure (n.algoPending, s.size, true);
                n.algoFadeDir = 1;
            }
            else if (n.algoFadeDir > 0 && n.algoFade >= 1.0f)
            {
                n.algoFade = 1.0f;
                n.algoFadeDir = 0;
            }
        }

        const float d = std::max (n.decaySm, 0.1f);
        // The shimmer's lengthening is skipped while its gate is fully shut (it multiplies to 0).
        if (n.shimGate != 0.0f && ! (n.shimmerSm == shimmerSeen))
        {
            shimmerSeen = n.shimmerSm;
            shimmerPow = std::pow (n.shimmerSm, 1.6f);
        }
        const float lengthen = n.shimGate != 0.0f ? n.shimGate * 1.2f * shimmerPow * (1.0f - n.freezeSm) : 0.0f;
        const float tEff = std::min (std::max (20.0f, d), d * (1.0f + lengthen));
        // The older engine opens its damping as it freezes.
        const float open = legacy ? 1.0f - n.freezeSm : 1.0f;
        const float x = (n.algoCur == 2 ? 0.3f : 0.15f + 0.75f * n.dampSm) * open;
        if (x != dampX || open != dampFreeze)
        {
            // The damping corner only moves while the damp control (or the freeze) glides.
            dampX = x;
            dampFreeze = open;
            cD = std::exp (-2.0f * kPiF * (18000.0f - 16500.0f * x) / sr) * open;
        }
        const double rate = 0.3 + 1.2 * (double) n.modSm;
        const float depth = 0.0003f * sr * n.modSm * (legacy ? 1.0f - 0.6f * n.freezeSm : 1.0f);
        stepSnap (n.refCompSm, refComp, k50, 1.0e-6f);
        const float wetGain = 4.0f * n.mixSm * (n.algoCur == 1 ? 0.9f : 0.7f) * n.algoFade * n.refCompSm;
        const float dryGain = 1.0f - 0.5f * n.mixSm;
        stepSnap (n.inputTrimSm, inputTrim, k30, 1.0e-6f);

        const float in0 = channels[0][i];
        const float in1 = stereo ? channels[1][i] : in0;

        if (n.algoCur == kIr)
        {
            float wet[2];
            for (int c = 0; c < 2; ++c)
            {
                n.irDamp[c] = cD * n.irDamp[c] + (1.0f - cD) * irBuffer.getSample (c, i);
                wet[c] = (float) n.outHighPass[c].process (n.irDamp[c]);
            }
            const float g = n.algoFade * n.mixSm * 0.8f;
            if (stereo)
            {
                channels[0][i] = dryGain * in0 + g * wet[0];
                channels[1][i] = dryGain * in1 + g * wet[1];
            }
            else
            {
                channels[0][i] = dryGain * in0 + g * (wet[0] + wet[1]) * 0.5f;
            }
            continue;
        }

        // Mono sum with anti-cancellation: opposite-phase input still drives the network.
        float mono = 0.5f * (in0 + in1);
        n.envL += e * (std::abs (in0) - n.envL);
        n.envR += e * (std::abs (in1) - n.envR);
        n.envSum += e * (std::abs (in0 + in1) - n.envSum);
        const float envTotal = n.envL + n.envR;
        if (envTotal >= 1.0e-8f)
        {
            const float r = n.envSum / envTotal;
            if (r <= 0.995f)
            {
                const float sum = in0 + in1;
                float sign;
                if (sum != 0.0f)
                    sign = sum > 0.0f ? 1.0f : -1.0f;
                else
                {
                    const float pick = std::abs (in1) > std::abs (in0) ? in1 : in0;
                    sign = pick < 0.0f ? -1.0f : 1.0f;
                }
                const float alt = std::sqrt (in0 * in0 + in1 * in1) * 0.70710677f * sign;
                const float wgt = std::max (0.0f, std::min (1.0f, (0.995f - r) * 1.00502515f));
                mono += wgt * (alt - mono);
            }
        }

        const float gate = gateInput (in0, in1, n.freezeSm);

        float netIn = mono * n.algoFade * (1.0f - n.freezeSm) * 0.25f * n.inputTrimSm;
        if (healFade < 1.0f)
        {
            healFade = std::min (healFade + healFadeStep, 1.0f);
            netIn *= 0.5f - 0.5f * std::cos (kPiF * healFade);
        }
        netIn *= gate;

        n.preDelay.write (netIn);
        float D = 0.001f * n.preSm * sr;
        D = D < 1.0f ? 1.0f : std::min (D, 0.25f * sr);
        float preOut = n.preDelay.readCubic (D);

        if (n.algoCur == 3)
            for (auto& a : n.springAllpass)
                preOut = a.process (preOut);

        n.inPeakHold = std::max (std::abs (preOut), holdDecay * n.inPeakHold);
        stepSnap (n.shimLoopScaleSm, n.shimLoopScale, k50, 1.0e-6f);

        if (n.shimGate > 1.0e-4f)
            shimStep (preOut, n.lastStyle);

        float diffOut = preOut;
        for (auto& dfs : n.diffusers)
            diffOut = dfs.process (diffOut);

        // The lines' lengths, wobbles and read positions first, in a loop free of calls and
        // branches that the compiler runs in vector registers; then the reads.
        float a[8], readAt[8], lossArg[8];
        const float lossPerSample = -3.0f * ln10 / (sr * tEff);
        for (int k = 0; k < 8; ++k)
        {
            n.curLen[k] += (n.targetLen[k] - n.curLen[k]) * k500;
            lossArg[k] = n.curLen[k] * lossPerSample;
            double ph = n.linePhase[k] + (double) rates[k] * rate * invSr;
            ph -= ph >= 1.0 ? 1.0 : 0.0;
            n.linePhase[k] = ph;
            const float mod = depth * (1.0f + sinTurns ((float) ph));
            readAt[k] = n.curLen[k] + mod + 1.0f;
        }
        for (int k = 0; k < 8; ++k)
        {
            // Once a line's length and the decay have settled the loss exponent repeats
            // exactly, and so does its gain.
            if (lossArg[k] != lossArgSeen[k])
            {
                lossArgSeen[k] = lossArg[k];
                lossGain[k] = std::min (0.9995f, std::exp (lossArg[k]));
            }
        }
        for (int k = 0; k < 8; ++k)
        {
            const float g = lossGain[k];
            const float tap = n.lines[k].readCubic ((double) readAt[k]);
            n.dampState[k] = cD * n.dampState[k] + (1.0f - cD) * tap;
            a[k] = n.dampState[k] * (legacy ? g * (1.0f - n.freezeSm) + n.freezeSm * holdGain : g);
        }
        if (legacy)
            loopHoldMeasure();

        // Unnormalised Hadamard mix in three butterfly stages (spans 1, 2, 4), written out so
        // the eight values stay in registers.
        hadamardStage<1> (a);
        hadamardStage<2> (a);
        hadamardStage<4> (a);

        for (int k = 0; k < 8; ++k)
        {
            float xk = a[k] * 0.353553385f + (k < 4 ? 0.5f : -0.5f) * diffOut;
            const float mag = std::abs (xk);
            // A NaN compares false and leaves the peak as it was.
            blockPeak = blockPeak < mag ? mag : blockPeak;
            if (mag > 2.0f)
            {
                ++clipCount;
                xk = (xk > 0.0f ? 1.0f : -1.0f) * (2.0f + std::tanh (mag - 2.0f));
            }
            if (xk != xk)
                xk = 0.0f;
            n.lines[k].write ((xk + 1.0e-20f) - 1.0e-20f);
        }

        float wetL = (a[0] + a[2] + a[4] + a[6]) * 0.353553385f;
        float wetR = (a[1] + a[3] + a[5] + a[7]) * 0.353553385f;

        shimReturn (wetL, wetR);

        wetL = (float) n.outHighPass[0].process (wetL);
        wetR = (float) n.outHighPass[1].process (wetR);

        stepSnap (n.wetHpAmount, hpTarget, k50, 1.0e-5f);
        stepSnap (n.wetLpAmount, lpTarget, k50, 1.0e-5f);
        if (n.wetHpAmount > 0.0f)
        {
            wetL += n.wetHpAmount * ((float) n.wetHighPass[0].process (wetL) - wetL);
            wetR += n.wetHpAmount * ((float) n.wetHighPass[1].process (wetR) - wetR);
        }
        if (n.wetLpAmount > 0.0f)
        {
            wetL += n.wetLpAmount * ((float) n.wetLowPass[0].process (wetL) - wetL);
            wetR += n.wetLpAmount * ((float) n.wetLowPass[1].process (wetR) - wetR);
        }

        n.lowState[0] += (wetL - n.lowState[0]) * kLow;
        n.lowState[1] += (wetR - n.lowState[1]) * kLow;
        stepSnap (n.lowGain, lowTarget, k50, 1.0e-6f);
        if (n.lowGain != 0.0f)
        {
            wetL += n.lowGain * n.lowState[0];
            wetR += n.lowGain * n.lowState[1];
        }

        if (! legacy)
            spectralFreeze.processSample (wetL, wetR, s.freeze, n.decaySm);

        if (! stereo)
        {
            channels[0][i] = dryGain * in0 + wetGain * (wetL + wetR) * 0.5f;
            continue;
        }
        if (followAmount > 0.0f || n.followSm > 0.0f)
        {
            // The wet leans toward the side where the dry playing carries more power.
            stepTo (n.followSm, followAmount, k30);
            if (followAmount <= 0.0f && n.followSm < 1.0e-5f)
                n.followSm = 0.0f;
            n.powL += (in0 * in0 - n.powL) * kPow;
            n.powR += (in1 * in1 - n.powR) * kPow;
            const float sum = n.powL + n.powR;
            n.powPeak = std::max (cPeak * n.powPeak, sum);
            if (sum > 1.0e-10f && sum > 0.1f * n.powPeak)
                n.balance = (n.powR - n.powL) / sum;
            stepTo (n.balanceSm, n.balance, k50);
            const float angle = 0.25f * kPiF * (1.0f + 0.8f * n.followSm * n.balanceSm);
            wetL *= 1.41421356f * std::cos (angle);
            wetR *= 1.41421356f * std::sin (angle);
        }
        channels[0][i] = dryGain * in0 + wetGain * wetL;
        channels[1][i] = dryGain * in1 + wetGain * wetR;
    }

    // Runaway guard.
    bool nonFinite = ! std::isfinite (n.shimOutL) || ! std::isfinite (n.shimOutR);
    for (auto& st : n.dampState)
    {
        if (std::abs (st) < 1.0e-15f)
            st = 0.0f;
        if (! std::isfinite (st))
            nonFinite = true;
    }
    float lenSum = 0.0f;
    for (float l : n.curLen)
        lenSum += l;
    const float loopT = lenSum / (8.0f * sr);
    const float tGuard = (1.0f + n.shimGate * 1.2f * std::pow (n.shimmerSm, 1.6f)) * std::max (n.decaySm, 0.1f);
    const float gLoop = std::pow (10.0f, -3.0f * loopT / tGuard);
    const float bound = 8.0f / std::sqrt (std::max (1.0f - gLoop * gLoop, 1.0e-4f)) * std::max (1.0e-6f, n.inPeakHold);
    const bool over = blockPeak > 0.05f && blockPeak > bound && n.freezeSm <= 0.0f;
    n.overSamples = over ? n.overSamples + numSamples : 0;
    const bool hard = blockPeak > 1.5f || clipCount != n.clipCountSeen;
    n.strikes = (hard && blockPeak > bound) ? n.strikes + 1 : 0;
    n.clipCountSeen = clipCount;
    if (n.strikes >= 4 || nonFinite || n.overSamples >= (int) (0.3f * sr))
    {
        // Self-heal: restart the network empty and fade the input back in over 50 ms.
        reset();
        healFade = 0.0f;
        healFadeStep = 1.0f / std::max (0.05f * sr, 1.0f);
        n.strikes = 0;
    }
}

} // namespace vorn::dsp
