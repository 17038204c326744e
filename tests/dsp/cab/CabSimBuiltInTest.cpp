#include "support/CabSimTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace cab_sim_built_in_test
{
using namespace cabtest;

TEST (CabSimBuiltIn, ResponseIs46MsWithItsLastQuarterFaded)
{
    for (const auto& [rate, length, fade] : { std::tuple { 48000.0, 2208, 552 }, std::tuple { 44100.0, 2028, 507 } })
    {
        SCOPED_TRACE (rate);
        auto plain = CabSimTestAccess::builtInImpulse (0, 0, rate);
        CabSimTestAccess::builtInVoicing (plain, 0, 0, rate);
        auto faded = plain;
        CabSimTestAccess::builtInFade (faded);
        ASSERT_EQ (faded.getNumSamples(), length);
        for (int i = 0; i < length - fade; ++i)
            ASSERT_EQ (faded.getSample (0, i), plain.getSample (0, i)) << i;
        for (int i = length - fade; i < length; ++i)
            ASSERT_FLOAT_EQ (faded.getSample (0, i), plain.getSample (0, i) * (float) (length - i) / (float) fade) << i;
    }
}

TEST (CabSimBuiltIn, EarlyReflectionsSitAtTheCabinetsTapTimesWeightedByVoice)
{
    struct TypeCase
    {
        int type;
        int taps[3]; // at 48 kHz
    };
    for (const auto& t : { TypeCase { 0, { 20, 43, 81 } }, TypeCase { 1, { 17, 36, 67 } }, TypeCase { 2, { 14, 28, 52 } } })
        for (const auto& [voice, g] : { std::pair { 0, 1.0 }, std::pair { 1, 0.8 }, std::pair { 3, 0.9 }, std::pair { 5, 0.85 },
                                        std::pair { 7, 0.9 }, std::pair { 8, 1.0 } })
        {
            SCOPED_TRACE (testing::Message() << "type " << t.type << " voice " << voice);
            const auto ir = CabSimTestAccess::builtInImpulse (t.type, voice, 48000.0);
            EXPECT_EQ (ir.getSample (0, 0), 1.0f);
            EXPECT_FLOAT_EQ (ir.getSample (0, t.taps[0]), (float) (0.32 * g));
            EXPECT_FLOAT_EQ (ir.getSample (0, t.taps[1]), (float) (-0.20 * g));
            EXPECT_FLOAT_EQ (ir.getSample (0, t.taps[2]), (float) (0.12 * g));
            int nonZero = 0;
            for (int i = 0; i < ir.getNumSamples(); ++i)
                nonZero += ir.getSample (0, i) != 0.0f ? 1 : 0;
            EXPECT_EQ (nonZero, 4);
        }
}

// Mic 0 sounds as voice 0 and mic 1 as voice 1 until a voice is chosen; voices above 8 use 8.
TEST (CabSimBuiltIn, EachMicHasItsOwnDefaultVoice)
{
    auto raw = [] (int mic, int voice)
    {
        CabSim cab;
        if (voice != -99)
            cab.setMicVoice (mic, voice);
        cab.prepare (48000.0, 128);
        const auto& b = CabSimTestAccess::builtInRaw (cab, mic);
        return std::vector<float> (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
    };
    EXPECT_EQ (raw (1, -99), raw (0, 1));
    EXPECT_EQ (raw (0, -99), raw (1, 0));
    EXPECT_EQ (raw (0, 12), raw (0, 8));
    EXPECT_NE (raw (0, 3), raw (0, 8));
}

// A voice change is rebuilt on the tone thread and crossfaded in, not switched.
TEST (CabSimBuiltIn, AVoiceChangeIsRebuiltOffTheAudioThreadAndCrossfaded)
{
    CabSim cab;
    cab.prepare (48000.0, 128);
    const auto before = CabSimTestAccess::builtInRaw (cab, 0);
    cab.setMicVoice (0, 5);

    std::vector<float> buf (128);
    Settings s = bothMics();
    for (int i = 0; i < 20000 && cab.toneConv[0].activeShown.load() == 0; ++i)
    {
        std::fill (buf.begin(), buf.end(), 0.0f);
        cab.process (buf.data(), 128, s.micOn, s.levelDb, s.position, s.irOn, s.blend, nullptr, false, nullptr);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    EXPECT_GE (cab.toneRebuilds.load(), 1);
    EXPECT_EQ (cab.toneConv[0].activeShown.load(), 1) << "the new response came in by a crossfade";
    EXPECT_FALSE (cab.toneConv[0].timedOut.load());
    const auto& after = CabSimTestAccess::builtInRaw (cab, 0);
    bool differs = after.getNumSamples() != before.getNumSamples();
    for (int i = 0; ! differs && i < after.getNumSamples(); ++i)
        differs = after.getSample (0, i) != before.getSample (0, i);
    EXPECT_TRUE (differs);
}

// A tone change on a mic that is switched off is not left waiting for audio it never gets: the
// tone thread would otherwise hold every later pass for seconds.
TEST (CabSimBuiltIn, AToneChangeOnASilentMicCompletes)
{
    CabSim cab;
    cab.prepare (48000.0, 128);
    vorn::dsp::MicTone tone;
    tone.distIn = 4.0f;
    cab.setTone (1, tone);

    Settings s; // mic 1 off
    std::vector<float> buf (128);
    const auto start = std::chrono::steady_clock::now();
    while (cab.toneConv[1].activeShown.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds (5))
    {
        std::fill (buf.begin(), buf.end(), 0.0f);
        cab.process (buf.data(), 128, s.micOn, s.levelDb, s.position, s.irOn, s.blend, nullptr, false, nullptr);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    EXPECT_EQ (cab.toneConv[1].activeShown.load(), 1);
    EXPECT_EQ (cab.toneConv[1].state.load(), 0);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));
}

TEST (CabSimBuiltIn, AToneEqualToTheRequestedOneStartsNoThread)
{
    CabSim cab;
    vorn::dsp::MicTone neutral;
    neutral.lowDb = 0.01f; // no effect: still the default tone
    cab.setTone (0, neutral);
    EXPECT_FALSE (CabSimTestAccess::hasToneThread (cab));
    neutral.lowDb = 3.0f;
    cab.setTone (0, neutral);
    EXPECT_TRUE (CabSimTestAccess::hasToneThread (cab));
}

// A user IR swap that timed out would leave the old tone playing while the cabinet believes
// the new one is baked: the tone thread redoes it.
TEST (CabSimBuiltIn, ATimedOutUserSwapIsRedone)
{
    TempDir tmp;
    CabSim cab;
    cab.prepare (48000.0, 128);
    ASSERT_EQ (cab.loadIr (0, tmp.wav ("ir.wav", shortIr (960, 3), 48000.0)), "");
    cab.setMicVoice (1, 4); // starts the tone thread
    Settings s = bothMics();
    settle (cab, 128, s);
    const int heard = cab.toneConv[2].activeShown.load();

    cab.toneConv[2].timedOut = true;
    CabSimTestAccess::swapEnded (cab);
    std::vector<float> buf (128);
    const auto start = std::chrono::steady_clock::now();
    while (cab.toneConv[2].activeShown.load() == heard && std::chrono::steady_clock::now() - start < std::chrono::seconds (5))
    {
        std::fill (buf.begin(), buf.end(), 0.0f);
        cab.process (buf.data(), 128, s.micOn, s.levelDb, s.position, s.irOn, s.blend, nullptr, false, nullptr);
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    EXPECT_NE (cab.toneConv[2].activeShown.load(), heard) << "the user IR was swapped in again";
    EXPECT_FALSE (cab.toneConv[2].timedOut.load());
}

// While a convolver stays busy the tone pass still runs after a while: the busy mic's swap is
// refused and goes in once audio has ended the running swap, the other mic is updated at once.
// Without audio nothing is retried and the tone thread sleeps; with audio nothing is lost.
TEST (CabSimBuiltIn, ARefusedToneSwapWaitsForAudioAsleepAndTheOtherMicStillUpdated)
{
    CabSim cab;
    cab.prepare (48000.0, 128);
    juce::AudioBuffer<float> held (1, 300);
    held.clear();
    held.setSample (0, 0, 1.0f);
    ASSERT_TRUE (cab.toneConv[0].swapIn (std::move (held), 48000.0)); // no audio runs: stays busy

    vorn::dsp::MicTone tone;
    tone.distIn = 3.0f;
    cab.setTone (0, tone);
    cab.setTone (1, tone);

    const auto start = std::chrono::steady_clock::now();
    while (cab.toneConv[1].state.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds (20))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (2900)) << "waited ~3 s first";
    EXPECT_NE (cab.toneConv[1].state.load(), 0) << "mic 1 was updated";
    EXPECT_EQ (cab.toneConv[0].state.load(), ToneConv::kWaiting) << "mic 0's running swap was left alone";

    // No audio: the refused bake is not baked again and again, and the thread does not wake.
    const auto asleep = [&cab] (const char* when)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100)); // the pass's own short pause
        const int wakes = cab.toneWakeups.load(), rebuilds = cab.toneRebuilds.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (400));
        EXPECT_EQ (cab.toneWakeups.load(), wakes) << when;
        EXPECT_EQ (cab.toneRebuilds.load(), rebuilds) << when;
    };
    asleep ("a swap waits for audio");
    EXPECT_TRUE (cab.toneWorkPending()) << "mic 0's tone is still to come";

    // Audio resumes: the held swap ends, then mic 0's refused bake is swapped in after it.
    Settings s = bothMics();
    std::vector<float> buf (128);
    const int rebuildsBefore = cab.toneRebuilds.load();
    for (int i = 0; i < 20000 && (cab.toneRebuilds.load() == rebuildsBefore || cab.toneConv[0].activeShown.load() != 0
                                  || cab.toneConv[0].state.load() != 0); ++i)
    {
        std::fill (buf.begin(), buf.end(), 0.0f);
        cab.process (buf.data(), 128, s.micOn, s.levelDb, s.position, s.irOn, s.blend, nullptr, false, nullptr);
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    EXPECT_GT (cab.toneRebuilds.load(), rebuildsBefore) << "mic 0 was baked again";
    EXPECT_EQ (cab.toneConv[0].activeShown.load(), 0) << "two swaps: the held one, then the retried bake";
    EXPECT_EQ (cab.toneConv[0].state.load(), 0);
    EXPECT_FALSE (cab.toneWorkPending());

    asleep ("all swaps done");
}

// Without audio the tone thread bakes a request once and then sleeps; a preparation (audio
// starting) completes the swaps that waited and the thread hands over what it held back.
TEST (CabSimBuiltIn, APreparationLetsInTheBakeThatWaitedForAudio)
{
    TempDir tmp;
    CabSim cab;
    cab.prepare (48000.0, 128);
    ASSERT_EQ (cab.loadIr (0, tmp.wav ("ir.wav", shortIr (960, 3), 48000.0)), "");
    vorn::dsp::MicTone tone;
    tone.distIn = 3.0f;
    cab.setTone (0, tone);
    cab.setTone (1, tone);

    const auto start = std::chrono::steady_clock::now();
    while (cab.toneRebuilds.load() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds (10))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_GE (cab.toneRebuilds.load(), 2) << "both mics baked without audio";

    // The first pass's swaps wait for audio; a second request is baked once after a while,
    // refused by the busy convolver, and then held.
    tone.distIn = 6.0f;
    cab.setTone (0, tone);
    while (cab.toneRebuilds.load() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds (15))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_EQ (cab.toneRebuilds.load(), 3);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const int wakes = cab.toneWakeups.load(), rebuilds = cab.toneRebuilds.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    EXPECT_EQ (cab.toneWakeups.load(), wakes);
    EXPECT_EQ (cab.toneRebuilds.load(), rebuilds);
    ASSERT_TRUE (cab.toneWorkPending());

    cab.prepare (48000.0, 128);
    const auto prepared = std::chrono::steady_clock::now();
    while (cab.toneConv[0].state.load() == 0 && cab.toneWorkPending()
           && std::chrono::steady_clock::now() - prepared < std::chrono::seconds (5))
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_GT (cab.toneRebuilds.load(), rebuilds) << "the held bake went in after the preparation";
    EXPECT_NE (cab.toneConv[0].state.load(), 0) << "its swap now runs";
}
} // namespace cab_sim_built_in_test
