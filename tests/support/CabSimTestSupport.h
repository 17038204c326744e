#pragma once

#include "dsp/cab/CabSim.h"
#include "Noise.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace vorn::dsp
{
/** Reads the cabinet's private state for tests. */
struct CabSimTestAccess
{
    static bool hasToneThread (const CabSim& c) { return c.toneThread != nullptr; }
    /** What the audio thread does when it ends a swap, for a test that ends one by hand. */
    static void swapEnded (CabSim& c) { c.toneWake.raise(); }
    static int ringLength (const CabSim& c, int m) { return (int) c.delayLine[m].size(); }
    static int builtInType (const CabSim& c, int m) { return c.builtInType[m].load(); }
    static double builtInRate (const CabSim& c) { return c.builtInRate; }
    static const juce::AudioBuffer<float>& builtInRaw (const CabSim& c, int m) { return c.builtInRaw[m]; }
    static float builtInGain (const CabSim& c, int m) { return c.builtInGain[m].load(); }
    static float userGain (const CabSim& c, int m) { return c.userGain[m].load(); }
    static const juce::AudioBuffer<float>& userIr (const CabSim& c, int m) { return c.userIr[m]; }
    static int mic2Offset (const CabSim& c) { return c.mic2Offset; }
    static const juce::SmoothedValue<float>& level (const CabSim& c, int m) { return c.level[m]; }
    static const juce::SmoothedValue<float>& userMix (const CabSim& c, int m) { return c.userMix[m]; }
    static const juce::SmoothedValue<float>& polarity (const CabSim& c, int m) { return c.polarity[m]; }
    static const juce::SmoothedValue<float>& delaySamples (const CabSim& c, int m) { return c.delaySamples[m]; }
    static float mic1WeightTarget (const CabSim& c) { return c.mic1Weight.getTargetValue(); }
    static float mic2WeightTarget (const CabSim& c) { return c.mic2Weight.getTargetValue(); }

    static juce::AudioBuffer<float> builtInImpulse (int type, int voice, double sr) { return CabSim::builtInImpulse (type, voice, sr); }
    static void builtInVoicing (juce::AudioBuffer<float>& ir, int type, int voice, double sr) { CabSim::builtInVoicing (ir, type, voice, sr); }
    static void builtInFade (juce::AudioBuffer<float>& ir) { CabSim::builtInFade (ir); }
};
} // namespace vorn::dsp

namespace cabtest
{
using vorn::dsp::CabSim;
using vorn::dsp::CabSimTestAccess;
using vorn::dsp::ToneConv;

/** A folder of its own in the temporary folder, removed afterwards. */
struct TempDir
{
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    /** Writes a WAV file of the given channels (32-bit float unless bits says otherwise). */
    juce::File wav (const juce::String& name, const std::vector<std::vector<float>>& channels, double rate,
                    int bits = 32) const
    {
        auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, 0));
        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            std::vector<const float*> ptrs;
            for (const auto& c : channels)
                ptrs.push_back (c.data());
            writer->writeFromFloatArrays (ptrs.data(), (int) ptrs.size(), channels.empty() ? 0 : (int) channels[0].size());
        }
        return file;
    }

    juce::File wav (const juce::String& name, const std::vector<float>& mono, double rate) const
    {
        return wav (name, std::vector<std::vector<float>> { mono }, rate);
    }

    juce::File dir = juce::File::createTempFile ("vorn-cab");
};

/** Rewrites the sample rate in a WAV file's format chunk, as a damaged header would hold. */
inline void patchWavRate (const juce::File& file, juce::uint32 rate)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    for (size_t i = 12; i + 16 < bytes.getSize(); ++i)
        if (std::memcmp (data + i, "fmt ", 4) == 0)
        {
            for (int b = 0; b < 4; ++b)
                data[i + 12 + (size_t) b] = (char) ((rate >> (8 * b)) & 0xff);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            return;
        }
    FAIL() << "no format chunk";
}

inline std::vector<float> noise (size_t n, unsigned seed = 1, float amp = 0.25f)
{
    return vorntest::whiteNoise (n, seed, amp);
}

/** A short, smooth cabinet-like response: a decaying, band-limited burst with no low boom. */
inline std::vector<float> shortIr (int n, unsigned seed, float scale = 1.0f)
{
    auto v = noise ((size_t) n, seed, 1.0f);
    float lp = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        lp += 0.5f * (v[(size_t) i] - lp);
        v[(size_t) i] = scale * lp * std::exp (-(float) i / (0.08f * (float) n));
    }
    v[0] = scale; // the peak leads, so the trim keeps the whole response
    return v;
}

/** Per-call settings of CabSim::process, defaulted to mic 0 alone, built-in IRs, mono. */
struct Settings
{
    bool micOn[2] { true, false };
    float levelDb[2] { 0.0f, 0.0f };
    float position[2] { 0.15f, 0.15f };
    bool irOn[2] { true, true };
    float blend = 0.0f;
    bool stereo = false;
    CabSim::MicExtras extras;
};

/** Both mics on: every convolver runs, so every swap can finish. */
inline Settings bothMics()
{
    Settings s;
    s.micOn[1] = true;
    return s;
}

/** Runs `in` through the cabinet in blocks; returns left (and fills right when given). */
inline std::vector<float> run (CabSim& cab, const std::vector<float>& in, const Settings& s, int block,
                               std::vector<float>* right = nullptr)
{
    std::vector<float> out (in);
    if (right != nullptr)
        right->assign (in.size(), 0.0f);
    for (size_t pos = 0; pos < in.size(); pos += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - pos);
        cab.process (out.data() + pos, n, s.micOn, s.levelDb, s.position, s.irOn, s.blend,
                     right != nullptr ? right->data() + pos : nullptr, s.stereo, &s.extras);
    }
    return out;
}

/** Feeds silence in blocks, pausing when a swap waits for JUCE's loading thread, until every
    convolver is idle and their responses are in use. */
inline void settle (CabSim& cab, int block, const Settings& s = bothMics(), double seconds = 0.5)
{
    std::vector<float> buf ((size_t) block, 0.0f), r ((size_t) block, 0.0f);
    const int blocks = (int) (seconds * cab.sampleRate / block) + 1;
    for (int i = 0; i < blocks || std::any_of (std::begin (cab.toneConv), std::end (cab.toneConv),
                                                 [] (const ToneConv& c) { return c.state.load() != 0; });
         ++i)
    {
        std::fill (buf.begin(), buf.end(), 0.0f);
        cab.process (buf.data(), block, s.micOn, s.levelDb, s.position, s.irOn, s.blend, r.data(), s.stereo, &s.extras);
        if (i % 8 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (i > 100000)
            break;
    }
}

inline double db (double x) { return 20.0 * std::log10 (std::max (x, 1e-30)); }

/** Direct convolution of x with h, cut to x's length. */
inline std::vector<float> convolve (const std::vector<float>& x, const float* h, int hn)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double acc = 0.0;
        for (int k = 0; k < hn && (size_t) k <= i; ++k)
            acc += (double) h[k] * x[i - (size_t) k];
        y[i] = (float) acc;
    }
    return y;
}
} // namespace cabtest
