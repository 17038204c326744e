/*
 * Checks how CabSim takes in an impulse response: which files loadIr accepts, how the samples are
 * conditioned, and what each mic then holds. An empty string from loadIr means success and other
 * text is the message for the player. The conditioned and highPassed60 helpers build reference
 * responses that are compared sample for sample with the ones held in the cabinet, reached through
 * CabSimTestAccess. Later tests follow the loaded response further, into auto-alignment,
 * re-reading of changed files, the snapshot at the processing rate and the tone bake, where the
 * order of loading, baking and clearing matters.
 */
#include "support/CabSimTestSupport.h"
#include "support/FifoFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace cab_sim_load_test
{
using namespace cabtest;
using vorn::dsp::Biquad;

namespace
{
constexpr double kRate = 48000.0;

// Runs conditionIr on a private copy. The result's length is read from the buffer after the call,
// because conditioning can shorten it, and the loudness gain is handed back separately rather than
// multiplied into the samples.
std::vector<float> conditioned (std::vector<float> x, float* gain = nullptr)
{
    juce::AudioBuffer<float> b (1, (int) x.size());
    b.copyFrom (0, 0, x.data(), (int) x.size());
    const float g = CabSim::conditionIr (b, kRate);
    if (gain != nullptr)
        *gain = g;
    return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
}

// Reference for the filtering step of conditioning. The filter starts from rest, runs in double
// and rounds each output to float; the tests compare with exact equality, so a change of precision
// here would fail them.
std::vector<float> highPassed60 (std::vector<float> x)
{
    Biquad hp;
    hp.highPass (kRate, 60.0, 0.707);
    for (auto& v : x)
        v = (float) hp.process ((double) v);
    return x;
}

// Level of x at the single frequency f, from one DFT term over the whole vector. The added 1e-30
// keeps the logarithm finite, giving -300 dB for silence.
double bandDb (const std::vector<float>& x, double f)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos (2.0 * juce::MathConstants<double>::pi * f * (double) i / kRate);
        im -= x[i] * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / kRate);
    }
    return 10.0 * std::log10 (re * re + im * im + 1e-30);
}
} // namespace

TEST (CabSimLoad, EachBadFileGetsItsMessageAndTheLoadedIrKeepsPlaying)
{
    TempDir tmp;
    CabSim cab;
    cab.prepare (kRate, 128);
    const auto good = tmp.wav ("good V30.wav", shortIr (480, 1), kRate);
    // This load has to succeed first: the loop below checks after each refusal that mic 0 still
    // holds this file's path and its 480 samples.
    ASSERT_EQ (cab.loadIr (0, good), "");

    auto nan = shortIr (480, 2);
    nan[100] = std::numeric_limits<float>::quiet_NaN();
    auto inf = shortIr (480, 2);
    inf[5] = std::numeric_limits<float>::infinity();
    // Both files are written as ordinary 48 kHz files and then patched, so the sample rate is the
    // reason they are refused.
    const auto lowRate = tmp.wav ("low.wav", shortIr (480, 3), kRate);
    patchWavRate (lowRate, 4000);
    const auto highRate = tmp.wav ("high.wav", shortIr (480, 3), kRate);
    patchWavRate (highRate, 768000);
    const auto text = tmp.dir.getChildFile ("ir.txt");
    text.replaceWithText ("not audio");
    const auto garbage = tmp.dir.getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF nonsense that no reader accepts");
    FifoFile pipe (tmp.dir.getChildFile ("pipe.wav")); // would block the reader until written to
    ASSERT_TRUE (pipe.made);

    const juce::String notFound = "IR file not found.";
    const juce::String notAudio = "IRs must be .wav files.";
    const juce::String unreadable = "That .wav couldn't be read (damaged or unsupported format).";
    const juce::String empty = "That IR is empty.";
    const juce::String tooLong = "That IR is longer than 10 seconds.";

    // The last two lengths sit just outside the limits: 7 samples is one short of the 8 that load,
    // and 480001 at 48 kHz is one sample over 10 seconds. The silent file has 480 samples, so it
    // counts as empty for its content and not its length.
    const std::pair<juce::File, juce::String> cases[] = {
        { juce::File(), notFound },
        { tmp.dir.getChildFile ("missing.wav"), notFound },
        { tmp.dir, notFound },
        { pipe.file, notFound },
        { text, notAudio },
        { garbage, unreadable },
        { lowRate, unreadable },
        { highRate, unreadable },
        { tmp.wav ("nan.wav", nan, kRate), unreadable },
        { tmp.wav ("inf.wav", inf, kRate), unreadable },
        { tmp.wav ("silent.wav", std::vector<float> (480, 0.0f), kRate), empty },
        { tmp.wav ("seven.wav", shortIr (7, 4), kRate), empty },
        { tmp.wav ("long.wav", shortIr (480001, 5), kRate), tooLong },
    };
    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_EQ (cab.loadIr (0, file), message);
        EXPECT_TRUE (cab.hasUserIr[0].load());
        EXPECT_EQ (cab.copyIrInfo (0).path, good.getFullPathName());
        EXPECT_EQ (CabSimTestAccess::userIr (cab, 0).getNumSamples(), 480);
    }
    EXPECT_FALSE (pipe.someoneBlocked());
}

TEST (CabSimLoad, LengthLimitsAndFormats)
{
    TempDir tmp;
    CabSim cab;
    cab.prepare (kRate, 128);

    struct Case
    {
        const char* name;
        int length;
        double rate;
        int conditionedLength; // the first channel trimmed, cut at 300 ms, at least 8
    };
    // At 48 kHz, 480000 samples are exactly 10 seconds and still load, then are cut to 0.3 * 48000
    // = 14400. The 300 ms limit follows the file's own rate: at 96 kHz it would be 28800 samples,
    // so 1000 stay whole. The name IR.WAV shows that the extension may be in capitals.
    for (const Case c : { Case { "eight.wav", 8, kRate, 8 }, Case { "ten seconds.wav", 480000, kRate, 14400 },
                          Case { "IR.WAV", 300, 44100.0, 300 }, Case { "fast.wav", 1000, 96000.0, 1000 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = tmp.wav (c.name, shortIr (c.length, 6), c.rate);
        EXPECT_EQ (cab.loadIr (1, file), "");
        // The description keeps the file's original length and rate, while the held response has
        // the conditioned length, so the ten-second file reports 480000 here and 14400 below.
        const auto info = cab.copyIrInfo (1);
        EXPECT_EQ (info.length, c.length);
        EXPECT_EQ (info.rate, c.rate);
        EXPECT_EQ (CabSimTestAccess::userIr (cab, 1).getNumSamples(), c.conditionedLength);
    }

    // A stereo file contributes its first channel; the description still says 2 channels.
    const auto leftIr = shortIr (600, 7), rightIr = shortIr (600, 8);
    ASSERT_EQ (cab.loadIr (0, tmp.wav ("stereo.wav", { leftIr, rightIr }, kRate)), "");
    EXPECT_EQ (cab.copyIrInfo (0).numChannels, 2);
    // Exact equality with the conditioned left channel means nothing of the right one may be mixed
    // in, not even at a low level.
    const auto expected = conditioned (leftIr);
    const auto& got = CabSimTestAccess::userIr (cab, 0);
    ASSERT_EQ (got.getNumSamples(), (int) expected.size());
    for (int i = 0; i < got.getNumSamples(); ++i)
        ASSERT_EQ (got.getSample (0, i), expected[(size_t) i]) << i;

    // Other formats the player may have.
    {
        const auto file = tmp.dir.getChildFile ("ir.flac");
        juce::FlacAudioFormat flac;
        auto ir = shortIr (900, 9, 0.5f);
        // The writer takes ownership of the released stream and closes it when it is destroyed.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (file.createOutputStream().release(), kRate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        const float* ch[] = { ir.data() };
        writer->writeFromFloatArrays (ch, 1, (int) ir.size());
        // Destroying the writer finishes the FLAC file and flushes it to disk; loading before this
        // could meet an incomplete file.
        writer.reset();
        EXPECT_EQ (cab.loadIr (0, file), "");
        EXPECT_EQ (cab.copyIrInfo (0).length, 900);
    }
}

TEST (CabSimLoad, ConditioningTrimsCutsFadesAndHighPasses)
{
    struct Case
    {
        int length;
        int peak;
        int start;     // first sample kept
        bool cut;      // longer than 300 ms after the start
    };
    // The kept part starts four samples before the peak, or at 0 when the peak is nearer than
    // that: 100 gives 96 and 2 gives 0. The 300 ms limit counts from that start, so 16000 samples
    // with the peak at 2000 leave 14004 and are not cut, and exactly 14400 are not cut or faded
    // either.
    for (const Case c : { Case { 1000, 2, 0, false }, Case { 1000, 100, 96, false }, Case { 14400, 0, 0, false },
                          Case { 24000, 0, 0, true }, Case { 16000, 2000, 1996, false } })
    {
        SCOPED_TRACE (testing::Message() << c.length << " peak " << c.peak);
        auto x = noise ((size_t) c.length, 12, 0.1f);
        x[(size_t) c.peak] = 1.0f;

        std::vector<float> expected (x.begin() + c.start, x.end());
        if (c.cut)
        {
            expected.resize (14400);
            // Here min(3600, 720) gives 720 samples. The loop counts back from the end, so the
            // last sample is multiplied by 0 and the earliest faded one by 719 / 720.
            const int fade = std::min (14400 / 4, 720); // min(len / 4, 15 ms)
            for (int i = 0; i < fade; ++i)
                expected[(size_t) (14400 - 1 - i)] *= (float) ((double) i / fade);
        }
        // The high-pass comes after the cut and the fade. Filtering first would give other sample
        // values and break the exact comparison below.
        expected = highPassed60 (expected);

        const auto got = conditioned (x);
        ASSERT_EQ (got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], expected[i]) << i;
    }
}

TEST (CabSimLoad, OnlyAStrongLowResonanceIsCutAndByAtMost12Db)
{
    // An impulse with a ringing 101.4 Hz mode (a band centre of the analysis) of growing strength.
    const double f = 60.0 * std::pow (1.06, 9);
    auto withMode = [f] (double amount)
    {
        // With the peak at sample 0 and 12000 samples, under the 14400 limit, nothing is trimmed,
        // cut or faded. Any difference from highPassed60 therefore comes from the resonance cut
        // alone.
        std::vector<float> x (12000, 0.0f);
        x[0] = 1.0f;
        for (size_t i = 1; i < x.size(); ++i)
            x[i] += (float) (amount * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / kRate)
                             * std::exp (-(double) i / 3000.0));
        return x;
    };

    // No boom: only the 60 Hz high-pass.
    {
        const auto x = withMode (0.0);
        // Equality to the bit means that no cut filter runs at all when there is no resonance; one
        // set to 0 dB could already change the rounding.
        EXPECT_EQ (conditioned (x), highPassed60 (x));
    }
    // A huge boom: cut by 12 dB at its band, no more.
    {
        const auto x = withMode (0.2);
        const auto plain = highPassed60 (x);
        const auto got = conditioned (x);
        // Both levels are taken after the same high-pass, so its loss at f cancels out and only
        // the resonance cut remains.
        const double cut = bandDb (plain, f) - bandDb (got, f);
        EXPECT_GT (cut, 11.0);
        EXPECT_LT (cut, 12.05);
    }
}

TEST (CabSimLoad, AutoAlignLinesMic1UpWithMic0)
{
    TempDir tmp;
    const auto a = shortIr (2000, 21);
    // The same response three samples later: three zeros go in front and the last three samples
    // are dropped, so both files are 2000 samples long.
    std::vector<float> late3 (3, 0.0f);
    late3.insert (late3.end(), a.begin(), a.end() - 3);

    struct Case
    {
        std::vector<float> mic1;
        int offset;
    };
    for (const auto& c : { Case { a, 0 }, Case { late3, -3 } })
    {
        CabSim cab;
        cab.prepare (kRate, 128);
        ASSERT_EQ (cab.loadIr (0, tmp.wav ("a.wav", a, kRate)), "");
        ASSERT_EQ (cab.loadIr (1, tmp.wav ("b.wav", c.mic1, kRate)), "");
        // A negative offset means mic 1 is late and has to move earlier. Three samples at 48 kHz
        // are published as -3 * 1000 / 48000 = -0.0625 ms.
        EXPECT_EQ (CabSimTestAccess::mic2Offset (cab), c.offset);
        EXPECT_FLOAT_EQ (cab.mic2OffsetMs.load(), (float) (c.offset * 1000.0 / kRate));

        // Switched off, or mic 0's IR removed: no shift.
        cab.setAutoAlign (false);
        EXPECT_EQ (CabSimTestAccess::mic2Offset (cab), 0);
        // Switching back on must find the same offset from the responses already held, since no
        // file is loaded again in between.
        cab.setAutoAlign (true);
        EXPECT_EQ (CabSimTestAccess::mic2Offset (cab), c.offset);
        cab.clearIr (0);
        EXPECT_EQ (CabSimTestAccess::mic2Offset (cab), 0);
        EXPECT_FALSE (cab.hasUserIr[0].load());
        EXPECT_EQ (cab.copyIrInfo (0).path, "");
    }
}

TEST (CabSimLoad, VoiceAndCabinetChoicesAreStoredInTheirRanges)
{
    struct VoiceCase
    {
        int mic, voice, stored;
    };
    // A voice equal to the mic's own index is stored as -1, so voice 0 becomes -1 on mic 0 but
    // stays 0 on mic 1. Values above 8 are stored as 8 and negative ones as -1.
    for (const auto c : { VoiceCase { 0, 0, -1 }, VoiceCase { 1, 1, -1 }, VoiceCase { 1, 0, 0 }, VoiceCase { 0, 12, 8 },
                          VoiceCase { 0, -5, -1 }, VoiceCase { 0, 3, 3 } })
    {
        CabSim cab;
        cab.setMicVoice (c.mic, c.voice);
        EXPECT_EQ (cab.micVoice[c.mic].load(), c.stored) << c.mic << " " << c.voice;
    }

    // The type is held within 0 to 2 and applies to both mics, even on a cabinet that has not been
    // prepared yet.
    for (const auto& [asked, type] : { std::pair { 5, 2 }, std::pair { -3, 0 }, std::pair { 1, 1 } })
    {
        CabSim cab;
        cab.setCabType (asked);
        EXPECT_EQ (CabSimTestAccess::builtInType (cab, 0), type);
        EXPECT_EQ (CabSimTestAccess::builtInType (cab, 1), type);
    }
}

// A file a mic holds is not read again while it is unchanged (a session names its IRs on every
// restore): loaded on the other mic it is what that mic reads from it, and rewritten with other
// samples of the same size, its old modification time put back, it is read anew.
TEST (CabSimLoad, AFileLoadedAgainIsReadAgainOnlyOnceItChanged)
{
    TempDir tmp;
    const auto file = tmp.wav ("ir V30.wav", shortIr (2400, 21), kRate);
    // The gain is appended to the samples so that one vector comparison covers everything the mic
    // keeps from the file.
    const auto heldBy = [] (const CabSim& cab, int mic)
    {
        const auto& ir = CabSimTestAccess::userIr (cab, mic);
        std::vector<float> v (ir.getReadPointer (0), ir.getReadPointer (0) + ir.getNumSamples());
        v.push_back (CabSimTestAccess::userGain (cab, mic));
        return v;
    };
    // A new cabinet holds no file yet, so it has to read this one from disk. That makes its result
    // the reference for what the long-lived cabinet should hold.
    const auto freshLoad = [&heldBy] (const juce::File& f, int mic)
    {
        CabSim fresh;
        fresh.prepare (kRate, 128);
        EXPECT_EQ (fresh.loadIr (mic, f), "");
        return heldBy (fresh, mic);
    };
    const auto first = freshLoad (file, 1);

    CabSim cab;
    cab.prepare (kRate, 128);
    ASSERT_EQ (cab.loadIr (0, file), "");
    ASSERT_EQ (cab.loadIr (1, file), "");
    EXPECT_EQ (heldBy (cab, 1), first) << "the other mic";
    EXPECT_EQ (cab.copyIrInfo (1).path, file.getFullPathName());
    EXPECT_EQ (cab.copyIrInfo (1).length, 2400);

    struct stat before {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
    tmp.wav ("ir V30.wav", shortIr (2400, 22), kRate);
    // Putting back both times leaves size and modification time equal to the old file's, so
    // neither can reveal the rewrite. The status change time is the one utimensat cannot set back.
    const timespec times[2] { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &after), 0);
    ASSERT_EQ (after.st_size, before.st_size);
    ASSERT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    const auto second = freshLoad (file, 0);
    // Guards the last check: if both versions gave the same samples and gain, a stale copy would
    // pass unnoticed.
    ASSERT_NE (second, first);
    ASSERT_EQ (cab.loadIr (0, file), "");
    EXPECT_EQ (heldBy (cab, 0), second) << "the rewritten file";
}

TEST (CabSimLoad, SpeakerGuessedFromTheFileName)
{
    // Several names hold more than one clue, and the order in the name does not decide: V30 comes
    // second in one and first in another, yet both get the other speaker's code. Likewise "Bass"
    // wins over "Greenback" and gives -2. A name without a clue gives -1.
    for (const auto& [name, code] : { std::pair { "4x12 V30 SM57", 1 }, std::pair { "my greenback cab", 0 },
                                      std::pair { "Bass Greenback", -2 }, std::pair { "DV-77 and V30", 1289 },
                                      std::pair { "V30 ROCKDRIVER", 1042 }, std::pair { "Recto 4x12", 1 },
                                      std::pair { "room mic", -1 }, std::pair { "silver wolf 8x10", -2 } })
        EXPECT_EQ (CabSim::speakerSourceFor (name), code) << name;
}

TEST (CabSimLoad, SnapshotIsTheHeardResponseAtTheProcessingRate)
{
    TempDir tmp;
    CabSim cab;
    juce::AudioBuffer<float> out;
    EXPECT_FALSE (cab.snapshotIr (0, true, out)) << "nothing made before preparation";

    cab.prepare (kRate, 128);
    ASSERT_EQ (cab.loadIr (0, tmp.wav ("ir.wav", shortIr (4410, 13), 44100.0)), "");

    // The user IR, with its loudness gain, resampled from 44.1 kHz.
    ASSERT_TRUE (cab.snapshotIr (0, true, out));
    const auto& user = CabSimTestAccess::userIr (cab, 0);
    // The response keeps its duration and changes its sample count: 4410 samples at 44.1 kHz
    // become 4800 at 48 kHz.
    EXPECT_EQ (out.getNumSamples(), (int) (user.getNumSamples() * kRate / 44100.0));
    const float userGain = CabSimTestAccess::userGain (cab, 0);
    auto energy = [] (const juce::AudioBuffer<float>& b)
    {
        double e = 0.0;
        for (int i = 0; i < b.getNumSamples(); ++i)
            e += (double) b.getSample (0, i) * b.getSample (0, i);
        return e;
    };
    // Energy per second of response: equal up to the interpolator's gentle top-octave loss.
    EXPECT_NEAR (energy (out) * 44100.0 / kRate / (userGain * userGain * energy (user)), 1.0, 0.1);

    // Not preferring the user IR, or on a mic without one: the built-in response, gained.
    for (const auto& [mic, preferUser] : { std::pair { 0, false }, std::pair { 1, true } })
    {
        ASSERT_TRUE (cab.snapshotIr (mic, preferUser, out));
        const auto& raw = CabSimTestAccess::builtInRaw (cab, mic);
        const float gain = CabSimTestAccess::builtInGain (cab, mic);
        // The built-in response is already at the processing rate, so it is not resampled and the
        // samples can be compared exactly.
        ASSERT_EQ (out.getNumSamples(), raw.getNumSamples());
        for (int i = 0; i < raw.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), raw.getSample (0, i) * gain) << i;
    }
}
} // namespace cab_sim_load_test

namespace cab_sim_load_test
{
// The built-in response is baked as of the stock speaker. A bass cabinet's IR turns the load model
// off for the tone it is baked with; its speaker must not make the built-in response's bake under
// a mismatched load look current, or the mic keeps that load once the IR is gone.
TEST (CabSimLoad, ABassCabinetIrLeavesNoStaleLoadInTheBuiltInResponse)
{
    TempDir tmp;
    CabSim cab;
    cab.prepare (kRate, 128);
    // Sets the tone, then keeps audio running until no tone work is pending. The limit of 2000
    // passes ends the loop even if the work never finishes, and the last settle lets remaining
    // fades run out before the next step.
    const auto bakeAndSettle = [&cab] (const vorn::dsp::MicTone& tone)
    {
        cab.setTone (0, tone);
        for (int i = 0; i < 2000 && cab.toneWorkPending(); ++i)
            settle (cab, 128, bothMics(), 0.01);
        settle (cab, 128);
    };
    vorn::dsp::MicTone mismatched;
    mismatched.ampTapOhms = 16;
    // The order sets up the case: the 16 ohm load is baked with the built-in response in place,
    // the next bake happens under the bass IR, and only then is the IR cleared. The final default
    // tone must replace the load from the first bake.
    bakeAndSettle (mismatched);
    ASSERT_EQ (cab.loadIr (0, tmp.wav ("Bass Greenback.wav", { shortIr (2048, 5) }, kRate)), "");
    vorn::dsp::MicTone onTheBassIr = mismatched;
    onTheBassIr.irSpeaker = -2;
    bakeAndSettle (onTheBassIr);
    cab.clearIr (0);
    bakeAndSettle (vorn::dsp::MicTone {});

    // What mic 0 plays is its built-in response as it stands, with no load baked in.
    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (cab.snapshotIr (0, false, expected));
    std::vector<float> impulse (4096, 0.0f);
    impulse[0] = 1.0f;
    Settings s;
    s.position[0] = 0.15f;
    // Clears the audio still ringing in the convolvers, so the output below is the response to the
    // impulse alone.
    cab.resetConvolutions();
    const auto heard = run (cab, impulse, s, 128);
    const auto direct = convolve (impulse, expected.getReadPointer (0), expected.getNumSamples());
    double diff = 0.0, energy = 0.0;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        diff += (heard[i] - direct[i]) * (heard[i] - direct[i]);
        energy += direct[i] * direct[i];
    }
    // The difference must stay under a millionth of the expected energy. The 1e-30 keeps the
    // logarithm finite if the two match exactly.
    EXPECT_LT (10.0 * std::log10 (diff / energy + 1e-30), -60.0);
}
} // namespace cab_sim_load_test
