// The cabinet simulator's user IRs: loading and clearing them, installing them with their tone, aligning mic 2, snapshots.

#include "CabSim.h"

#include "IrConditioning.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include <sys/stat.h>

namespace vorn::dsp
{

namespace
{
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
// reader, and with it the message thread, until something writes to it. Its identity on success.
bool regularFile (const juce::File& file, CabSim::IrSource& source)
{
    // stat follows symbolic links, so a link to a regular file passes. The fields of st are used
    // only once stat has returned 0.
    struct stat st {};
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return false;
    // Seconds and nanoseconds are joined into one integer, 5 s and 20 ns giving 5000000020, so two
    // writes within one second can still differ.
    const auto ns = [] (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec; };
    // Device and inode identify the file itself, size and the two times its state, so a file
    // replaced or rewritten under the same path normally compares as different.
    source = { path, (juce::uint64) st.st_dev, (juce::uint64) st.st_ino, (juce::int64) st.st_size, ns (st.st_mtim),
               ns (st.st_ctim) };
    return true;
}
} // namespace

// Returns an empty string on success, otherwise the message to show. Every failure returns before
// installUser, so a rejected file leaves the mic's present IR, speaker and info as they were.
juce::String CabSim::loadIr (int mic, const juce::File& file, bool)
{
    mic = juce::jlimit (0, 1, mic);

    IrSource source;
    if (! regularFile (file, source))
        return kNotFound;

    const auto ext = file.getFileExtension().toLowerCase();
    if (ext != ".wav" && ext != ".aif" && ext != ".aiff" && ext != ".flac")
        return kNotAudio;

    // A session or rig names the same files again on every restore: a file a mic holds now,
    // unchanged since, is neither read nor conditioned again.
    {
        // Held from the comparison to the end of installUser, so a matched IR can't be replaced
        // before it is copied. installUser takes irMutex again, which works because it is
        // recursive.
        const IrLock lock (irMutex);
        for (int m = 0; m < 2; ++m)
            if (hasUserIr[m].load() && userSource[m] == source)
            {
                juce::AudioBuffer<float> ir;
                // A copy is needed even when m is the target mic, since installUser moves its
                // argument into userIr. The samples are already conditioned, so the stored gain
                // still fits them and is passed along.
                ir.makeCopyOf (userIr[m]);
                auto info = copyIrInfo (m);
                info.path = source.path;
                installUser (mic, std::move (ir), userIrRate[m], userGain[m].load(), info, source,
                             speakerSourceFor (file.getFileNameWithoutExtension()));
                return {};
            }
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return kUnreadable;

    const double rate = reader->sampleRate;
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too.
    if (! (rate >= kMinIrRate && rate <= kMaxIrRate) || reader->numChannels < 1)
        return kUnreadable;

    const juce::int64 length = reader->lengthInSamples;
    if (length < 8)
        return kEmpty;
    // Compared in 64 bits before the casts to int below: at the highest accepted rate, 384 kHz,
    // the limit is 3840000 samples, which an int holds.
    if (length > (juce::int64) (10.0 * rate))
        return kTooLong;

    IrInfo info { file.getFullPathName(), (int) reader->numChannels, (int) length, rate };

    // One destination channel: a stereo file contributes its first channel only, while info keeps
    // the file's own channel count.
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

    // The samples are conditioned in place. The returned gain is stored beside them, and
    // snapshotIr multiplies it in as its last step before resampling.
    const float gain = conditionIr (ir, rate);
    installUser (mic, std::move (ir), rate, gain, info, source, speakerSourceFor (file.getFileNameWithoutExtension()));
    return {};
}

// userIr receives the conditioned IR without tone or shift, so that later bakes and alignments can
// start from it. The members have to be filled before applyUser and realignMic2 run, because both
// read them instead of taking arguments.
void CabSim::installUser (int mic, juce::AudioBuffer<float> ir, double rate, float gain, const IrInfo& info,
                          const IrSource& source, int speaker)
{
    const IrLock lock (irMutex);
    {
        const juce::SpinLock::ScopedLockType guard (toneLock);
        requestedTone[mic].irSpeaker = speaker;
    }
    // applyUser bakes with bakedTone, so the new speaker must be there before the install below.
    // requestedTone gets the same value for snapshotIr, which reads that one.
    bakedTone[mic].irSpeaker = speaker;

    userIr[mic] = std::move (ir);
    userIrRate[mic] = rate;
    userGain[mic] = gain;
    userSource[mic] = source;
    hasUserIr[mic] = true;

    if (mic == 1)
        mic2Offset = INT_MAX; // so that the re-alignment below always installs mic 1's IR
    else
        applyUser (0, false);

    // After a new mic 0 IR, mic 1's is installed again only if its offset changes.
    realignMic2();

    {
        const juce::SpinLock::ScopedLockType guard (infoLock);
        irInfo[mic] = info;
    }
}

float CabSim::conditionIr (juce::AudioBuffer<float>& ir, double rate, bool)
{
    return dsp::conditionIr (ir, rate);
}

// Drops the flag but leaves the samples in userIr, so code that reads them has to test hasUserIr
// first, as loadIr, realignMic2 and snapshotIr do.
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
        // Without mic 0's user IR there is nothing to align to: the offset becomes 0, and a mic 1
        // IR that was shifted is installed again unshifted.
        realignMic2();
    }
    const juce::SpinLock::ScopedLockType guard (infoLock);
    irInfo[mic] = IrInfo {};
}

// Builds the IR to be played: tone first, then mic 1's shift. It starts from the untouched userIr
// each time, so successive tone changes don't pile up.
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
        // A positive offset puts zeros in front: 1000 samples at offset 24 become 1024. A negative
        // one drops the head: at -4, samples 4 to 999 move to the front and the last four stay
        // zero.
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
            // Lags are counted in mic 1's samples, so mic 0's IR is first brought to that rate:
            // 1000 samples at 96 kHz become 500 at 48 kHz, read at a speed ratio of 2.
            const int made = (int) ((double) len0 * rate1 / rate0);
            a.assign ((size_t) std::max (made, 8), 0.0f);
            lagrangeResample (userIr[0].getReadPointer (0), len0, rate0 / rate1, a.data(), made);
        }

        const float* b = userIr[1].getReadPointer (0);
        const int len1 = userIr[1].getNumSamples();
        const int W = std::min ((int) a.size(), len1);
        // Mic 1 may be delayed by up to 1 ms, 48 samples at 48 kHz, but advanced by only 4, since
        // advancing cuts off the start of its IR.
        const int maxLag = (int) std::lround (0.001 * rate1);

        double best = -1e30, c0 = 0.0;
        int bestLag = 0;
        for (int lag = -4; lag <= maxLag; ++lag)
        {
            double c = 0.0;
            // These limits keep j and j - lag inside both arrays: at lag 10, j starts at 10 so
            // that b starts at 0; at lag -4, b starts at 4.
            const int jFrom = std::max (0, lag), jTo = std::min (W, len1 + lag);
            for (int j = jFrom; j < jTo; ++j)
                c += (double) a[(size_t) j] * b[j - lag];
            if (lag == 0)
                c0 = c;
            // Correlations within 1e-12 of each other count as equal, and the smaller shift wins.
            if (c > best + 1e-12 || (std::abs (c - best) <= 1e-12 && std::abs (lag) < std::abs (bestLag)))
            {
                best = c;
                bestLag = lag;
            }
        }

        // The tiny starting values keep the division below from being 0 / 0.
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
    // Stored before applyUser, which takes the shift from this member.
    mic2Offset = e;
    mic2OffsetMs = userIrRate[1] > 0.0 ? (float) (e * 1000.0 / userIrRate[1]) : 0.0f;
    if (hasUserIr[1].load())
        applyUser (1, false);
}

// Copies the IR under the lock, then bakes and resamples the copy after releasing it. The tone is
// the requested one, and mic 1's alignment shift is not included. When it returns false, out is
// untouched.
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
    // 1000 samples at 96 kHz become 500 for a 48 kHz sampleRate.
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
    // At least inLength long, because the copy below writes the whole input even when the output
    // needs less of it.
    std::vector<float> padded ((size_t) std::max (needed, inLength), 0.0f);
    std::copy (in, in + inLength, padded.begin());
    juce::LagrangeInterpolator interpolator;
    interpolator.process (speedRatio, padded.data(), out, outLength);
}

} // namespace vorn::dsp
