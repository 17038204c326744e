/*
 * Checks that LSTM captures loaded with the fast-path options run on the kernel meant for their
 * shape and still play like the generic LSTM. lstmConfig and lstmCapture build synthetic captures
 * in memory, kShapes pairs shapes with the route expected of them, and the tests load the captures
 * through nam::create_dsp. The first two tests repeat their checks inside forEachKernelPath: runs
 * of the same kernel must agree bit for bit, while the generic model is compared by error level.
 * The last test compares error messages instead of audio.
 */
#include "support/FastPathTestSupport.h"
#include "support/NamTestSupport.h"
#include "support/AllocationCounter.h"

#include "capture/FastPaths.h"
#include "capture/LstmFastModel.h"
#include "capture/LstmRuntimeModel.h"
#include "nam/GetDsp.h"
#include "nam/LSTM.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace lstm_runtime_test
{
namespace
{

using json = nlohmann::json;
using namtest::bitIdentical;
using namtest::forEachKernelPath;
using namtest::randomValues;

json lstmConfig (int hidden, int layers)
{
    return json { { "input_size", 1 }, { "hidden_size", hidden }, { "num_layers", layers } };
}

/** Random weights, shrinking with the cell count as a trainer's do: wide layers of large random
    weights make a chaotic system, whose output no two roundings agree on. */
json lstmCapture (int hidden, int layers, unsigned seed)
{
    // The count comes from the library's own Shape, so the list has the length the loader asks for
    // and follows any change of the weight layout.
    const nam::lstm::Shape shape { 1, hidden, layers };
    // The 0.4 cap holds up to 13 cells, where 1.5 / sqrt (14) is still 0.401. From 14 cells on the
    // scale falls, down to about 0.128 at 136 cells.
    const float scale = std::min (0.4f, 1.5f / std::sqrt ((float) hidden + 1.0f));
    return json { { "version", "0.5.4" }, { "architecture", "LSTM" }, { "sample_rate", 48000 },
                  { "config", lstmConfig (hidden, layers) },
                  { "weights", randomValues ((size_t) shape.weightCount(), scale, seed) } };
}

std::vector<float> weightsOf (const json& capture)
{
    return capture.at ("weights").get<std::vector<float>>();
}

// The factory the loader is expected to pick for a shape. The routing test builds that factory's
// model directly and compares it with the loaded one.
enum class Route
{
    fixedWidths,
    runtimeWidths
};

// Shapes on both sides of the fixed-width kernels' test: fewer than 8 cells, more than 32, more
// than two layers, and cell counts that leave lanes of the last vector unused.
const struct
{
    int hidden, layers;
    Route route;
} kShapes[] = {
    { 1, 1, Route::runtimeWidths },  { 4, 1, Route::runtimeWidths },  { 7, 2, Route::runtimeWidths },
    { 24, 1, Route::fixedWidths },   { 12, 2, Route::fixedWidths },   { 33, 1, Route::runtimeWidths },
    { 40, 1, Route::runtimeWidths }, { 8, 3, Route::runtimeWidths },  { 20, 4, Route::runtimeWidths },
    { 72, 1, Route::runtimeWidths }, { 136, 1, Route::runtimeWidths },
};

TEST (LstmRuntime, ChooseLstmRoutesEachShapeAndEveryShapeMatchesTheGenericLstm)
{
    const auto input = randomValues (4000, 0.9f, 23);
    forEachKernelPath ([&]
    {
        for (const auto& s : kShapes)
        {
            SCOPED_TRACE (testing::Message() << s.layers << " x " << s.hidden);
            const json capture = lstmCapture (s.hidden, s.layers, 70u + (unsigned) (s.hidden * 5 + s.layers));
            auto chosen = nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false));
            auto generic = nam::create_dsp (capture, nam::DspLoadOptions { false });
            // An ASSERT returns from the lambda alone: the remaining shapes of this kernel path
            // are dropped, but the test function itself is not left.
            ASSERT_EQ (dynamic_cast<nam::lstm::LSTM*> (chosen.get()), nullptr) << "left on the generic model";
            EXPECT_EQ (chosen->GetPrewarmSamples(), generic->GetPrewarmSamples());

            // The model chosen is the one its route names: it plays the same samples to the bit
            // (the two kernels' activations differ by rounding, so the other would not).
            const auto config = capture.at ("config");
            auto direct = (s.route == Route::fixedWidths ? nam::lstm::lstm_fast::create_lstm_fast_config (config, 48000.0)
                                                         : nam::lstm::lstm_runtime::create_lstm_runtime_config (config, 48000.0))
                              ->create (weightsOf (capture), 48000.0);
            const auto out = namtest::renderLikeReference (*chosen, input);
            EXPECT_TRUE (bitIdentical (out, namtest::renderLikeReference (*direct, input)));

            if (s.route == Route::runtimeWidths)
            {
                // Runtime-width shapes must also stay 120 dB below the generic output. The
                // fixed-width shapes, 24 x 1 and 12 x 2, are held here to bit equality with their
                // own factory's model.
                EXPECT_LE (namtest::esrDb (out, namtest::renderLikeReference (*generic, input)), -120.0);
            }
        }
    });
}

TEST (LstmRuntime, BlockCutsCopiesAndResetsGiveTheSameSamplesWithoutAllocating)
{
    const auto input = randomValues (3000, 0.9f, 9);
    forEachKernelPath ([&]
    {
        // Both shapes take the runtime-width route: 5 cells is below the fixed kernels' range, 40
        // is above it. They cover a stack of three layers and a single wide one.
        for (const auto& [hidden, layers] : { std::pair { 5, 3 }, std::pair { 40, 1 } })
        {
            SCOPED_TRACE (testing::Message() << layers << " x " << hidden);
            auto model = nam::create_dsp (lstmCapture (hidden, layers, 11u), nam::wavenet::fast_paths::loadOptions (false));
            const auto whole = namtest::renderLikeReference (*model, input);

            // Blocks of any length, longer than the sized maximum too, from a reset; a copy taken
            // halfway plays the second half as the model itself does.
            for (int block : { 1, 7, 200 })
            {
                SCOPED_TRACE (block);
                // The model is reused for each block length, so the reset has to remove what the
                // previous run left, or the output could not equal whole.
                model->ResetAndPrewarm (48000.0, 64);
                std::vector<float> cut (input.size());
                std::unique_ptr<nam::DSP> copy;
                for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
                {
                    // The copy is made before the counting scope opens, because cloning has to
                    // allocate. With 3000 samples it is taken at 1500, 1505 or 1600 for blocks of
                    // 1, 7 and 200.
                    if (copy == nullptr && pos >= input.size() / 2)
                        copy = model->clone();
                    float* in = const_cast<float*> (input.data() + pos);
                    float* o = cut.data() + pos;
                    // The last block may be short: blocks of 7 leave 4 samples at position 2996.
                    const int n = (int) std::min<size_t> ((size_t) block, input.size() - pos);
#ifdef VORN_COUNT_ALLOCATIONS
                    const testalloc::Scope counting;
#endif
                    model->process (&in, &o, n);
#ifdef VORN_COUNT_ALLOCATIONS
                    EXPECT_EQ (counting.allocations(), 0);
#endif
                }
                EXPECT_TRUE (bitIdentical (cut, whole));
                ASSERT_NE (copy, nullptr);
            }

            // In place (output over input), and the copy continues where the model was.
            model->ResetAndPrewarm (48000.0, 64);
            std::vector<float> buffer (input.begin(), input.begin() + 1000);
            float* b = buffer.data();
            model->process (&b, &b, 1000);
            EXPECT_TRUE (bitIdentical (buffer, std::vector<float> (whole.begin(), whole.begin() + 1000)));
            auto copy = model->clone();
            std::vector<float> rest[2];
            for (nam::DSP* m : { model.get(), copy.get() })
            {
                // The comparison indexes the pair: false is 0 for the model, true is 1 for the
                // copy. There is no reset in between, so both must carry on from the state after
                // sample 1000.
                auto& r = rest[m == copy.get()];
                r.assign (input.begin() + 1000, input.begin() + 2000);
                float* p = r.data();
                m->process (&p, &p, 1000);
            }
            EXPECT_TRUE (bitIdentical (rest[0], rest[1]));
            EXPECT_TRUE (bitIdentical (rest[0], std::vector<float> (whole.begin() + 1000, whole.begin() + 2000)));
        }
    });
}

TEST (LstmRuntime, RefusesWhatTheGenericLstmRefuses)
{
    json capture = lstmCapture (40, 1, 3);
    // 40 cells in one layer need 4 * 40 * 41 + 4 * 40 gate weights and biases, 80 initial state
    // values and 41 head weights, 6841 in all. One more makes the 6842 in the message.
    capture["weights"].push_back (0.5);
    namtest::expectRuntimeError ([&] { nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false)); },
                                 "LSTM: the configuration needs 6841 weights but the file holds 6842");
    // No cells, 1025 cells, 17 layers, and an object that lacks input_size and num_layers.
    for (const json& config : { lstmConfig (0, 1), lstmConfig (1025, 1), lstmConfig (8, 17), json { { "hidden_size", 8 } } })
    {
        SCOPED_TRACE (config.dump());
        std::string generic;
        try
        {
            nam::lstm::parse_shape (config);
        }
        catch (const std::runtime_error& e)
        {
            generic = e.what();
        }
        // The expected text is taken from parse_shape, not written out here. An empty string means
        // it accepted the configuration, and then there would be no refusal to compare with.
        ASSERT_FALSE (generic.empty());
        namtest::expectRuntimeError ([&] { nam::wavenet::fast_paths::choose_lstm (config, 48000.0); }, generic.c_str());
    }
}

} // namespace
} // namespace lstm_runtime_test
