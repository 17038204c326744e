/*
 * Checks two promises that playback on an audio thread rests on: once a model is sized, processing
 * and size changes allocate nothing, and ResetAndPrewarm brings it back to the same state. The
 * allocation test runs the captures through both the generic and the fast-path load options. The
 * restart test renders the same noise twice and asks for equal output.
 */
#include "support/NamTestSupport.h"
#include "support/AllocationCounter.h"

#include "capture/FastPaths.h"

#include "nam/GetDsp.h"
#include "nam/SlimmableModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace nam_realtime_test
{
namespace
{

const char* const kCaptures[] = { "wavenet.nam", "lstm.nam", "A2.nam", "wavenet_a1_standard.nam",
                                   "slimmable_wavenet.nam", "slimmable_container.nam" };

// The fixed seed gives the same samples on every call, so runs can be repeated.
std::vector<float> noise (size_t n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

TEST (NamRealtime, ProcessAndSizeChangesAllocateNothingOnceSized)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else
    auto input = noise (4096);
    std::vector<float> output (input.size());
    // The kit's generic models, and the fast models the application loads where a shape has one.
    for (const bool fast : { false, true })
    for (const char* file : kCaptures)
    {
        SCOPED_TRACE (testing::Message() << file << (fast ? ", fast paths" : ", generic"));
        auto model = nam::get_dsp (namtest::modelPath (file),
                                   fast ? nam::wavenet::fast_paths::loadOptions (false) : nam::DspLoadOptions { false });
        model->ResetAndPrewarm (48000.0, 64);
        // Null for a capture without selectable sizes; the loop below then skips the size change.
        auto* slim = dynamic_cast<nam::SlimmableModel*> (model.get());

        // Full blocks, short blocks, a block longer than the sized maximum, and size changes
        // between blocks as the audio thread makes them.
        const int blocks[] = { 64, 64, 1, 17, 200, 64 };
        // Loading and sizing lie outside the armed stretch, and the counter is disarmed before
        // EXPECT_EQ, so the test framework's own allocations aren't counted.
        testalloc::count = 0;
        testalloc::armed = true;
        // A round plays 64 + 64 + 1 + 17 + 200 + 64 = 410 samples, so three rounds use 1230 of the
        // 4096 in the buffers. More rounds or blocks must stay within that.
        size_t pos = 0;
        for (int round = 0; round < 3; ++round)
        {
            // Asks for sizes 0, 0.5 and 1 in turn.
            if (slim != nullptr)
                slim->SetSlimmableSize (round * 0.5);
            for (int n : blocks)
            {
                float* in = input.data() + pos;
                float* out = output.data() + pos;
                model->process (&in, &out, n);
                pos += (size_t) n;
            }
        }
        testalloc::armed = false;
        EXPECT_EQ (testalloc::count, 0);
    }
#endif
}

TEST (NamRealtime, ResetAndPrewarmRestartsEveryModelFromTheSameState)
{
    const auto input = noise (3000);
    for (const char* file : kCaptures)
    {
        SCOPED_TRACE (file);
        auto model = nam::get_dsp (namtest::modelPath (file), nam::DspLoadOptions { false });
        const auto first = namtest::renderLikeReference (*model, input);
        const auto second = namtest::renderLikeReference (*model, input);
        EXPECT_EQ (first, second);
        EXPECT_FALSE (model->GetPrewarmOnReset());
    }
}

} // namespace
} // namespace nam_realtime_test
