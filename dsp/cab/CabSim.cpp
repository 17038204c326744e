#include "CabSim.h"
#include "dsp/core/MathConstants.h"

#include "SpeakerTable.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>

#include <sys/stat.h>

namespace vorn::dsp
{

namespace
{

using IrLock = std::lock_guard<RecursivePiMutex>;

const CabSim::MicExtras kDefaultExtras {};

// Messages of loadIr, shown to the player as they are.
const char* const kNotFound = "IR file not found.";
const char* const kNotAudio = "IRs must be .wav files.";
const char* const kUnreadable = "That .wav couldn't be read (damaged or unsupported format).";
const char* const kEmpty = "That IR is empty.";
const char* const kTooLong = "That IR is longer than 10 seconds.";

// Rates an IR file may declare. Anything outside is a damaged header, and the 10 s limit in
// samples only bounds memory when the rate itself is bounded.
constexpr double kMinIrRate = 8000.0;
constexpr double kMaxIrRate = 384000.0;

// Only a regular file is opened: a FIFO or device named "x.wav" would block the audio-format
// reader, and with it the message thread, until something writes to it.
bool isRegularFile (const juce::File& file)
{
    struct stat st {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

// Ramp lengths of the audio path.
constexpr double kMicFadeSeconds = 0.03;
constexpr double kUserFadeSeconds = 0.04;
constexpr double kPolaritySeconds = 0.02;
constexpr double kDelayGlideSeconds = 0.05;

// Alignment ring: 16.5 ms covers the 2 ms manual range plus 12 in of distance (about 0.9 ms)
// with room for the interpolator's taps.
constexpr double kRingSeconds = 0.0165;

constexpr double kCrossoverHz = 165.0;

int nextPowerOfTwoAtLeast (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Transforms and work buffers of the bakes and of IR conditioning, kept per thread: a bake runs
// on a tone thread or a loader, and making a 32768-point plan and its buffers anew each time costs
// more than the transforms themselves.
struct BakeScratch
{
    std::unique_ptr<juce::dsp::FFT> ffts[24];
    std::vector<float> spectrum[2];
    std::vector<std::complex<double>> cepstrum;

    juce::dsp::FFT& fft (int order)
    {
        auto& f = ffts[order];
        if (f == nullptr)
            f = std::make_unique<juce::dsp::FFT> (order);
        return *f;
    }
};

BakeScratch& bakeScratch()
{
    thread_local BakeScratch scratch;
    return scratch;
}

// A long IR (seconds at a high rate) grows the transforms to megabytes: give those back after
// the bake instead of holding them for the life of the thread.
void releaseLargeScratch()
{
    constexpr size_t kKeepFloats = (size_t) 1 << 18;
    auto& scratch = bakeScratch();
    for (auto& spectrum : scratch.spectrum)
        if (spectrum.capacity() > kKeepFloats)
            std::vector<float>().swap (spectrum);
    for (int order = 18; order < 24; ++order)
        scratch.ffts[order].reset();
}

// |X[k]| for k = 0 .. n/2 of x zero-padded to n points (n a power of two).
std::vector<float> magnitudes (const float* x, int length, int n)
{
    const int order = juce::roundToInt (std::log2 ((double) n));
    std::vector<float> data ((size_t) n * 2, 0.0f);
    std::copy (x, x + std::min (length, n), data.begin());
    bakeScratch().fft (order).performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize ((size_t) n / 2 + 1);
    return data;
}

// Voicing rows of the built-in mic voices 2..8 (rows 0 and 1 are unused: voices 0 and 1 have
// their own chain). Columns: high-pass factor, 420 Hz peak dB, low shelf Hz and dB, first peak
// Hz / Q / dB, second peak Hz / Q / dB, first and second low-pass Hz, third peak Hz / Q / dB.
constexpr double kVoices[9][15] = {
    {},
    {},
    { 0.8, -2.5, 160, 2.5, 2400, 1.4, 1.5, 4600, 1.1, 5, 6400, 7400, 6500, 2, 1 },
    { 0.85, -1.5, 150, 0, 4500, 0.55, 3, 9000, 1, 0, 7600, 9800, 10500, 0.8, 3.5 },
    { 0.8, -2, 180, 3, 2400, 0.8, 1, 5000, 0.9, 1.5, 5200, 6000, 6500, 2, -1.5 },
    { 0.75, -1, 200, 3.5, 1200, 0.9, 1.5, 3000, 1, -1.5, 4800, 5600, 7000, 1, -3 },
    { 0.75, -1.5, 150, 0, 2500, 0.7, 1, 5500, 0.8, 1.5, 6000, 7000, 6500, 2, 0 },
    { 0.85, -1.5, 150, 1, 3500, 0.8, 4.5, 9000, 0.9, 3, 7400, 9400, 12000, 0.8, 1.5 },
    { 1.2, -3, 150, -1.5, 3000, 1.2, 3.5, 6500, 1, 4, 7000, 8200, 9000, 1.5, 1.5 },
};

/** Cabinet-type data of the built-in cabinets, index 0 4x12, 1 2x12, 2 1x12. */
struct CabShape
{
    float tapMs[3];
    double highPassHz, resonanceHz, resonanceDb;
};

const CabShape& cabShape (int type)
{
    static constexpr CabShape kShapes[3] = {
        { { 0.42f, 0.90f, 1.70f }, 70.0, 95.0, 6.0 },
        { { 0.36f, 0.75f, 1.40f }, 80.0, 112.0, 4.5 },
        { { 0.30f, 0.60f, 1.10f }, 95.0, 128.0, 3.5 },
    };
    return kShapes[juce::jlimit (0, 2, type)];
}

double tapWeight (int voice)
{
    switch (voice)
    {
        case 1: return 0.8;
        case 3: case 7: return 0.9;
        case 5: return 0.85;
        default: return 1.0;
    }
}

void runSection (Biquad s, float* x, int n) noexcept
{
    s.reset();
    for (int i = 0; i < n; ++i)
        x[i] = (float) s.process ((double) x[i]);
}
} // namespace

// ============================================================================================
// Lifecycle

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

// ============================================================================================
// Tone thread

void CabSim::runToneThread (ToneThread& thread)
{
    // A convolver ends its swap only while audio runs, and says so through toneWake; so do a
    // request, a preparation and the exit. The thread looks at nothing between two wakes: with
    // nothing to do, or only a swap to wait for that no audio advances, it sleeps.
    const auto anyBusy = [this]
    {
        return std::any_of (std::begin (toneConv), std::end (toneConv),
                            [] (const ToneConv& c) { return c.state.load() != ToneConv::kIdle; });
    };
    const auto waitForWake = [this] (int ms)
    {
        toneWake.wait (ms);
        ++toneWakeups;
    };
    constexpr auto kBusyWait = std::chrono::milliseconds (3000);

    while (! thread.threadShouldExit())
    {
        // Raised before the request is taken, so that a request is always seen as pending, by
        // one flag or the other, until its bake is installed.
        toneBaking = true;
        bool due = toneDirty.exchange (false);
        // Built-in swaps that timed out are rebaked; so are user swaps, or the user IR would keep
        // the old tone while the cabinet believes the new one is baked.
        for (auto& c : toneConv)
            due = due || c.timedOut.load();
        // A bake a busy convolver refused goes in once that swap has ended, not before: while
        // no audio runs it would only be refused again.
        if (! due && toneDeferred.load() && ! anyBusy())
            due = true;

        if (! due)
        {
            toneBaking = false;
            waitForWake (-1);
            continue;
        }
        toneDeferred = false;

        // Running swaps first, so that this pass's swaps are taken; without audio they never
        // end, and after a while the pass goes on with what the convolvers accept.
        const auto giveUp = std::chrono::steady_clock::now() + kBusyWait;
        while (anyBusy() && ! thread.threadShouldExit())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            waitForWake ((int) left.count() + 1);
        }
        if (thread.threadShouldExit())
            break;

        {
            const IrLock lock (irMutex);
            MicTone requested[2];
            {
                const juce::SpinLock::ScopedLockType toneGuard (toneLock);
                requested[0] = requestedTone[0];
                requested[1] = requestedTone[1];
            }
            updateMicTone (0, requested[0]);
            updateMicTone (1, requested[1]);
        }
        toneBaking = false;

        waitForWake (45);
    }
}

void CabSim::updateMicTone (int m, const MicTone& requested)
{
    const bool voiceChanged = builtInType[m].load() >= 0 && micVoice[m].load() != builtInVoice[m];
    bool toneChanged = ! (requested == bakedTone[m]);
    if (! toneChanged)
        toneChanged = toneConv[m].timedOut.exchange (false);
    const bool proximityChanged = hasUserIr[m].load()
                               && userProximity[m] != kVoiceProximity[effectiveVoice (m)];
    const bool userRetry = toneConv[2 + m].timedOut.exchange (false) && hasUserIr[m].load();

    if (voiceChanged || toneChanged || proximityChanged)
    {
        bakedTone[m] = requested;
        ++toneRebuilds;

        if (voiceChanged)
        {
            crossfadeRebuild = true;
            loadBuiltIn (m, builtInType[m].load());
            crossfadeRebuild = false;
        }
        else if (builtInRaw[m].getNumSamples() > 0)
        {
            MicTone t = bakedTone[m];
            t.proximity = kVoiceProximity[effectiveVoice (m)];
            t.irSpeaker = 1;
            auto ir = bakeTone (builtInRaw[m], builtInRate, t);
            if (! toneConv[m].swapIn (std::move (ir), builtInRate))
            {
                // A swap still runs: mark the tone as unbaked with a value no request has, and
                // come back once that swap has ended. The user IR waits for that pass too. A
                // timeout seen on this convolver is answered by the same pass.
                bakedTone[m] = MicTone {};
                bakedTone[m].distIn = -1.0f;
                toneConv[m].timedOut = false;
                toneDeferred = true;
                return;
            }
        }
    }

    if ((toneChanged || proximityChanged || userRetry) && hasUserIr[m].load())
        applyUser (m, true);
}

int CabSim::effectiveVoice (int mic) const noexcept
{
    const int v = micVoice[mic].load();
    return v >= 0 ? std::min (v, 8) : mic;
}

// ============================================================================================
// Settings from the message thread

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

CabSim::IrInfo CabSim::copyIrInfo (int mic) const
{
    const juce::SpinLock::ScopedLockType guard (infoLock);
    return irInfo[juce::jlimit (0, 1, mic)];
}

// ============================================================================================
// User IRs

juce::String CabSim::loadIr (int mic, const juce::File& file, bool)
{
    mic = juce::jlimit (0, 1, mic);

    if (! isRegularFile (file))
        return kNotFound;

    const auto ext = file.getFileExtension().toLowerCase();
    if (ext != ".wav" && ext != ".aif" && ext != ".aiff" && ext != ".flac")
        return kNotAudio;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return kUnreadable;

    const double rate = reader->sampleRate;
    if (! (rate >= kMinIrRate && rate <= kMaxIrRate) || reader->numChannels < 1)
        return kUnreadable;

    const juce::int64 length = reader->lengthInSamples;
    if (length < 8)
        return kEmpty;
    if (length > (juce::int64) (10.0 * rate))
        return kTooLong;

    IrInfo info { file.getFullPathName(), (int) reader->numChannels, (int) length, rate };

    juce::AudioBuffer<float> ir (1, (int) length);
    ir.clear();
    {
        float* dest[] = { ir.getWritePointer (0) };
        if (! reader->read (dest, 1, 0, (int) length))
            return kUnreadable;
    }
    reader.reset();

    // A non-finite sample would poison the convolution for as long as it rings; a silent file
    // has no loudness to match.
    bool anySound = false;
    const float* samples = ir.getReadPointer (0);
    for (int i = 0; i < (int) length; ++i)
    {
        const float x = samples[i];
        if (! std::isfinite (x))
            return kUnreadable;
        anySound = anySound || x != 0.0f;
    }
    if (! anySound)
        return kEmpty;

    const float gain = conditionIr (ir, rate);

    const IrLock lock (irMutex);
    const int source = speakerSourceFor (file.getFileNameWithoutExtension());
    {
        const juce::SpinLock::ScopedLockType guard (toneLock);
        requestedTone[mic].irSpeaker = source;
    }
    bakedTone[mic].irSpeaker = source;

    userIr[mic] = std::move (ir);
    userIrRate[mic] = rate;
    userGain[mic] = gain;
    hasUserIr[mic] = true;

    if (mic == 1)
        mic2Offset = INT_MAX; // so that the re-alignment below always installs mic 1's IR
    else
        applyUser (0, false);

    realignMic2();

    {
        const juce::SpinLock::ScopedLockType guard (infoLock);
        irInfo[mic] = info;
    }
    return {};
}

float CabSim::conditionIr (juce::AudioBuffer<float>& ir, double rate, bool)
{
    const int n = ir.getNumSamples();
    if (n <= 0 || ir.getNumChannels() < 1)
        return 1.0f;

    // Trim: start at most 4 samples before the peak (the earliest of equal peaks).
    const float* src = ir.getReadPointer (0);
    int peak = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs (src[i]) > std::abs (src[peak]))
            peak = i;
    const int start = std::max (peak - 4, 0);

    // Cut at 300 ms, with a fade of at most 15 ms so the cut does not click.
    const int cutLength = (int) (0.3 * rate);
    const int len = std::min (n - start, cutLength);
    const int L = std::max (len, 8);
    juce::AudioBuffer<float> out (1, L);
    out.clear();
    float* y = out.getWritePointer (0);
    std::copy (src + start, src + start + len, y);
    if (n - start > cutLength)
    {
        const int fadeLen = std::min (len / 4, (int) (0.015 * rate));
        for (int i = 0; i < fadeLen; ++i)
            y[len - 1 - i] *= (float) ((double) i / fadeLen);
    }

    // Low resonance: the loudest of 19 bands from 60 Hz to about 171 Hz against the
    // 400 Hz - 3 kHz level. A boom more than 6 dB above it is cut back, by at most 12 dB.
    double fPeak = 60.0, excess = 0.0;
    {
        const int N = nextPowerOfTwoAtLeast (std::max (2 * L, 16384));
        const auto mag = magnitudes (y, L, N);
        const double B = rate / N;
        auto meanPower = [&mag] (int lo, int hi)
        {
            double sum = 0.0;
            int count = 0;
            for (int k = std::max (lo, 0); k <= hi && k < (int) mag.size(); ++k, ++count)
                sum += (double) mag[(size_t) k] * mag[(size_t) k];
            return sum / std::max (count, 1);
        };
        const double reference = meanPower ((int) (400.0 / B), (int) (3000.0 / B));
        double peakDb = -1e300;
        for (double f = 60.0; f <= 180.0; f *= 1.06)
        {
            const double db = 10.0 * std::log10 (meanPower ((int) (f / 1.12 / B), (int) (f * 1.12 / B)) + 1e-30);
            if (db > peakDb)
            {
                peakDb = db;
                fPeak = f;
            }
        }
        excess = peakDb - 10.0 * std::log10 (reference + 1e-30) - 6.0;
    }

    {
        Biquad highPass;
        highPass.highPass (rate, std::min (60.0, 0.49 * rate), 0.707);
        Biquad cut;
        const bool cutOn = excess > 0.5;
        if (cutOn)
            cut.peak (rate, fPeak, 0.9, -std::min (excess, 12.0));
        for (int i = 0; i < L; ++i)
        {
            float v = (float) highPass.process ((double) y[i]);
            if (cutOn)
                v = (float) cut.process ((double) v);
            y[i] = v;
        }
    }

    // Loudness gain, pink-weighted over 80 Hz - 5 kHz; applied by the audio path, not here.
    float gain = 1.0f;
    {
        const int N2 = nextPowerOfTwoAtLeast (std::max (2 * L, 8192));
        const auto mag = magnitudes (y, L, N2);
        double W = 0.0, P = 0.0;
        for (int k = 1; k < N2 / 2; ++k)
        {
            const double f = (double) k * rate / N2;
            if (f >= 80.0 && f <= 5000.0)
            {
                W += 1.0 / f;
                P += (double) mag[(size_t) k] * mag[(size_t) k] / f;
            }
        }
        if (P > 1e-20)
            gain = (float) juce::jlimit (0.01, 100.0, std::sqrt (W / P));
    }

    ir = std::move (out);
    return gain;
}

void CabSim::clearIr (int mic)
{
    mic = juce::jlimit (0, 1, mic);
    hasUserIr[mic] = false;
    {
        const juce::SpinLock::ScopedLockType guard (toneLock);
        requestedTone[mic].irSpeaker = 1;
    }
    if (mic == 0)
    {
        const IrLock lock (irMutex);
        realignMic2();
    }
    const juce::SpinLock::ScopedLockType guard (infoLock);
    irInfo[mic] = IrInfo {};
}

void CabSim::applyUser (int mic, bool crossfade)
{
    const IrLock lock (irMutex); // recursive: callers already hold it
    if (userIr[mic].getNumSamples() == 0)
        return;

    const float proximity = kVoiceProximity[effectiveVoice (mic)];
    userProximity[mic] = proximity;

    juce::AudioBuffer<float> ir;
    if (bakedTone[mic].needsBake())
    {
        MicTone t = bakedTone[mic];
        t.proximity = proximity;
        ir = bakeTone (userIr[mic], userIrRate[mic], t);
    }
    else
    {
        ir.makeCopyOf (userIr[mic]);
    }

    if (mic == 1 && mic2Offset != 0)
    {
        const int n = ir.getNumSamples();
        juce::AudioBuffer<float> shifted (1, std::max (8, n + std::max (mic2Offset, 0)));
        shifted.clear();
        if (mic2Offset > 0)
            shifted.copyFrom (0, mic2Offset, ir, 0, 0, n);
        else if (n + mic2Offset > 0)
            shifted.copyFrom (0, 0, ir, 0, -mic2Offset, n + mic2Offset);
        ir = std::move (shifted);
    }

    if (ir.getNumSamples() == 0)
        return;
    if (crossfade && toneConv[2 + mic].swapIn (std::move (ir), userIrRate[mic]))
        return;
    toneConv[2 + mic].loadActive (std::move (ir), userIrRate[mic]);
}

void CabSim::realignMic2()
{
    const IrLock lock (irMutex);
    int e = 0;

    if (autoAlign.load() && hasUserIr[0].load() && hasUserIr[1].load() && userIr[0].getNumSamples() > 0
        && userIr[1].getNumSamples() > 0 && userIrRate[1] > 0.0)
    {
        const double rate0 = userIrRate[0], rate1 = userIrRate[1];
        const int len0 = userIr[0].getNumSamples();
        std::vector<float> a;
        if (std::abs (rate0 - rate1) < 1.0)
        {
            a.assign (userIr[0].getReadPointer (0), userIr[0].getReadPointer (0) + len0);
        }
        else
        {
            const int made = (int) ((double) len0 * rate1 / rate0);
            a.assign ((size_t) std::max (made, 8), 0.0f);
            lagrangeResample (userIr[0].getReadPointer (0), len0, rate0 / rate1, a.data(), made);
        }

        const float* b = userIr[1].getReadPointer (0);
        const int len1 = userIr[1].getNumSamples();
        const int W = std::min ((int) a.size(), len1);
        const int maxLag = (int) std::lround (0.001 * rate1);

        double best = -1e30, c0 = 0.0;
        int bestLag = 0;
        for (int lag = -4; lag <= maxLag; ++lag)
        {
            double c = 0.0;
            const int jFrom = std::max (0, lag), jTo = std::min (W, len1 + lag);
            for (int j = jFrom; j < jTo; ++j)
                c += (double) a[(size_t) j] * b[j - lag];
            if (lag == 0)
                c0 = c;
            if (c > best + 1e-12 || (std::abs (c - best) <= 1e-12 && std::abs (lag) < std::abs (bestLag)))
            {
                best = c;
                bestLag = lag;
            }
        }

        double ea = 1e-30, eb = 1e-30;
        for (int j = 0; j < W; ++j)
        {
            ea += (double) a[(size_t) j] * a[(size_t) j];
            eb += (double) b[j] * b[j];
        }
        // A shift that gains little over none is not worth the comb it may cause.
        e = (maxLag >= 0 && (best - c0) / std::sqrt (ea * eb) < 0.1) ? 0 : bestLag;
    }

    if (e == mic2Offset)
        return;
    mic2Offset = e;
    mic2OffsetMs = userIrRate[1] > 0.0 ? (float) (e * 1000.0 / userIrRate[1]) : 0.0f;
    if (hasUserIr[1].load())
        applyUser (1, false);
}

bool CabSim::snapshotIr (int mic, bool preferUser, juce::AudioBuffer<float>& out)
{
    mic = juce::jlimit (0, 1, mic);
    MicTone t;
    juce::AudioBuffer<float> source;
    float gain = 1.0f;
    double rate = 0.0;
    {
        const IrLock lock (irMutex);
        {
            const juce::SpinLock::ScopedLockType guard (toneLock);
            t = requestedTone[mic];
        }
        t.proximity = kVoiceProximity[effectiveVoice (mic)];
        if (preferUser && hasUserIr[mic].load() && userIr[mic].getNumSamples() > 0)
        {
            source.makeCopyOf (userIr[mic]);
            gain = userGain[mic].load();
            rate = userIrRate[mic];
        }
        else if (builtInRaw[mic].getNumSamples() > 0)
        {
            source.makeCopyOf (builtInRaw[mic]);
            gain = builtInGain[mic].load();
            rate = builtInRate;
        }
        else
        {
            return false;
        }
    }
    if (rate <= 0.0)
        return false;

    auto ir = t.needsBake() ? bakeTone (source, rate, t) : std::move (source);
    if (gain != 1.0f)
        ir.applyGain (gain);

    if (std::abs (rate - sampleRate) < 1.0)
    {
        out = std::move (ir);
        return true;
    }
    const int n = ir.getNumSamples();
    const int made = std::max (8, (int) ((double) n * sampleRate / rate));
    out.setSize (1, made);
    out.clear();
    lagrangeResample (ir.getReadPointer (0), n, rate / sampleRate, out.getWritePointer (0), made);
    return true;
}

void CabSim::lagrangeResample (const float* in, int inLength, double speedRatio, float* out, int outLength)
{
    if (outLength <= 0)
        return;
    // The interpolator reads ahead of its output: give it zeros past the end of the input.
    const int needed = (int) std::ceil (outLength * speedRatio) + 8;
    std::vector<float> padded ((size_t) std::max (needed, inLength), 0.0f);
    std::copy (in, in + inLength, padded.begin());
    juce::LagrangeInterpolator interpolator;
    interpolator.process (speedRatio, padded.data(), out, outLength);
}

// ============================================================================================
// Tone baking and speaker names

namespace
{
constexpr int kCurvePoints = 32768;       // log-spectrum size of a curve filter
constexpr double kCurveStep = 0.083119380712; // octaves between speaker-table points

void runSections (Biquad* sections, int count, std::vector<double>& x) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        auto& s = sections[k];
        s.reset();
        for (auto& v : x)
            v = s.process (v);
    }
}

void scaleToLoudness (std::vector<double>& x, double reference, double sampleRate)
{
    const double now = pinkOf (x, sampleRate);
    if (reference > 1e-30 && now > 1e-30)
    {
        const double g = std::sqrt (reference / now);
        for (auto& v : x)
            v *= g;
    }
}

// The speaker-swap curve: the difference of the two speakers' responses, limited to +-12 dB and
// faded out below 40 Hz and above 12 kHz where the table has no data.
double swapCurveDb (int from, int to, double hz)
{
    double d = juce::jlimit (-12.0, 12.0, CabSim::speakerCurveDb (to, hz) - CabSim::speakerCurveDb (from, hz));
    if (hz < 40.0)
        d *= juce::jlimit (0.0, 1.0, std::log (hz / 25.0) / std::log (1.6));
    else if (hz > 12000.0)
        d *= juce::jlimit (0.0, 1.0, std::log (18000.0 / hz) / std::log (1.5));
    return d;
}

bool swapIsIdentity (int from, int to) noexcept
{
    return from < 0 || to < 0 || from == to || to > 14 || (from >= 15 && from < 1000);
}

// Electrical impedance of a speaker-table driver mounted in its cabinet (resonance raised and
// damped by the box), with a lossy voice-coil inductance at a fixed 54 degree phase.
std::complex<double> speakerImpedance (int row, double f)
{
    const auto& t = tsOf (row);
    const double fs = 1.35 * t.fs;
    const double qm = t.qms / 3.0;
    const std::complex<double> zm = (qm * t.re / t.qes) / std::complex<double> (1.0, qm * (f / fs - fs / f));
    const double zl = 2.0 * kPi * 1000.0 * 1.25 * t.le * std::pow (f / 1000.0, 0.6);
    const std::complex<double> coil = zl * std::complex<double> (0.5877852522924731, 0.8090169943749475);
    return t.re + coil + zm;
}

// Voltage ratio of the load model at f; 0 when the load is matched (a 0 dB curve).
double loadRatio (int row, int tapOhms, int cabOhms, double zoutFactor, double f, int otherRow, int otherOhms,
                  bool series)
{
    using C = std::complex<double>;
    const double zout = zoutFactor * (double) tapOhms;
    const C zs = speakerImpedance (row, f);
    const C zr = ((double) tapOhms / 8.0) * zs;
    const double reference = std::abs (zr / (zr + zout));
    if (otherOhms < 1)
    {
        const C z = ((double) cabOhms / 8.0) * zs;
        return std::abs (z / (z + zout)) / reference;
    }
    const C za = ((double) cabOhms / 8.0) * zs;
    const C zb = ((double) otherOhms / 8.0) * speakerImpedance (otherRow, f);
    C v;
    if (series)
        v = za / (za + zb + zout);
    else
    {
        const C zp = za * zb / (za + zb);
        v = zp / (zp + zout);
    }
    return std::abs (v) / reference;
}

// Single-precision real FFT of x zero-padded to 2^order points into `data`; bins 0..n/2
// interleaved re, im.
void realSpectrum (int order, const std::vector<double>& x, std::vector<float>& data)
{
    const size_t n = (size_t) 1 << order;
    data.assign (n * 2, 0.0f);
    const size_t len = std::min (x.size(), n);
    for (size_t i = 0; i < len; ++i)
        data[i] = (float) x[i];
    bakeScratch().fft (order).performRealOnlyForwardTransform (data.data(), true);
}
} // namespace

void cfft (std::vector<std::complex<double>>& v, bool inverse)
{
    const size_t n = v.size();
    if (n <= 1)
        return;

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (v[i], v[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * kPi / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto a = v[i + k];
                const auto b = v[i + k + len / 2] * w;
                v[i + k] = a + b;
                v[i + k + len / 2] = a - b;
                w *= step;
            }
        }
    }

    if (inverse)
        for (auto& c : v)
            c /= (double) n;
}

double pinkOf (const std::vector<double>& x, double sampleRate)
{
    const int size = nextPowerOfTwoAtLeast (std::max ((int) x.size() * 2, 8192));
    auto& spectrum = bakeScratch().spectrum[0];
    realSpectrum (juce::roundToInt (std::log2 ((double) size)), x, spectrum);

    double weight = 0.0, power = 0.0;
    for (int j = 1; j < size / 2; ++j)
    {
        const double f = sampleRate * (double) j / (double) size;
        if (f < 80.0 || f > 5000.0)
            continue;
        const double re = spectrum[(size_t) j * 2], im = spectrum[(size_t) j * 2 + 1];
        const float magnitude = (float) std::sqrt (re * re + im * im);
        weight += 1.0 / f;
        power += (double) magnitude * (double) magnitude / f;
    }
    return weight > 0.0 ? power / weight : 0.0;
}

void CabSim::applyCurve (std::vector<double>& x, double sr, const std::function<double (double)>& curveDb)
{
    if (x.empty())
        return;

    // Minimum-phase filter of the curve by the folded real cepstrum of its log magnitude.
    constexpr int m = kCurvePoints, half = kCurvePoints / 2;
    auto& v = bakeScratch().cepstrum;
    v.resize ((size_t) m);
    for (int i = 0; i <= half; ++i)
    {
        const double f = std::max ((double) i * sr / (double) m, 1.0);
        v[(size_t) i] = curveDb (f) / 20.0 * std::log (10.0);
    }
    for (int i = 1; i < half; ++i)
        v[(size_t) (m - i)] = v[(size_t) i];

    cfft (v, true);
    for (int i = 1; i < half; ++i)
        v[(size_t) i] *= 2.0;
    for (int i = half + 1; i < m; ++i)
        v[(size_t) i] = 0.0;
    cfft (v, false);
    for (auto& c : v)
        c = std::exp (c);
    cfft (v, true);

    // 40 ms of it, the last quarter faded by a half cosine.
    const int taps = std::min ((int) (0.04 * sr), m);
    const int fade = std::max (taps / 4, 1);
    std::vector<double> h ((size_t) taps);
    for (int k = 0; k < taps; ++k)
    {
        h[(size_t) k] = v[(size_t) k].real();
        if (k >= taps - fade)
            h[(size_t) k] *= 0.5 * (1.0 + std::cos (kPi * (double) (k - (taps - fade)) / (double) fade));
    }

    const double before = pinkOf (x, sr);

    // Linear convolution by one real FFT, cut to x's length.
    const int len = (int) x.size();
    int order = 4;
    while ((1 << order) < len + taps)
        ++order;
    const int n = 1 << order;
    auto& scratch = bakeScratch();
    auto& a = scratch.spectrum[0];
    auto& b = scratch.spectrum[1];
    realSpectrum (order, x, a);
    realSpectrum (order, h, b);
    for (int j = 0; j <= n / 2; ++j)
    {
        const std::complex<float> p (a[(size_t) j * 2], a[(size_t) j * 2 + 1]);
        const std::complex<float> q (b[(size_t) j * 2], b[(size_t) j * 2 + 1]);
        const auto r = p * q;
        a[(size_t) j * 2] = r.real();
        a[(size_t) j * 2 + 1] = r.imag();
    }
    scratch.fft (order).performRealOnlyInverseTransform (a.data()); // scaled by 1/n: an impulse comes back unchanged
    for (int i = 0; i < len; ++i)
        x[(size_t) i] = (double) a[(size_t) i];

    scaleToLoudness (x, before, sr);
}

void CabSim::applySpeaker (std::vector<double>& x, double sr, int fromCode, int toRow)
{
    if (swapIsIdentity (fromCode, toRow))
        return; // a 0 dB curve: its filter is the unit impulse
    applyCurve (x, sr, [fromCode, toRow] (double hz) { return swapCurveDb (fromCode, toRow, hz); });
}

double CabSim::impedanceDeltaDb2 (int row, int tapOhms, int cabOhms, double zoutFactor, double hz, int otherRow,
                                  int otherOhms, bool series)
{
    if (tapOhms < 1 || cabOhms < 1 || (otherOhms < 1 && tapOhms == cabOhms))
        return 0.0;
    row = juce::jlimit (0, 14, row);
    otherRow = juce::jlimit (0, 14, otherRow);
    const double r = loadRatio (row, tapOhms, cabOhms, zoutFactor, hz, otherRow, otherOhms, series);
    const double r400 = loadRatio (row, tapOhms, cabOhms, zoutFactor, 400.0, otherRow, otherOhms, series);
    return 20.0 * std::log10 (r / r400);
}

juce::AudioBuffer<float> CabSim::bakeTone (const juce::AudioBuffer<float>& ir, double sr, const MicTone& tone)
{
    juce::AudioBuffer<float> result;
    if (! tone.needsBake() || ir.getNumSamples() == 0)
    {
        result.makeCopyOf (ir);
        return result;
    }

    // 40 ms of room after the IR for the tails the tone filters add.
    const int n = ir.getNumSamples();
    const int total = n + (int) (0.04 * sr);
    const float* in = ir.getReadPointer (0);
    std::vector<double> x ((size_t) total, 0.0);
    std::copy (in, in + n, x.begin());
    const std::vector<double> reference (in, in + n);

    if (tone.loadActive())
    {
        const int row = tone.loadRow();
        applyCurve (x, sr, [&tone, row] (double hz) {
            return impedanceDeltaDb2 (row, tone.ampTapOhms, tone.cabOhms, tone.ampZoutPct / 100.0, hz,
                                      tone.otherCabRow, tone.otherCabOhms, tone.seriesWiring);
        });
    }

    if (tone.swapActive())
        applySpeaker (x, sr, tone.irSpeaker, tone.speaker - 1);

    if (std::abs (tone.distIn - 1.0f) > 0.001f)
    {
        const double d = juce::jlimit (0.0, 12.0, (double) tone.distIn);
        const double k = tone.proximity;
        Biquad sections[2];
        int count = 0;

        // Proximity effect: bass lift up close, loss further out, relative to the distance the
        // reference capsule sits at (about 3 in including the grille).
        const double fRef = k * 343.0 / (2.0 * kPi * 0.0804);
        if (fRef > 0.5)
        {
            const double fd = k * 343.0 / (2.0 * kPi * (0.0254 * d + 0.055));
            const double td = std::tan (kPi * std::min (0.45 * sr, fd) / sr);
            const double tr = std::tan (kPi * std::min (0.45 * sr, fRef) / sr);
            auto& s = sections[count++];
            s.b0 = (td + 1.0) / (tr + 1.0);
            s.b1 = (td - 1.0) / (tr + 1.0);
            s.b2 = 0.0;
            s.a1 = (tr - 1.0) / (tr + 1.0);
            s.a2 = 0.0;
        }

        // Air: a far mic hears more of the cone's top end against its bass.
        const double g = 2.93 * std::log2 ((std::max (25.4 * d, 25.0) + 10.0) / 35.4);
        if (std::abs (g) > 0.0001)
            sections[count++].highShelf (sr, std::min (6700.0, 0.49 * sr), g, 0.6);

        runSections (sections, count, x);
        scaleToLoudness (x, pinkOf (reference, sr), sr);
    }

    if (tone.eqActive())
    {
        std::vector<Biquad> eq;
        designEq (tone, sr, eq);
        runSections (eq.data(), (int) eq.size(), x);
    }

    if (tone.angleDeg >= 0.05f)
    {
        // Off axis the cone's top octaves fall away; 45 degrees is the reference shape.
        const double a = std::min ((double) tone.angleDeg, 90.0);
        const double s = std::sin (a * kPi / 180.0) / 0.707106781;
        const double p1 = std::pow (s, 2.105), p2 = std::pow (s, 6.809);
        Biquad sections[3];
        sections[0].highShelf (sr, std::min (0.4 * sr, 6500.0), -2.553 * p1, 0.8);
        sections[1].peak (sr, std::min (0.45 * sr, 11500.0), 1.5, -3.466 * p1);
        sections[2].peak (sr, 4153.0, 1.0, -0.34 * p2);
        runSections (sections, 3, x);
    }

    // Fade the tail to zero over the last 10 ms.
    const int fade = (int) (0.01 * sr);
    for (int i = 0; i < std::min (fade, total); ++i)
        x[(size_t) (total - 1 - i)] *= (double) i / (double) fade;

    result.setSize (1, total);
    float* out = result.getWritePointer (0);
    for (int i = 0; i < total; ++i)
        out[i] = (float) x[(size_t) i];
    releaseLargeScratch();
    return result;
}

void CabSim::designEq (const MicTone& t, double sr, std::vector<Biquad>& out)
{
    out.clear();
    if (! t.eqOn)
        return;

    Biquad s;
    if (t.lowCutHz > 20.5f)
    {
        s.highPass (sr, t.lowCutHz, 0.7071);
        out.push_back (s);
    }
    if (std::abs (t.lowDb) >= 0.05f)
    {
        s.lowShelf (sr, t.lowHz, t.lowDb, 0.7);
        out.push_back (s);
    }
    if (std::abs (t.midDb) >= 0.05f)
    {
        // The default Q as the exact decimal, not its nearest float.
        s.peak (sr, t.midHz, t.midQ == 0.9f ? 0.9 : (double) t.midQ, t.midDb);
        out.push_back (s);
    }
    if (std::abs (t.highDb) >= 0.05f)
    {
        s.highShelf (sr, t.highHz == 4500.0f ? 4500.0 : std::min (0.45 * sr, (double) t.highHz), t.highDb, 0.7);
        out.push_back (s);
    }
    if (t.highCutHz < 19950.0f)
    {
        s.lowPass (sr, t.highCutHz, 0.7071);
        out.push_back (s);
    }
}

double CabSim::eqResponseDb (const MicTone& tone, double hz)
{
    std::vector<Biquad> sections;
    designEq (tone, 48000.0, sections);
    const double w = 2.0 * kPi * hz / 48000.0;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    double db = 0.0;
    for (const auto& s : sections)
        db += 20.0 * std::log10 (std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)) + 1e-12);
    return db;
}

int CabSim::speakerSourceFor (const juce::String& name)
{
    const auto s = name.toUpperCase();
    if (s.contains ("B4X10") || s.contains ("BASS") || s.contains ("8X10") || s.contains ("BP102"))
        return -2;
    if (s.contains ("SILVER WOLF"))
        return 8;
    if (s.contains ("EMERALD") || s.contains ("GREENBACK"))
        return 0;

    struct Found
    {
        int pos, row;
    };
    Found found[3];
    int count = 0;
    const std::pair<const char*, int> tokens[] = { { "ROCKDRIVER", 10 }, { "DV-77", 9 }, { "V30", 1 } };
    for (const auto& [token, row] : tokens)
    {
        const int pos = s.indexOf (token);
        if (pos >= 0)
            found[count++] = { pos, row };
    }
    // Order by position, then row (three entries at most).
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0; --j)
        {
            const auto& x = found[j - 1];
            const auto& y = found[j];
            if (y.pos < x.pos || (y.pos == x.pos && y.row < x.row))
                std::swap (found[j - 1], found[j]);
        }

    if (count == 1)
        return found[0].row;
    if (count >= 2)
        return 1000 + 32 * found[0].row + found[1].row;
    return s.contains ("RECTO") ? 1 : -1;
}

juce::String CabSim::sourceLabel (int code)
{
    if (code == -2)
        return "BASS CAB";
    if (code < 0)
        return "UNKNOWN";
    if (code < kNumSpeakerRows)
        return kSpkRows[code].name;
    if (code < 1000)
        return {};
    const int d = code - 1000;
    const juce::String first = d <= 479 ? juce::String (kSpkRows[d / 32].name) : juce::String();
    const juce::String second = d % 32 <= 14 ? juce::String (kSpkRows[d % 32].name) : juce::String();
    return first + " + " + second;
}

double CabSim::speakerCurveDb (int code, double hz)
{
    const double x = std::log2 (std::max (hz, 1.0) / 40.0) / kCurveStep;
    auto rowDb = [x] (int row) -> double {
        if (row < 0 || row >= kNumSpeakerRows)
            return 0.0;
        const float* db = kSpkRows[row].dB;
        if (x <= 0.0)
            return db[0];
        if (x >= 99.0)
            return db[99];
        const int k = (int) std::floor (x);
        const double t = x - k;
        return db[k] * (1.0 - t) + db[k + 1] * t;
    };
    if (code >= 1000)
        return 0.5 * (rowDb ((code - 1000) / 32) + rowDb ((code - 1000) % 32));
    if (code < 0 || code >= kNumSpeakerRows)
        return 0.0;
    return rowDb (code);
}

// ============================================================================================
// Built-in cabinets

juce::AudioBuffer<float> CabSim::builtInImpulse (int cabType, int voice, double sr)
{
    const int n = std::max ((int) (0.046 * sr), 1);
    juce::AudioBuffer<float> ir (1, n);
    ir.clear();
    float* x = ir.getWritePointer (0);
    x[0] = 1.0f;

    // Early reflections off the cabinet's walls and the floor.
    const auto& shape = cabShape (cabType);
    const double g = tapWeight (voice);
    const double weights[3] = { 0.32, -0.20, 0.12 };
    for (int k = 0; k < 3; ++k)
    {
        const int index = (int) (sr * (double) shape.tapMs[k] * 0.001);
        if (index < n)
            x[index] += (float) (g * weights[k]);
    }
    return ir;
}

void CabSim::builtInVoicing (juce::AudioBuffer<float>& ir, int cabType, int voice, double sr)
{
    const auto& shape = cabShape (cabType);
    float* x = ir.getWritePointer (0);
    const int n = ir.getNumSamples();
    Biquad s;

    if (voice <= 1)
    {
        const bool v0 = voice == 0;
        s.highPass (sr, shape.highPassHz, 0.9);                       runSection (s, x, n);
        s.peak (sr, shape.resonanceHz, 1.6, shape.resonanceDb);        runSection (s, x, n);
        s.peak (sr, 420.0, 1.0, -3.0);                                 runSection (s, x, n);
        s.peak (sr, v0 ? 2400.0 : 1800.0, 1.2, v0 ? 5.0 : 2.5);        runSection (s, x, n);
        s.peak (sr, 3900.0, 3.0, -4.0);                                runSection (s, x, n);
        s.lowPass (sr, v0 ? std::min (0.45 * sr, 6400.0) : 4300.0, 0.75); runSection (s, x, n);
        s.lowPass (sr, v0 ? std::min (0.45 * sr, 7400.0) : 5000.0, 0.6);  runSection (s, x, n);
        s.peak (sr, v0 ? std::min (0.45 * sr, 6500.0) : 6500.0, 2.0, v0 ? 2.0 : -2.0); runSection (s, x, n);
        return;
    }

    const double* c = kVoices[std::min (voice, 8)];
    s.highPass (sr, shape.highPassHz * c[0], 0.9);                     runSection (s, x, n);
    s.peak (sr, shape.resonanceHz, 1.6, shape.resonanceDb);            runSection (s, x, n);
    s.peak (sr, 420.0, 1.0, c[1]);                                     runSection (s, x, n);
    if (c[3] != 0.0)
    {
        s.lowShelf (sr, c[2], c[3], 0.7);                              runSection (s, x, n);
    }
    s.peak (sr, c[4], c[5], c[6]);                                     runSection (s, x, n);
    if (c[9] != 0.0)
    {
        s.peak (sr, c[7], c[8], c[9]);                                 runSection (s, x, n);
    }
    s.peak (sr, 3900.0, 3.0, -3.0);                                    runSection (s, x, n);
    s.lowPass (sr, c[10], 0.75);                                       runSection (s, x, n);
    s.lowPass (sr, c[11], 0.6);                                        runSection (s, x, n);
    if (c[14] != 0.0)
    {
        s.peak (sr, c[12], c[13], c[14]);                              runSection (s, x, n);
    }
}

void CabSim::builtInFade (juce::AudioBuffer<float>& ir) noexcept
{
    const int n = ir.getNumSamples();
    if (n < 4)
        return;
    const int f = n / 4;
    float* x = ir.getWritePointer (0);
    for (int i = n - f; i < n; ++i)
        x[i] *= (float) (n - i) / (float) f;
}

void CabSim::loadBuiltIn (int mic, int cabType)
{
    const IrLock lock (irMutex); // recursive: callers already hold it
    const double sr = sampleRate;
    builtInType[mic] = cabType;
    builtInRate = sr;
    builtInVoice[mic] = micVoice[mic].load();
    const int v = effectiveVoice (mic);

    auto ir = builtInImpulse (cabType, v, sr);
    builtInVoicing (ir, cabType, v, sr);
    builtInFade (ir);
    const float gNew = conditionIr (ir, sr);

    MicTone t = bakedTone[mic];
    t.proximity = kVoiceProximity[v];
    t.irSpeaker = 1;
    auto baked = [&t, sr] (const juce::AudioBuffer<float>& raw)
    {
        juce::AudioBuffer<float> out;
        if (t.needsBake())
            out = bakeTone (raw, sr, t);
        else
            out.makeCopyOf (raw);
        return out;
    };

    const float gOld = builtInGain[mic].load();
    if (crossfadeRebuild && toneConv[mic].state.load() == ToneConv::kIdle && gOld > 0.0f)
    {
        // Crossfaded rebuild: the audio path keeps applying the old gain, so the new response
        // carries the gain change itself.
        ir.applyGain (gNew / gOld);
        builtInRaw[mic].makeCopyOf (ir);
        if (toneConv[mic].swapIn (baked (ir), sr))
            return;
        ir.makeCopyOf (builtInRaw[mic]);
        ir.applyGain (gOld / gNew);
    }

    builtInGain[mic].exchange (gNew);
    builtInRaw[mic].makeCopyOf (ir);
    toneConv[mic].loadActive (baked (ir), sr);
}

// ============================================================================================
// Audio path

void CabSim::designPositionShelf (int m) noexcept
{
    // +1.5 dB at the cone centre down to -8.5 dB at the edge; 0.15 is flat.
    posShelf[m].highShelf (sampleRate, 2200.0, 1.5 - 10.0 * (double) smoothPos[m], 0.8);
}

void CabSim::delayMic (int m, float* x, int n) noexcept
{
    auto& ring = delayLine[m];
    const int size = (int) ring.size();
    const int mask = size - 1;
    int w = delayWrite[m];
    auto& d = delaySamples[m];

    if (d.isSmoothing() || d.getCurrentValue() > 0.0f)
    {
        delayActive[m] = true;
        const float maxDelay = (float) (size - 4);
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) w] = x[i];
            const float delay = juce::jlimit (0.0f, maxDelay, d.getNextValue());
            const int k = (int) delay;
            const float f = delay - (float) k;
            float y;
            if (f == 0.0f)
                y = ring[(size_t) ((w - k) & mask)];
            else if (k == 0)
                y = (1.0f - f) * ring[(size_t) w] + f * ring[(size_t) ((w - 1) & mask)];
            else
            {
                const float ym1 = ring[(size_t) ((w - k + 1) & mask)];
                const float y0 = ring[(size_t) ((w - k) & mask)];
                const float y1 = ring[(size_t) ((w - k - 1) & mask)];
                const float y2 = ring[(size_t) ((w - k - 2) & mask)];
                y = -f * (f - 1.0f) * (f - 2.0f) / 6.0f * ym1 + (f + 1.0f) * (f - 1.0f) * (f - 2.0f) / 2.0f * y0
                  - (f + 1.0f) * f * (f - 2.0f) / 2.0f * y1 + (f + 1.0f) * f * (f - 1.0f) / 6.0f * y2;
            }
            x[i] = y;
            w = (w + 1) & mask;
        }
    }
    else
    {
        if (delayActive[m])
        {
            std::fill (ring.begin(), ring.end(), 0.0f);
            delayActive[m] = false;
        }
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) w] = x[i];
            w = (w + 1) & mask;
        }
    }
    delayWrite[m] = w;
}

void CabSim::process (float* io, int numSamples, const bool* micOn, const float* levelDb, const float* position,
                      const bool* irOn, float blend, float* right, bool stereo, const MicExtras* extras) noexcept
{
    const MicExtras& ex = extras != nullptr ? *extras : kDefaultExtras;
    const int n = numSamples;
    if (work.getNumSamples() < n)
    {
        ++shortBlocks;
        return;
    }
    if (n <= 0)
        return;

    const double rate = sampleRate;

    // 1. Blend: weights of the mono sum, always adding to 1.
    float g0 = juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - blend));
    float g1 = juce::jlimit (0.0f, 1.0f, 2.0f * blend);
    const float gs = g0 + g1;
    if (gs > 1e-6f)
    {
        g0 /= gs;
        g1 /= gs;
    }
    mic1Weight.setTargetValue (g0);
    mic2Weight.setTargetValue (g1);
    stereoAmount.setTargetValue (stereo && right != nullptr ? 1.0f : 0.0f);

    // 2. Each mic into its own channel of `work`.
    float* const in = work.getWritePointer (0);
    const float positionStep = (float) (1.0 - std::exp (-16.0 / (0.02 * rate)));
    for (int m = 0; m < 2; ++m)
    {
        float* const ch = work.getWritePointer (1 + m);
        const bool userOn = hasUserIr[m].load();
        userMix[m].setTargetValue (userOn && irOn[m] ? 1.0f : 0.0f);
        level[m].setTargetValue (micOn[m] ? std::pow (10.0f, levelDb[m] / 20.0f) : 0.0f);

        if (! micOn[m] && ! level[m].isSmoothing())
        {
            std::fill (ch, ch + n, 0.0f);
            toneConv[m].skip();
            toneConv[2 + m].skip();
            continue;
        }

        std::copy (io, io + n, in);
        userGainSmoothed[m].setTargetValue (userGain[m].load());

        float* inChans[] = { in };
        juce::dsp::AudioBlock<float> inBlock (inChans, 1, (size_t) n);
        if (! userOn && ! userMix[m].isSmoothing() && userMix[m].getCurrentValue() <= 0.0f)
        {
            toneConv[m].process (juce::dsp::ProcessContextReplacing<float> (inBlock));
            juce::FloatVectorOperations::multiply (in, builtInGain[m].load(), n);
            toneConv[2 + m].skip();
        }
        else
        {
            float* const user = scratch.getWritePointer (0);
            std::copy (io, io + n, user);
            float* userChans[] = { user };
            juce::dsp::AudioBlock<float> userBlock (userChans, 1, (size_t) n);
            toneConv[2 + m].process (juce::dsp::ProcessContextReplacing<float> (userBlock));
            toneConv[m].process (juce::dsp::ProcessContextReplacing<float> (inBlock));
            const float bg = builtInGain[m].load();
            for (int i = 0; i < n; ++i)
            {
                const float u = userMix[m].getNextValue();
                const float g = userGainSmoothed[m].getNextValue();
                in[i] = (1.0f - u) * bg * in[i] + u * g * user[i];
            }
        }

        // Position shelf (glided, redesigned at most every 16 samples) and mic level.
        if (smoothPos[m] < 0.0f)
            smoothPos[m] = position[m];
        for (int from = 0; from < n; from += 16)
        {
            if (smoothPos[m] != position[m])
            {
                smoothPos[m] += positionStep * (position[m] - smoothPos[m]);
                if (std::abs (smoothPos[m] - position[m]) < 1e-4f)
                    smoothPos[m] = position[m];
            }
            if (smoothPos[m] != lastPos[m])
            {
                designPositionShelf (m);
                lastPos[m] = smoothPos[m];
            }
            const int to = std::min (from + 16, n);
            for (int i = from; i < to; ++i)
                ch[i] = (float) posShelf[m].process ((double) in[i]) * level[m].getNextValue();
        }

        // Polarity ramps through zero instead of jumping.
        polarity[m].setTargetValue (ex.invert[m] ? -1.0f : 1.0f);
        if (polarity[m].isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                ch[i] *= polarity[m].getNextValue();
        }
        else if (polarity[m].getCurrentValue() < 0.0f)
        {
            juce::FloatVectorOperations::negate (ch, ch, n);
        }
    }

    // 3. Alignment: manual offsets, plus the distance difference when not time-aligned; the
    // earlier mic gets no delay.
    {
        float d[2];
        for (int m = 0; m < 2; ++m)
        {
            d[m] = juce::jlimit (-2.0f, 2.0f, ex.alignMs[m]);
            if (std::abs (d[m]) < 0.001f)
                d[m] = 0.0f;
        }
        if (! ex.timeAligned && micOn[0] && micOn[1])
        {
            const float t0 = std::max (ex.distanceMs[0], 0.0f), t1 = std::max (ex.distanceMs[1], 0.0f);
            const float nearer = std::min (t0, t1);
            d[0] += t0 - nearer;
            d[1] += t1 - nearer;
        }
        const float earlier = std::min (d[0], d[1]);
        for (int m = 0; m < 2; ++m)
        {
            delaySamples[m].setTargetValue ((float) ((d[m] - earlier) * 0.001 * rate));
            delayMic (m, work.getWritePointer (1 + m), n);
        }
    }

    // 4. Pans, linear law.
    const float p0 = juce::jlimit (-1.0f, 1.0f, ex.pan[0]), p1 = juce::jlimit (-1.0f, 1.0f, ex.pan[1]);
    mic1Left.setTargetValue ((1.0f - p0) / 2.0f);
    mic1Right.setTargetValue ((1.0f + p0) / 2.0f);
    mic2Left.setTargetValue ((1.0f - p1) / 2.0f);
    mic2Right.setTargetValue ((1.0f + p1) / 2.0f);

    // 5. Flags of the block.
    const bool hardSplit = ! mic1Left.isSmoothing() && ! mic2Left.isSmoothing() && ! mic1Right.isSmoothing()
                        && ! mic2Right.isSmoothing() && mic1Left.getCurrentValue() == 1.0f
                        && mic2Right.getCurrentValue() == 1.0f;
    const bool stereoOut = right != nullptr && (stereoAmount.isSmoothing() || stereoAmount.getCurrentValue() > 0.0f);
    const bool bothActive = level[0].getCurrentValue() > 0.001f && level[1].getCurrentValue() > 0.001f;
    const float c = (float) (1.0 - std::exp (-1.0 / (1.5 * rate)));

    // 6. Mix.
    const float* const x0 = work.getReadPointer (1);
    const float* const x1 = work.getReadPointer (2);
    const bool lowsFromMic0 = lowsFromMic1 && bothActive;
    for (int i = 0; i < n; ++i)
    {
        const float w1 = mic1Weight.getNextValue();
        const float w2 = mic2Weight.getNextValue();
        const float st = stereoAmount.getNextValue();
        const float mono = w1 * x0[i] + w2 * x1[i];

        if (! stereoOut)
        {
            io[i] = mono;
            if (right != nullptr)
                right[i] = mono;
            continue;
        }

        float L, R;
        if (hardSplit)
        {
            L = x0[i];
            R = x1[i];
        }
        else
        {
            L = mic1Left.getNextValue() * x0[i] + mic2Left.getNextValue() * x1[i];
            R = mic1Right.getNextValue() * x0[i] + mic2Right.getNextValue() * x1[i];
        }

        if (bothActive)
        {
            energyL += c * (L * L - energyL);
            energyR += c * (R * R - energyR);
            if (energyL > 1e-10f && energyR > 1e-10f)
            {
                const float t = juce::jlimit (0.5f, 2.0f, std::sqrt (std::sqrt (energyR / energyL)));
                balance += 0.0002f * (t - balance);
            }
        }
        else
        {
            balance += 0.0002f * (1.0f - balance);
        }

        const float lb = L * balance, rb = R / balance;
        const float mid = (lb + rb) * 0.5f, side = (lb - rb) * 0.5f;
        float low = lowsFromMic0 ? balance * x0[i] : mid;
        float mh = mid, sh = side;
        for (int k = 0; k < crossoverSections; ++k)
        {
            sh = crossover[k].process (sh);
            low = crossover[4 + k].process (low);
            mh = crossover[8 + k].process (mh);
        }
        // Below 165 Hz the output is mono; above it the balanced stereo image.
        L = low + mh + sh;
        R = low + mh - sh;

        io[i] = mono + st * (L - mono);
        right[i] = mono + st * (R - mono);
    }

    if (! stereoOut && ! hardSplit)
    {
        mic1Left.skip (n);
        mic1Right.skip (n);
        mic2Left.skip (n);
        mic2Right.skip (n);
    }

    // 7. Keep decaying crossover states out of the denormal range.
    if (stereoOut)
        for (auto& s : crossover)
        {
            if (std::abs (s.z1) < 1e-20f)
                s.z1 = 0.0f;
            if (std::abs (s.z2) < 1e-20f)
                s.z2 = 0.0f;
        }
}

} // namespace vorn::dsp
