#include "../support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace cabtest;

// The message thread loads, clears and re-tones both mics a hundred times while the audio
// thread runs blocks of a 100 Hz sine and the tone thread bakes. Run under ThreadSanitizer: no
// race and no deadlock; every swap ends; and no change clicks: no step of the output is more
// than 1.5 times the steepest step of the sine at its loudest.
TEST (CabSimStress, LoadsClearsAndToneChangesWhileAudioRuns)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 128;
    TempDir tmp;
    // Two user IRs that sound alike at 100 Hz but differ above it.
    auto a = shortIr (2400, 1);
    auto b = shortIr (4800, 2, 0.5f);
    const juce::File files[] = { tmp.wav ("a V30.wav", a, kRate), tmp.wav ("b greenback.wav", b, kRate) };

    CabSim cab;
    cab.prepare (kRate, kBlock);

    std::atomic<bool> stop { false };
    std::vector<float> heard;
    heard.reserve (48000 * 60);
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
            if (heard.size() > 48000u * 120u)
                break; // a swap that never ends
        }
    });

    for (int op = 0; op < 100; ++op)
    {
        const int mic = op % 2;
        switch ((op / 2) % 5)
        {
            case 0: EXPECT_EQ (cab.loadIr (mic, files[(op / 10) % 2]), ""); break;
            case 1:
            {
                vorn::dsp::MicTone tone;
                tone.distIn = 1.0f + 0.5f * (float) (op % 7);
                tone.lowDb = op % 3 == 0 ? 0.0f : 0.5f;
                cab.setTone (mic, tone);
                break;
            }
            case 2: cab.setMicVoice (mic, (op / 3) % 10 - 1); break;
            case 3: cab.setAutoAlign (op % 4 == 1); break;
            case 4: cab.clearIr (mic); break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }
    stop = true;
    audio.join();

    for (const auto& c : cab.toneConv)
        EXPECT_EQ (c.state.load(), 0) << "every swap ends";
    ASSERT_LT (heard.size(), 48000u * 120u);

    // The largest step against the steepest a steady 100 Hz sine of the loudest level heard can
    // take: fades and crossfades stay near it, a click or a gain jump is many times larger.
    const double slope = 2.0 * juce::MathConstants<double>::pi * 100.0 / kRate;
    double maxStep = 0.0, peak = 0.0;
    for (size_t i = (size_t) (0.2 * kRate); i < heard.size(); ++i)
    {
        maxStep = std::max (maxStep, std::abs ((double) heard[i] - heard[i - 1]));
        peak = std::max (peak, (double) std::abs (heard[i]));
    }
    const double worst = maxStep / (peak * slope);
    EXPECT_LT (worst, 1.5);
    EXPECT_GT (cab.toneRebuilds.load(), 0);
}
