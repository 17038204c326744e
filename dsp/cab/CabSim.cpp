// The cabinet simulator: construction, preparation and the settings the message thread passes to it.

#include "CabSim.h"

#include "CabFft.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorn::dsp
{

namespace
{
// Ramp lengths of the audio path.
constexpr double kMicFadeSeconds = 0.03;
constexpr double kUserFadeSeconds = 0.04;
constexpr double kPolaritySeconds = 0.02;
constexpr double kDelayGlideSeconds = 0.05;

// Alignment ring: 16.5 ms covers the 2 ms manual range plus 12 in of distance (about 0.9 ms)
// with room for the interpolator's taps.
constexpr double kRingSeconds = 0.0165;

constexpr double kCrossoverHz = 165.0;

// Input kept for a resting convolver to restart from: the built-in responses (46 ms at any rate)
// and user responses up to 350 ms fit; a convolver with a longer response keeps running instead.
// A restart transforms the kept input once per 1024 samples: about 130 us for 300 ms at 48 kHz.
constexpr double kReplaySeconds = 0.35;
} // namespace

CabSim::CabSim()
{
    for (auto& c : toneConv)
        c.swapEnded = &toneWake;
}

CabSim::~CabSim()
{
    if (toneThread != nullptr)
    {
        toneThread->signalThreadShouldExit();
        toneWake.raise();
        toneThread->stopThread (3000);
    }
}

void CabSim::prepare (double newRate, int newBlock)
{
    const IrLock lock (irMutex);

    sampleRate = newRate;
    blockSize = newBlock;
    const juce::dsp::ProcessSpec spec { newRate, (juce::uint32) std::max (newBlock, 1), 1 };

    for (int m = 0; m < 2; ++m)
    {
        toneConv[m].prepare (spec);
        toneConv[2 + m].prepare (spec);
        lastPos[m] = smoothPos[m] = -1.0f;
        posShelf[m].reset();
        level[m].reset (newRate, kMicFadeSeconds);
        (m == 0 ? mic1Weight : mic2Weight).reset (newRate, kMicFadeSeconds);
        userGainSmoothed[m].reset (newRate, kUserFadeSeconds);
        userGainSmoothed[m].setCurrentAndTargetValue (userGain[m].load());
        userMix[m].reset (newRate, kUserFadeSeconds);
        userMix[m].setCurrentAndTargetValue (hasUserIr[m].load() ? 1.0f : 0.0f);
    }
    stereoAmount.reset (newRate, kMicFadeSeconds);

    // 165 Hz crossover: each chain is the 4th-order Butterworth pair run twice, so the low band
    // is the 8th-order Linkwitz-Riley low-pass and the mid and side chains its high-pass twin.
    crossoverSections = 4;
    {
        const double w0 = 2.0 * kPi * kCrossoverHz / newRate;
        const double c = std::cos (w0), s = std::sin (w0);
        const double qs[2] = { 0.5411961, 1.3065630 };
        for (int k = 0; k < 4; ++k)
        {
            const double alpha = s / (2.0 * qs[k & 1]);
            const double a0 = 1.0 + alpha;
            const float a1 = (float) (-2.0 * c / a0), a2 = (float) ((1.0 - alpha) / a0);
            const float lpB0 = (float) ((1.0 - c) / 2.0 / a0), lpB1 = (float) ((1.0 - c) / a0);
            const float hpB0 = (float) ((1.0 + c) / 2.0 / a0), hpB1 = (float) (-(1.0 + c) / a0);
            crossover[k] = { hpB0, hpB1, hpB0, a1, a2, 0.0f, 0.0f };
            crossover[4 + k] = { lpB0, lpB1, lpB0, a1, a2, 0.0f, 0.0f };
            crossover[8 + k] = { hpB0, hpB1, hpB0, a1, a2, 0.0f, 0.0f };
        }
    }
    energyL = energyR = 0.0f;
    balance = 1.0f;

    auto set = [newRate] (juce::SmoothedValue<float>& v, double seconds, float value)
    {
        v.reset (newRate, seconds);
        v.setCurrentAndTargetValue (value);
    };
    set (mic1Left, kMicFadeSeconds, 1.0f);
    set (mic1Right, kMicFadeSeconds, 0.0f);
    set (mic2Left, kMicFadeSeconds, 0.0f);
    set (mic2Right, kMicFadeSeconds, 1.0f);

    const int ringLength = nextPowerOfTwoAtLeast ((int) (kRingSeconds * newRate) + 8);
    for (int m = 0; m < 2; ++m)
    {
        set (polarity[m], kPolaritySeconds, 1.0f);
        set (delaySamples[m], kDelayGlideSeconds, 0.0f);
        delayLine[m].assign ((size_t) ringLength, 0.0f);
        delayWrite[m] = 0;
        delayActive[m] = false;
    }

    work.setSize (3, newBlock, false, false, true);
    replayLength = (int) (kReplaySeconds * newRate);
    history.assign ((size_t) nextPowerOfTwoAtLeast (replayLength + std::max (newBlock, 1)), 0.0f);
    historyWrite = 0;
    scratch.setSize (1, newBlock, false, false, true);

    if (builtInRate != newRate || builtInType[0].load() < 0)
    {
        const int t = std::max (builtInType[0].load(), 0);
        loadBuiltIn (0, t);
        loadBuiltIn (1, t);

        // A convolution plays a unit impulse until a response reaches it through its loading
        // thread. Preparing the built-in pair again takes the responses just made into use now,
        // so the first block already sounds through the cabinet rather than dry.
        toneConv[0].prepare (spec);
        toneConv[1].prepare (spec);
    }

    // Swaps that waited for audio are complete now: a bake held back for them can go in.
    toneWake.raise();
}

int CabSim::effectiveVoice (int mic) const noexcept
{
    const int v = micVoice[mic].load();
    return v >= 0 ? std::min (v, 8) : mic;
}

bool CabSim::toneWorkPending() const noexcept
{
    // The request flag first: the tone thread raises toneBaking before it clears toneDirty.
    if (toneDirty.load() || toneBaking.load() || toneDeferred.load())
        return true;
    // A swap whose response never came into use is baked again on the tone thread's next pass;
    // until that pass takes it, the flags above are down although a tone is still to come.
    return std::any_of (std::begin (toneConv), std::end (toneConv),
                        [] (const ToneConv& c) { return c.timedOut.load(); });
}

void CabSim::setTone (int mic, const MicTone& tone)
{
    mic = juce::jlimit (0, 1, mic);
    MicTone t = tone;
    if (! t.needsBake())
    {
        // Tones without effect all compare equal, whatever their inactive fields hold.
        t = MicTone {};
        t.speaker = tone.speaker;
        t.irSpeaker = tone.irSpeaker;
    }

    {
        const juce::SpinLock::ScopedLockType guard (toneLock);
        if (t == requestedTone[mic])
            return;
        requestedTone[mic] = t;
    }

    if (toneThread == nullptr)
    {
        toneThread = std::make_unique<ToneThread> (*this);
        toneThread->startThread();
    }
    toneDirty = true;
    toneWake.raise();
}

void CabSim::setMicVoice (int mic, int voice)
{
    mic = juce::jlimit (0, 1, mic);
    int v = voice < 0 ? -1 : std::min (voice, 8);
    if (voice == mic)
        v = -1; // each mic's own default voice is stored as "none chosen"
    if (v == micVoice[mic].load())
        return;
    micVoice[mic] = v;

    if (toneThread == nullptr)
    {
        toneThread = std::make_unique<ToneThread> (*this);
        toneThread->startThread();
    }
    toneDirty = true;
    toneWake.raise();
}

void CabSim::setCabType (int type)
{
    const int t = juce::jlimit (0, 2, type);
    if (builtInType[0].load() == t && builtInType[1].load() == t)
        return;

    const IrLock lock (irMutex);
    for (int m = 0; m < 2; ++m)
        if (builtInType[m].load() != t)
            loadBuiltIn (m, t);
}

void CabSim::setAutoAlign (bool on)
{
    if (autoAlign.load() == on)
        return;
    autoAlign = on;
    const IrLock lock (irMutex);
    realignMic2();
}

void CabSim::resetConvolutions() noexcept
{
    for (auto& c : toneConv)
        c.reset();
    std::fill (history.begin(), history.end(), 0.0f);
}

CabSim::IrInfo CabSim::copyIrInfo (int mic) const
{
    const juce::SpinLock::ScopedLockType guard (infoLock);
    return irInfo[juce::jlimit (0, 1, mic)];
}

} // namespace vorn::dsp
