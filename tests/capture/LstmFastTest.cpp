/*
 * Checks that the capture loader's fast LSTM models can stand in for the generic nam::lstm::LSTM.
 * Captures are built in memory with random weights, and the same JSON goes to nam::create_dsp with
 * different load options, so any difference in output comes from the model chosen. Agreement with
 * the generic model is judged by an error level in dB, while renders of the fast model are
 * compared with each other bit for bit. Other tests pin down which configurations count as a fast
 * shape and which error a bad capture raises.
 */
#include "support/FastPathTestSupport.h"
#include "support/NamTestSupport.h"
#include "support/AllocationCounter.h"

#include "capture/FastPaths.h"
#include "capture/LstmFastModel.h"
#include "nam/GetDsp.h"
#include "nam/LSTM.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace lstm_fast_test
{
namespace
{

using json = nlohmann::json;
using namtest::bitIdentical;
using namtest::forEachKernelPath;
using namtest::randomValues;

json lstmCapture (int hidden, int layers, unsigned seed)
{
    // The weight count comes from the same Shape the config describes, so the capture loads as it
    // stands; a test that wants a mismatch has to alter the weights afterwards.
    const nam::lstm::Shape shape { 1, hidden, layers };
    return json { { "version", "0.5.4" }, { "architecture", "LSTM" }, { "sample_rate", 48000 },
                  { "config", { { "input_size", 1 }, { "hidden_size", hidden }, { "num_layers", layers } } },
                  { "weights", randomValues ((size_t) shape.weightCount(), 0.4f, seed) } };
}

TEST (LstmFast, MatchesTheGenericLstmAndIgnoresBlockCuts)
{
    // 11, 21 and 27 cells leave lanes unused; 11 and 27 end on half vectors; 2 x 12 runs with
    // both layers' cells side by side in 24 lanes.
    const struct
    {
        int hidden, layers;
    } sizes[] = { { 8, 1 }, { 16, 1 }, { 8, 2 }, { 32, 1 }, { 12, 2 }, { 21, 1 }, { 11, 1 }, { 27, 1 } };
    const auto input = randomValues (6000, 0.9f, 17);
    // Models are created inside the callback, so no model carries over from one run of it to the
    // next.
    forEachKernelPath ([&]
    {
        for (const auto& s : sizes)
        {
            SCOPED_TRACE (testing::Message() << s.layers << " x " << s.hidden);
            const json capture = lstmCapture (s.hidden, s.layers, 40u + (unsigned) s.hidden);
            auto fast = nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false));
            auto generic = nam::create_dsp (capture, nam::DspLoadOptions { false });
            // The cast only shows that the loader did not return the generic class. A failed
            // ASSERT returns from the lambda, not from the test, so it skips just the remaining
            // sizes of this run.
            ASSERT_EQ (dynamic_cast<nam::lstm::LSTM*> (fast.get()), nullptr) << "the fast path was not chosen";
            ASSERT_NE (dynamic_cast<nam::lstm::LSTM*> (generic.get()), nullptr);
            EXPECT_EQ (fast->GetPrewarmSamples(), generic->GetPrewarmSamples());

            const auto ref = namtest::renderLikeReference (*generic, input);
            // This render serves as the yardstick for all that follows: it has to be close to the
            // generic model once, and every later pass must then equal it exactly.
            const auto out = namtest::renderLikeReference (*fast, input);
            EXPECT_LE (namtest::esrDb (out, ref), -120.0);

            // Any block cut, and blocks longer than the sized maximum, give the same samples
            // without allocating; a reset returns to the trained start state.
            for (int block : { 1, 7, 200 })
            {
                SCOPED_TRACE (block);
                fast->ResetAndPrewarm (48000.0, 64);
                // Sized before the counting scope opens, so that the test's own buffer is not
                // counted as an allocation of the model.
                std::vector<float> cut (input.size());
                {
#ifdef VORN_COUNT_ALLOCATIONS
                    const testalloc::Scope counting;
#endif
                    for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
                    {
                        float* in = const_cast<float*> (input.data() + pos);
                        float* o = cut.data() + pos;
                        // The last block is cut to what is left: 6000 samples in blocks of 7 make
                        // 857 full blocks and a final one of 1. Blocks of 200 exceed the 64 frames
                        // given to the reset.
                        fast->process (&in, &o, (int) std::min<size_t> ((size_t) block, input.size() - pos));
                    }
#ifdef VORN_COUNT_ALLOCATIONS
                    EXPECT_EQ (counting.allocations(), 0);
#endif
                }
                EXPECT_TRUE (bitIdentical (cut, out));
            }

            // In place (output over input), and a copy taken halfway plays the rest as the model
            // itself does.
            fast->ResetAndPrewarm (48000.0, 64);
            const size_t half = input.size() / 2;
            // The second half is copied from the untouched input, because buffer is overwritten in
            // place as it plays.
            std::vector<float> buffer (input), rest (input.begin() + (long) half, input.end());
            float* first = buffer.data();
            fast->process (&first, &first, (int) half);
            auto copy = fast->clone();
            float* second = buffer.data() + half;
            float* other = rest.data();
            // The original plays on before its copy does. If the two shared any state, the copy
            // would start from the end of the signal and its samples would differ.
            fast->process (&second, &second, (int) rest.size());
            copy->process (&other, &other, (int) rest.size());
            EXPECT_TRUE (bitIdentical (buffer, out));
            EXPECT_TRUE (bitIdentical (rest, std::vector<float> (out.begin() + (long) half, out.end())));
        }
    });
}

TEST (LstmFast, WideVectorsGiveTheSameSamplesAsNarrowOnes)
{
    // Without 512-bit vectors both passes below would run the same kernels, and the comparison
    // would prove nothing.
    if (nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx512)
        GTEST_SKIP() << "no 512-bit vectors at this tier";
    // Every lane width: gates split across 512-bit vectors (8 cells), whole (16, 32), ending on
    // half vectors (20, 28), and both layers' cells side by side (12).
    const auto input = randomValues (3000, 0.9f, 5);
    for (const int hidden : { 8, 12, 16, 20, 28, 32 })
    {
        SCOPED_TRACE (hidden);
        const json capture = lstmCapture (hidden, 2, 60u + (unsigned) hidden);
        std::vector<float> out[2];
        for (const bool wide : { false, true })
        {
            // Set before the model is created and left alone until its render is done, so that
            // creation and processing both see the same setting.
            nam::wavenet::set_avx512_kernels_enabled (wide);
            auto fast = nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false));
            out[wide] = namtest::renderLikeReference (*fast, input);
        }
        // The setting outlives this test, so it is left switched on whatever order the loop above
        // runs in.
        nam::wavenet::set_avx512_kernels_enabled (true);
        EXPECT_TRUE (bitIdentical (out[0], out[1]));
    }
}

TEST (LstmFast, ShapeTestTakesOneOrTwoLayersOfEightToThirtyTwoCells)
{
    using Edit = std::function<void (json&)>;
    // Each row edits a valid configuration of one input, one layer and 16 cells. The limits are
    // tested from both sides (7 and 8, 32 and 33), and a number stored as floating point passes
    // only if it is whole: 16.0 does, 16.5 does not. 1e300 is whole too, but fits no int.
    const struct
    {
        const char* name;
        Edit edit;
        bool matches;
    } cases[] = {
        { "1 x 16", [] (json&) {}, true },
        { "2 x 32", [] (json& c) { c["num_layers"] = 2; c["hidden_size"] = 32; }, true },
        { "8 cells", [] (json& c) { c["hidden_size"] = 8; }, true },
        { "input_size absent", [] (json& c) { c.erase ("input_size"); }, true },
        { "cells as 16.0", [] (json& c) { c["hidden_size"] = 16.0; }, true },
        { "7 cells", [] (json& c) { c["hidden_size"] = 7; }, false },
        { "33 cells", [] (json& c) { c["hidden_size"] = 33; }, false },
        { "3 layers", [] (json& c) { c["num_layers"] = 3; }, false },
        { "no layers", [] (json& c) { c["num_layers"] = 0; }, false },
        { "two inputs", [] (json& c) { c["input_size"] = 2; }, false },
        { "cells as text", [] (json& c) { c["hidden_size"] = "16"; }, false },
        { "cells 16.5", [] (json& c) { c["hidden_size"] = 16.5; }, false },
        { "cells 1e300", [] (json& c) { c["hidden_size"] = 1e300; }, false },
        { "layers missing", [] (json& c) { c.erase ("num_layers"); }, false },
        { "not an object", [] (json& c) { c = json { 16, 1 }; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each row, since an edit may erase keys or replace the whole object.
        json config { { "input_size", 1 }, { "hidden_size", 16 }, { "num_layers", 1 } };
        c.edit (config);
        // No valid shape has -1 cells, so a value still at -1 after the call shows that it was not
        // written.
        int hidden = -1, layers = -1;
        EXPECT_EQ (nam::lstm::lstm_fast::is_fast_lstm_shape (config, &hidden, &layers), c.matches);
        if (! c.matches)
            EXPECT_EQ (hidden, -1);  // nothing written on failure
    }

    // The test data's 3-cell LSTM is not the shape; on the kernels for the other shapes it still
    // reproduces its reference.
    auto small = nam::get_dsp (namtest::modelPath ("lstm.nam"), nam::wavenet::fast_paths::loadOptions (false));
    EXPECT_EQ (dynamic_cast<nam::lstm::LSTM*> (small.get()), nullptr);
    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");
    const auto reference = namtest::readWav (namtest::namDataDir() / "reference" / "lstm.wav");
    EXPECT_LT (namtest::esrDb (namtest::renderLikeReference (*small, input), reference), -100.0);
}

TEST (LstmFast, WrongWeightCountGivesTheGenericModelsError)
{
    json capture = lstmCapture (16, 1, 3);
    // One layer of 16 cells needs 1201 weights; the extra one makes the 1202 named in the message.
    capture["weights"].push_back (0.5);
    namtest::expectRuntimeError ([&] { nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false)); },
                                 "LSTM: the configuration needs 1201 weights but the file holds 1202");
    // Called directly, without the shape test in front of it, the function must itself refuse 4
    // cells, which lie below the smallest accepted count of 8.
    namtest::expectRuntimeError ([&] { nam::lstm::lstm_fast::create_lstm_fast_config (json { { "hidden_size", 4 }, { "num_layers", 1 } }, 48000.0); },
                                 "lstm_fast: not a fast LSTM shape");
}

} // namespace
} // namespace lstm_fast_test
