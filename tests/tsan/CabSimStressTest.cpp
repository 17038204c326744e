#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace cabtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** The repository's default cabinet responses (one at 44.1 kHz, one at 48 kHz). */
juce::File defaultCab (const char* name) { return juce::File (VORN_SOURCE_DIR).getChildFile ("assets").getChildFile (name); }

/** Runs a 100 Hz sine through both mics (stereo, blend 0.5) on an audio thread while `control`
    makes its changes from this thread, then until every swap has ended. Returns the left output;
    empty when a swap never ended. */
std::vector<float> runWhileChanging (CabSim& cab, const std::function<void (int)>& control)
{
    std::atomic<bool> stop { false };
    std::vector<float> heard;
    heard.reserve ((size_t) kRate * 60);
    std::thread audio ([&]
    {
        Settings s = bothMics();
        s.blend = 0.5f;
        s.stereo = true;
        std::vector<float> left (kBlock), right (kBlock);
        long t = 0;
        int idleBlocks = 0;
        while (idleBlocks < 400)
        {
            for (int i = 0; i < kBlock; ++i, ++t)
                left[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (double) t / kRate);
            cab.process (left.data(), kBlock, s.micOn, s.levelDb, s.position, s.irOn, s.blend, right.data(), s.stereo, &s.extras);
            heard.insert (heard.end(), left.begin(), left.end());
            const bool idle = std::all_of (std::begin (cab.toneConv), std::end (cab.toneConv),
                                           [] (const ToneConv& c) { return c.state.load() == 0; });
            idleBlocks = stop.load() && idle ? idleBlocks + 1 : 0;
            std::this_thread::sleep_for (std::chrono::microseconds (700));
            if (heard.size() > (size_t) kRate * 120)
            {
                heard.clear(); // a swap that never ends
                break;
            }
        }
    });

    for (int op = 0; op < 100; ++op)
    {
        control (op);
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }
    stop = true;
    audio.join();
    return heard;
}

/** The largest step of the output against the steepest a steady 100 Hz sine at the loudest
    level heard can take. Fades and crossfades stay near 1; a click or a gain jump is many times
    larger (a 1 dB jump at the sine's peak is about 9). */
double largestStep (const std::vector<float>& heard)
{
    const double slope = 2.0 * juce::MathConstants<double>::pi * 100.0 / kRate;
    double maxStep = 0.0, peak = 0.0;
    for (size_t i = (size_t) (0.2 * kRate); i < heard.size(); ++i)
    {
        maxStep = std::max (maxStep, std::abs ((double) heard[i] - heard[i - 1]));
        peak = std::max (peak, (double) std::abs (heard[i]));
    }
    return maxStep / (peak * slope);
}

vorn::dsp::MicTone toneFor (int op)
{
    vorn::dsp::MicTone tone;
    tone.distIn = 1.0f + 0.5f * (float) (op % 7);
    tone.lowDb = op % 3 == 0 ? 0.0f : 0.5f;
    return tone;
}
} // namespace

// Run under ThreadSanitizer: no race and no deadlock while the message thread changes the
// cabinet, the audio thread plays and the tone thread bakes; every swap ends.

// Tone, voice and alignment changes and IR removals are crossfaded: no step beyond a sine's own.
TEST (CabSimStress, ToneVoiceAlignAndClearChangesWhileAudioRuns)
{
    CabSim cab;
    cab.prepare (kRate, kBlock);
    ASSERT_EQ (cab.loadIr (0, defaultCab ("defcab_left.wav")), "");
    ASSERT_EQ (cab.loadIr (1, defaultCab ("defcab_right.wav")), "");

    const auto heard = runWhileChanging (cab, [&cab] (int op)
    {
        const int mic = op % 2;
        switch ((op / 2) % 4)
        {
            case 0: cab.setTone (mic, toneFor (op)); break;
            case 1: cab.setMicVoice (mic, (op / 3) % 10 - 1); break;
            case 2: cab.setAutoAlign (op % 4 == 1); break;
            case 3: if (op > 80) cab.clearIr (mic); else cab.setTone (mic, toneFor (op + 1)); break;
        }
    });
    ASSERT_FALSE (heard.empty()) << "every swap ends";
    for (const auto& c : cab.toneConv)
        EXPECT_EQ (c.state.load(), 0);
    EXPECT_LT (largestStep (heard), 1.5);
    EXPECT_GT (cab.toneRebuilds.load(), 0);
}

// Loads as well: a load replaces the heard response directly, through the convolution's own
// 50 ms switch, whose new engine starts from an empty history. That start shows as a small
// transient, but nothing like a click.
TEST (CabSimStress, LoadsClearsAndToneChangesWhileAudioRuns)
{
    const juce::File files[] = { defaultCab ("defcab_left.wav"), defaultCab ("defcab_right.wav") };
    CabSim cab;
    cab.prepare (kRate, kBlock);

    const auto heard = runWhileChanging (cab, [&cab, &files] (int op)
    {
        const int mic = op % 2;
        switch ((op / 2) % 5)
        {
            case 0: EXPECT_EQ (cab.loadIr (mic, files[(op / 10) % 2]), ""); break;
            case 1: cab.setTone (mic, toneFor (op)); break;
            case 2: cab.setMicVoice (mic, (op / 3) % 10 - 1); break;
            case 3: cab.setAutoAlign (op % 4 == 1); break;
            case 4: cab.clearIr (mic); break;
        }
    });
    ASSERT_FALSE (heard.empty()) << "every swap ends";
    for (const auto& c : cab.toneConv)
        EXPECT_EQ (c.state.load(), 0);
    EXPECT_LT (largestStep (heard), 3.0);
}
