/*
 * Tests the fast WaveNet models against the generic one, against themselves under other block cuts
 * and vector widths, and on malformed configurations. xlConfig and a1Config write a two-array
 * configuration as JSON, xlWeightCount and a1WeightCount give the matching length of the weight
 * list, and fastModel or nam::create_dsp builds a model from the two. Weights and input are mostly
 * seeded random values; one test reads a real capture. Comparisons with the generic model use an
 * error level in dB, comparisons between fast runs ask for equal bits.
 */
#include "support/FastPathTestSupport.h"
#include "support/NamTestSupport.h"
#include "support/AllocationCounter.h"

#include "capture/FastPaths.h"
#include "capture/LaneWaveNet.h"
#include "capture/SimdSupport.h"
#include "capture/XlFastKernel.h"
#include "capture/XlFastModel.h"
#include "nam/GetDsp.h"
#include "nam/WaveNet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

namespace xl_fast_test
{
namespace
{

using json = nlohmann::json;
using namtest::randomValues;
using namtest::genericModel;
using namtest::bitIdentical;
using namtest::playInUnevenBlocks;
using namtest::forEachKernelPath;
using namtest::expectRuntimeError;

// Sizes of a two-array WaveNet: c0 channels in the first array, c1 in the second, and the same
// number of layers in both. c1 is also the head size of the first array.
struct XlShape
{
    int c0, c1, layers;
};

// The shapes is_xl_shape accepts. Several tests loop over this list, so a new fixed shape added
// here is covered by them at once.
const XlShape kShapes[] = { { 24, 12, 22 }, { 16, 8, 22 }, { 16, 8, 10 } };

/** Dilations 1, 2, 4, ... restarting after 2^(run - 1), as the real captures use them. */
std::vector<int> dilations (int layers, int run)
{
    std::vector<int> d;
    for (int i = 0; i < layers; ++i)
        d.push_back (1 << (i % run));
    return d;
}

json xlConfig (const XlShape& s, bool headBias0, bool headBias1)
{
    // 22 layers give 1 .. 2048 and then 1 .. 512, as the run restarts after 12; 10 layers give 1
    // .. 512 once. Both arrays use the same list.
    const auto d = dilations (s.layers, s.layers == 22 ? 12 : 10);
    auto array = [&] (int input, int channels, int head, bool bias)
    {
        return json { { "input_size", input }, { "condition_size", 1 }, { "head_size", head }, { "channels", channels },
                      { "kernel_size", 3 }, { "dilations", d }, { "activation", "Tanh" }, { "gated", false },
                      { "head_bias", bias } };
    };
    // The arrays are chained: the second takes the c0 channels of the first as input, and its head
    // has the single output channel. The shape tests refuse a configuration where these widths
    // disagree.
    return json { { "layers", { array (1, s.c0, s.c1, headBias0), array (s.c0, s.c1, 1, headBias1) } },
                  { "head", nullptr }, { "head_scale", 0.02 } };
}

size_t xlWeightCount (const XlShape& s, bool headBias0, bool headBias1)
{
    const size_t a = (size_t) s.c0, b = (size_t) s.c1, l = (size_t) s.layers;
    // A layer has a kernel-3 convolution (3a² + a), a condition input (a) and a 1x1 convolution
    // (a² + a), so 4a² + 3a. The 2ab covers the first array's head and the second array's input, b
    // the last head and 1 the head scale. For 16/8/10 with the second bias: 16 + 10720 + 256 +
    // 2800 + 8 + 1 + 1 = 13802.
    return a + l * (4 * a * a + 3 * a) + 2 * a * b + l * (4 * b * b + 3 * b) + b + 1 + (headBias0 ? b : 0) + (headBias1 ? 1 : 0);
}

// Builds the fast model directly, past the loader's choice between models, so a test using it
// cannot end up on the generic one. The weights are taken by value: callers may reuse or change
// their own vector afterwards.
std::unique_ptr<nam::DSP> fastModel (const json& config, std::vector<float> weights)
{
    return nam::wavenet::xl_fast::create_xl_fast_config (config, 48000.0)->create (std::move (weights), 48000.0);
}

/** The common capture sizes beyond the fixed shapes: each array with its own dilation list. */
struct A1Size
{
    const char* name;
    int c0, c1;
    // The two lists may differ in length, which XlShape cannot express.
    std::vector<int> dilations0, dilations1;
    // Applies to both arrays; is_a1_shape refuses a configuration in which one alone is gated.
    bool gated = false;
};

using namtest::concat;
using namtest::doublings;

/** Nano, feather and lite use 1 .. 64 in the first array and 128, 256, 512, 1 .. 512 in the
    second; the other rows are other layer counts of the standard and 24/12 widths. */
const std::vector<A1Size>& a1Sizes()
{
    // Static, so the reference returned here, and those that tests take to single rows, stay
    // valid. The nano row must stay first: two tests fetch it with front().
    static const std::vector<A1Size> sizes {
        { "nano", 4, 2, doublings (64), concat ({ 128, 256, 512 }, doublings (512)) },
        { "feather", 8, 4, doublings (64), concat ({ 128, 256, 512 }, doublings (512)) },
        { "lite", 12, 6, doublings (64), concat ({ 128, 256, 512 }, doublings (512)) },
        { "standard widths, 3 and 1 layers", 16, 8, { 1, 2, 4 }, { 7 } },
        { "24/12 widths, 10 layers each", 24, 12, doublings (512), doublings (512) },
        { "nano, gated", 4, 2, doublings (64), concat ({ 128, 256, 512 }, doublings (512)), true },
        { "lite, gated", 12, 6, doublings (16), doublings (512), true },
        { "24/12 widths, gated, 3 and 2 layers", 24, 12, { 1, 2, 4 }, { 8, 16 }, true },
    };
    return sizes;
}

json a1Config (const A1Size& s, bool headBias0, bool headBias1)
{
    auto array = [&] (int input, int channels, int head, const std::vector<int>& d, bool bias)
    {
        // The same keys as in xlConfig, but with a dilation list per array and the gated flag
        // taken from the row.
        return json { { "input_size", input }, { "condition_size", 1 }, { "head_size", head }, { "channels", channels },
                      { "kernel_size", 3 }, { "dilations", d }, { "activation", "Tanh" }, { "gated", s.gated },
                      { "head_bias", bias } };
    };
    return json { { "layers", { array (1, s.c0, s.c1, s.dilations0, headBias0), array (s.c0, s.c1, 1, s.dilations1, headBias1) } },
                  { "head", nullptr }, { "head_scale", 0.02 } };
}

size_t a1WeightCount (const A1Size& s, bool headBias0, bool headBias1)
{
    const size_t a = (size_t) s.c0, b = (size_t) s.c1, l0 = s.dilations0.size(), l1 = s.dilations1.size();
    const size_t g = s.gated ? 2 : 1;  // a gated layer's convolution has twice the rows
    // Without gating this is the sum of xlWeightCount with separate layer counts. Nano has 7 and
    // 13 layers, so with the second head bias it needs 4 + 7 * 76 + 16 + 13 * 22 + 2 + 1 + 1 = 842
    // weights. Gating doubles the rows of the convolution and of the condition input, not those of
    // the 1x1 convolution.
    return a + l0 * (3 * g * a * a + 2 * g * a + a * a + a) + 2 * a * b + l1 * (3 * g * b * b + 2 * g * b + b * b + b) + b + 1
         + (headBias0 ? b : 0) + (headBias1 ? 1 : 0);
}

// Applies the 8-lane tanh_approx to 8 floats. It is a function of its own because the target
// attribute covers a whole function; call it only after cpu_has_avx2_fma() has said yes. Unaligned
// loads and stores let it start anywhere in a vector.
__attribute__ ((target ("avx2,fma"))) void tanh8 (const float* x, float* y)
{
    _mm256_storeu_ps (y, nam::wavenet::xl_fast::kernel::tanh_approx (_mm256_loadu_ps (x)));
}

// The same for 16 floats, to be called only when cpu_has_avx512() holds.
__attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void tanh16 (const float* x, float* y)
{
    _mm512_storeu_ps (y, nam::wavenet::xl_fast::kernel::tanh_approx (_mm512_loadu_ps (x)));
}

// The fast paths' tanh, scalar and vector: within 4.3e-7 of the true tanh over the whole line
// (the error budget that keeps every fast path far below -100 dB against the generic model),
// odd, 0 at 0, never past 1, a NaN stays NaN; the 16-lane form gives the 8-lane one's bits.
TEST (XlFast, TanhStaysWithinItsErrorBound)
{
    using nam::wavenet::xl_fast::kernel::tanh_approx;
    std::vector<float> x;
    // A step of 1/4096 is a power of two, so each sum is exact in float: the loop meets 0 and 12
    // exactly and yields 24 * 4096 + 1 = 98305 values. A decimal step would drift and spoil the
    // mirror check at the end.
    for (float v = -12.0f; v <= 12.0f; v += 1.0f / 4096.0f)
        x.push_back (v);
    // Very small and very large magnitudes, and points between the grid's steps. They go in after
    // the grid, whose indices the mirror check relies on.
    for (float v : { 1.0e-30f, 1.0e-7f, 3.9e-4f, 7.9f, 7.9000001f, 30.0f, 1.0e30f })
    {
        x.push_back (v);
        x.push_back (-v);
    }
    // The vector loops take 8 or 16 values at a time with no remainder loop, so the length must be
    // a multiple of 16. The 98305 grid values and 14 extra ones need one zero more.
    while (x.size() % 16 != 0)
        x.push_back (0.0f);

    std::vector<std::vector<float>> forms { std::vector<float> (x.size()) };
    for (size_t i = 0; i < x.size(); ++i)
        forms[0][i] = tanh_approx (x[i]);
    if (nam::wavenet::cpu_has_avx2_fma())
    {
        forms.emplace_back (x.size());
        for (size_t i = 0; i < x.size(); i += 8)
            tanh8 (x.data() + i, forms.back().data() + i);
    }
    if (nam::wavenet::cpu_has_avx512())
    {
        std::vector<float> wide (x.size());
        for (size_t i = 0; i < x.size(); i += 16)
            tanh16 (x.data() + i, wide.data() + i);
        // forms.back() is still the 8-lane result here. The wide result is compared with it and
        // then dropped, since equal bits make a separate error check pointless.
        EXPECT_TRUE (bitIdentical (wide, forms.back()));
    }
    for (size_t f = 0; f < forms.size(); ++f)
    {
        SCOPED_TRACE (f == 0 ? "scalar" : "8 lanes");
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            // The difference is taken in double, so the rounding of the check itself does not
            // count against a bound of a few 1e-7.
            worst = std::max (worst, std::abs ((double) forms[f][i] - std::tanh ((double) x[i])));
            EXPECT_LE (std::abs (forms[f][i]), 1.0f) << x[i];
        }
        EXPECT_LT (worst, 4.3e-7);
    }
    EXPECT_EQ (tanh_approx (0.0f), 0.0f);
    EXPECT_TRUE (std::isnan (tanh_approx (std::nanf (""))));
    // Odd: the grid is symmetric about 0, so value i and its mirror are negatives.
    const size_t grid = (size_t) (24 * 4096) + 1;
    // Index 0 is -12 and the last grid index is +12; the middle one, 49152, is 0, where 0 == -0
    // holds. The check uses the last form added, the 8-lane one where AVX2 is present.
    for (size_t i = 0; i < grid; ++i)
        ASSERT_EQ (forms.back()[i], -forms.back()[grid - 1 - i]) << x[i];
}

TEST (XlFast, MatchesTheGenericWaveNetOnRandomWeightsForEveryShape)
{
    const auto input = randomValues (3000, 0.8f, 7);
    forEachKernelPath ([&]
    {
        for (const auto& s : kShapes)
            for (bool headBias0 : { false, true })
            {
                SCOPED_TRACE (testing::Message() << s.c0 << "/" << s.c1 << "/" << s.layers << " head bias 0: " << headBias0);
                const json config = xlConfig (s, headBias0, true);
                // The count must be taken with the same bias flags as the configuration, or
                // creating the model fails on the number of weights.
                const auto weights = randomValues (xlWeightCount (s, headBias0, true), 0.25f, 11u + (unsigned) s.c0 + (unsigned) s.layers);
                auto fast = fastModel (config, weights);
                auto generic = genericModel (config, weights);
                // Both models start from the same settled silence; otherwise a difference in the
                // first samples would count as kernel error.
                fast->ResetAndPrewarm (48000.0, 64);
                generic->ResetAndPrewarm (48000.0, 64);
                const auto ref = namtest::render (*generic, input, 64);
                EXPECT_LT (namtest::esrDb (namtest::render (*fast, input, 64), ref), -100.0);
            }
    });
}

TEST (XlFast, BlockCutsGiveBitIdenticalOutput)
{
    // 4600 samples are more than the 4096 of the largest block, so even the run taken as reference
    // has to carry its history across a block border.
    const auto input = randomValues (4600, 0.8f, 3);
    forEachKernelPath ([&]
    {
        for (const auto& s : kShapes)
        {
            SCOPED_TRACE (testing::Message() << s.c0 << "/" << s.c1 << "/" << s.layers);
            const json config = xlConfig (s, false, true);
            auto model = fastModel (config, randomValues (xlWeightCount (s, false, true), 0.25f, 5));

            model->SetMaxBufferSize (4096);
            const auto whole = namtest::render (*model, input, 4096);
            for (int block : { 1, 5, 64 })
            {
                SCOPED_TRACE (block);
                model->SetMaxBufferSize (4096);
                EXPECT_TRUE (bitIdentical (namtest::render (*model, input, block), whole));
            }

            // Output written over the input, and blocks longer than the sized maximum (which
            // keep their history rather than restart from silence).
            model->SetMaxBufferSize (1000);
            // No other call stands between the previous run and this one, so SetMaxBufferSize has
            // to bring the model back to its starting state for the result to equal whole. The
            // 4600 samples then go in as two blocks of 2300, both over the maximum of 1000.
            std::vector<float> inPlace = input;
            for (size_t pos = 0; pos < inPlace.size(); pos += 2300)
            {
                float* p = inPlace.data() + pos;
                model->process (&p, &p, (int) std::min<size_t> (2300, inPlace.size() - pos));
            }
            EXPECT_TRUE (bitIdentical (inPlace, whole));
        }
    });
}

TEST (XlFast, CapturesLoadIntoTheFastModelAndMatchTheirReference)
{
    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");
    const auto reference = namtest::readWav (namtest::namDataDir() / "reference" / "wavenet_a1_standard.wav");
    // With no input samples the comparisons below would have nothing to compare.
    ASSERT_FALSE (input.empty());

    std::ifstream in (namtest::modelPath ("wavenet_a1_standard.nam"));
    const json capture = json::parse (in);
    ASSERT_TRUE (nam::wavenet::xl_fast::is_xl_shape (capture["config"], nullptr, nullptr, nullptr));

    // The kit's loader with the fast paths picks the fast model: its output is the fast model's, bit for bit.
    auto loaded = nam::get_dsp (namtest::modelPath ("wavenet_a1_standard.nam"), nam::wavenet::fast_paths::loadOptions (false));
    auto fast = fastModel (capture["config"], capture["weights"].get<std::vector<float>>());
    auto generic = genericModel (capture["config"], capture["weights"].get<std::vector<float>>());
    // Two arrays with dilations 1 .. 512 and kernel size 3 reach back 2 * 2 * 1023 = 4092 samples;
    // the model counts 3 more.
    EXPECT_EQ (fast->GetPrewarmSamples(), 4095);

    const auto out = namtest::renderLikeReference (*loaded, input);
    EXPECT_TRUE (bitIdentical (out, namtest::renderLikeReference (*fast, input)));
    const double vsReference = namtest::esrDb (out, reference);
    const double vsGeneric = namtest::esrDb (out, namtest::renderLikeReference (*generic, input));
    std::printf ("  standard capture, fast path: %.1f dB against the reference, %.1f dB against the generic model\n",
                 vsReference, vsGeneric);
    EXPECT_LT (vsReference, -100.0);
    EXPECT_LT (vsGeneric, -100.0);
}

TEST (XlFast, CommonCaptureSizesMatchTheGenericWaveNetAndIgnoreBlockCuts)
{
    const auto input = randomValues (4600, 0.8f, 21);
    forEachKernelPath ([&]
    {
        for (const auto& s : a1Sizes())
            for (bool headBias0 : { false, true })
            {
                SCOPED_TRACE (testing::Message() << s.name << ", head bias 0: " << headBias0);
                const json config = a1Config (s, headBias0, true);
                // Checked first, so that a mistake in the table shows up as a wrong shape and not
                // as a model of the wrong type further down.
                ASSERT_TRUE (nam::wavenet::xl_fast::is_a1_shape (config, nullptr, nullptr));
                const auto weights = randomValues (a1WeightCount (s, headBias0, true), 0.3f, 31u + (unsigned) s.c0);

                // Built by the kit's factory with the fast paths: the fast model, not the generic one.
                json capture { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", config },
                               { "weights", weights }, { "sample_rate", 48000 } };
                auto fast = nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false));
                // A failed cast means that the factory did not fall back to the generic class.
                EXPECT_EQ (dynamic_cast<nam::wavenet::WaveNet*> (fast.get()), nullptr);
                auto generic = genericModel (config, weights);
                EXPECT_GE (fast->GetPrewarmSamples(), generic->GetPrewarmSamples());  // covers the receptive field

                fast->ResetAndPrewarm (48000.0, 64);
                generic->ResetAndPrewarm (48000.0, 64);
                const auto out64 = namtest::render (*fast, input, 64);
                EXPECT_LT (namtest::esrDb (out64, namtest::render (*generic, input, 64)), -100.0);

                // The odd lengths leave a last frame without a partner, which matters for the
                // narrow arrays that put two frames through one tanh. 4096 goes the other way,
                // with blocks far longer than those of the run compared with.
                for (int block : { 1, 5, 13, 4096 })
                {
                    SCOPED_TRACE (block);
                    fast->ResetAndPrewarm (48000.0, block == 4096 ? 4096 : 64);
                    EXPECT_TRUE (bitIdentical (namtest::render (*fast, input, block), out64));
                }

                // On the audio thread: blocks up to and beyond the sized maximum (run in pieces)
                // allocate nothing and keep the stream intact.
                fast->ResetAndPrewarm (48000.0, 64);
                std::vector<float> cut (input.size());
                // playInUnevenBlocks returns the number of allocations it saw while playing, here
                // expected to be 0.
                EXPECT_EQ (playInUnevenBlocks (*fast, input.data(), cut.data(), input.size()), 0);
                EXPECT_TRUE (bitIdentical (cut, out64));
            }
    });
}

TEST (XlFast, EveryPrewarmLeavesTheStateOfAComputedOne)
{
    // The first prewarm computes the silent state, later ones fill it in: after loud playing, at
    // another block size, with or without a reset, the output must be that of a fresh model's
    // computed prewarm, bit for bit.
    const auto input = randomValues (3000, 0.8f, 17);
    const auto loud = randomValues (5000, 4.0f, 18);
    // Pairs of configuration and weight count, so one loop can run the fixed shapes and the common
    // sizes alike. The two groups use opposite head bias settings.
    std::vector<std::pair<json, size_t>> models;
    for (const auto& s : kShapes)
        models.emplace_back (xlConfig (s, true, false), xlWeightCount (s, true, false));
    for (const auto& s : a1Sizes())
        models.emplace_back (a1Config (s, false, true), a1WeightCount (s, false, true));
    forEachKernelPath ([&]
    {
        for (const auto& [config, count] : models)
        {
            SCOPED_TRACE (config["layers"][0]["channels"].dump() + " channels, gated "
                          + config["layers"][0]["gated"].dump() + ", " + std::to_string (count) + " weights");
            const auto weights = randomValues (count, 0.3f, 23);
            auto fresh = fastModel (config, weights);
            // The model has just been built, so this is its first prewarm, and the output after it
            // is the measure for the two cases below.
            fresh->ResetAndPrewarm (48000.0, 128);
            const auto computed = namtest::render (*fresh, input, 128);

            auto reused = fastModel (config, weights);
            // This first prewarm uses blocks of 512 while the later one uses 128, so a stored
            // state that depended on the block size would show. The loud input then fills the
            // history with values far from silence.
            reused->ResetAndPrewarm (48000.0, 512);
            (void) namtest::render (*reused, loud, 512);
            reused->ResetAndPrewarm (48000.0, 128);
            EXPECT_TRUE (bitIdentical (namtest::render (*reused, input, 128), computed)) << "after a reset";

            (void) namtest::render (*reused, loud, 128);
            // Here prewarm() is called on its own, so it must overwrite the history left by the
            // loud input without a reset to clear it first.
            reused->prewarm();
            EXPECT_TRUE (bitIdentical (namtest::render (*reused, input, 128), computed)) << "history kept";
        }
    });
}

TEST (XlFast, WideVectorsGiveTheSameSamplesAsNarrowOnes)
{
    // Below this tier the switch cannot turn the wide kernels on; both runs would use the same
    // code and the comparison would prove nothing.
    if (nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx512)
        GTEST_SKIP() << "no 512-bit vectors at this tier";
    const auto input = randomValues (3000, 0.8f, 12);
    std::vector<std::pair<json, size_t>> models;
    for (const auto& s : kShapes)
        models.emplace_back (xlConfig (s, true, true), xlWeightCount (s, true, true));
    for (const auto& s : a1Sizes())
        models.emplace_back (a1Config (s, true, true), a1WeightCount (s, true, true));
    for (const auto& [config, count] : models)
    {
        SCOPED_TRACE (config["layers"][0]["channels"].dump());
        const auto weights = randomValues (count, 0.3f, 8);
        std::vector<float> outputs[2];
        for (bool wide : { true, false })
        {
            // Set before the model is built and kept until it has rendered, so construction and
            // playing see the same setting.
            nam::wavenet::set_avx512_kernels_enabled (wide);
            auto model = fastModel (config, weights);
            model->ResetAndPrewarm (48000.0, 64);
            outputs[wide ? 0 : 1] = namtest::render (*model, input, 64);
        }
        // The switch belongs to the process, and the last pass of the loop leaves it off. Without
        // this line later tests would run without the wide kernels.
        nam::wavenet::set_avx512_kernels_enabled (true);
        EXPECT_TRUE (bitIdentical (outputs[0], outputs[1]));
    }
}

TEST (XlFast, OutputRecoversAfterANonFiniteInput)
{
    // The 12-channel second array pads its rows to 16 lanes, and the nano arrays share one tanh
    // between two frames: a NaN must linger in neither.
    const XlShape s { 24, 12, 22 };
    const A1Size& nano = a1Sizes().front();
    const struct
    {
        const char* name;
        json config;
        size_t weights;
    } cases[] = {
        { "24/12", xlConfig (s, false, true), xlWeightCount (s, false, true) },
        { "nano", a1Config (nano, false, true), a1WeightCount (nano, false, true) },
    };
    forEachKernelPath ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto model = fastModel (c.config, randomValues (c.weights, 0.25f, 9));
            model->SetMaxBufferSize (256);
            const int field = model->GetPrewarmSamples();  // at least the receptive field
            // The input has to be longer than the field, or no samples would be left to check
            // after the NaN has passed through.
            auto input = randomValues ((size_t) field + 2000, 0.5f, 4);
            input[10] = std::numeric_limits<float>::quiet_NaN();
            const auto out = namtest::render (*model, input, 256);
            EXPECT_FALSE (std::isfinite (out[10]));
            // In nano the dilations reach back 2 * 127 + 2 * 1919 = 4092 samples, so a NaN at 10
            // can touch the output up to sample 4102. From field + 10 on, a value that is not
            // finite can come only from state that should have been gone.
            for (size_t i = (size_t) field + 10; i < out.size(); ++i)
                ASSERT_TRUE (std::isfinite (out[i])) << "sample " << i;
        }
    });
}

TEST (XlFast, ShapeTestAcceptsOnlyTheThreeShapes)
{
    // The cases are edits of the 16/8 shape with 10 layers, applied to a fresh configuration each
    // time, so a case differs from a valid shape by its own edit alone.
    const XlShape standard { 16, 8, 10 };
    using Edit = std::function<void (json&)>;
    const struct
    {
        const char* name;
        Edit edit;
        bool matches;
    } cases[] = {
        { "as built", [] (json&) {}, true },
        { "head absent", [] (json& c) { c.erase ("head"); }, true },
        { "head_scale absent", [] (json& c) { c.erase ("head_scale"); }, true },
        { "activation as an object", [] (json& c) { c["layers"][1]["activation"] = { { "type", "Tanh" } }; }, true },
        { "condition_dsp null", [] (json& c) { c["condition_dsp"] = nullptr; }, false },
        { "head as an empty object", [] (json& c) { c["head"] = json::object(); }, false },
        { "bottleneck key", [] (json& c) { c["layers"][0]["bottleneck"] = 16; }, false },
        { "layer1x1 key", [] (json& c) { c["layers"][1]["layer1x1"] = { { "active", true } }; }, false },
        { "gated missing", [] (json& c) { c["layers"][0].erase ("gated"); }, false },
        { "gated true", [] (json& c) { c["layers"][0]["gated"] = true; }, false },
        { "lower-case tanh", [] (json& c) { c["layers"][0]["activation"] = "tanh"; }, false },
        { "activation object with a second member", [] (json& c) { c["layers"][0]["activation"] = { { "type", "Tanh" }, { "alpha", 1 } }; }, false },
        { "kernel size 2", [] (json& c) { c["layers"][0]["kernel_size"] = 2; }, false },
        { "24/12 channels with 10 layers", [] (json& c) { c["layers"][0]["channels"] = 24; c["layers"][0]["head_size"] = 12; c["layers"][1]["channels"] = 12; c["layers"][1]["input_size"] = 24; }, false },
        { "dilation lists of unequal length", [] (json& c) { c["layers"][1]["dilations"].push_back (1); }, false },
        { "second array fed the wrong width", [] (json& c) { c["layers"][1]["input_size"] = 12; }, false },
        { "three layer arrays", [] (json& c) { c["layers"].push_back (c["layers"][1]); }, false },
        { "layers not a list", [] (json& c) { c["layers"] = json::object(); }, false },
        // Values of the wrong type or far out of range are simply not the shape: the generic
        // reader then names the key. Nothing is converted unchecked.
        { "channels as text", [] (json& c) { c["layers"][0]["channels"] = "sixteen"; }, false },
        { "channels 1e300", [] (json& c) { c["layers"][0]["channels"] = 1e300; }, false },
        { "channels 16.5", [] (json& c) { c["layers"][0]["channels"] = 16.5; }, false },
        { "channels 16.0", [] (json& c) { c["layers"][0]["channels"] = 16.0; }, true },
        { "kernel size 3.0", [] (json& c) { c["layers"][1]["kernel_size"] = 3.0; }, true },
        { "kernel size 3.5", [] (json& c) { c["layers"][1]["kernel_size"] = 3.5; }, false },
        { "gated null", [] (json& c) { c["layers"][0]["gated"] = nullptr; }, false },
        { "head_bias as text", [] (json& c) { c["layers"][1]["head_bias"] = "yes"; }, false },
        { "activation missing", [] (json& c) { c["layers"][1].erase ("activation"); }, false },
        { "dilations missing", [] (json& c) { c["layers"][0].erase ("dilations"); }, false },
        { "layer array a number", [] (json& c) { c["layers"][1] = 5; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        json config = xlConfig (standard, false, true);
        c.edit (config);
        // -1 is no possible size, so it shows whether is_xl_shape wrote to its outputs.
        int channels = -1, head = -1, layers = -1;
        EXPECT_EQ (nam::wavenet::xl_fast::is_xl_shape (config, &channels, &head, &layers), c.matches);
        if (c.matches)
        {
            EXPECT_EQ (channels, 16);
            EXPECT_EQ (head, 8);
            EXPECT_EQ (layers, 10);
        }
        else
        {
            EXPECT_EQ (channels, -1);  // nothing written on failure
        }
    }

    // An array, a number and a string must give false rather than throw, since the shape test runs
    // before the configuration has been checked in any other way.
    for (const json& notAnObject : { json { 1, 2 }, json (7), json ("config") })
        EXPECT_FALSE (nam::wavenet::xl_fast::is_xl_shape (notAnObject, nullptr, nullptr, nullptr)) << notAnObject.dump();
}

TEST (XlFast, WiderShapeTestTakesAnyLayerCountsOfTheKernelWidths)
{
    const A1Size nano = a1Sizes().front();
    using Edit = std::function<void (json&)>;
    const struct
    {
        const char* name;
        Edit edit;
        bool matches;
        // Sizes expected on a match; the rows that must fail hold 0 here, which is not read.
        int channels, head;
    } cases[] = {
        { "nano as built", [] (json&) {}, true, 4, 2 },
        { "feather widths", [] (json& c) { c["layers"][0]["channels"] = 8; c["layers"][0]["head_size"] = 4; c["layers"][1]["channels"] = 4; c["layers"][1]["input_size"] = 8; }, true, 8, 4 },
        { "lite widths", [] (json& c) { c["layers"][0]["channels"] = 12; c["layers"][0]["head_size"] = 6; c["layers"][1]["channels"] = 6; c["layers"][1]["input_size"] = 12; }, true, 12, 6 },
        { "one layer per array", [] (json& c) { c["layers"][0]["dilations"] = { 1 }; c["layers"][1]["dilations"] = { 2 }; }, true, 4, 2 },
        { "widths without a kernel (6/3)", [] (json& c) { c["layers"][0]["channels"] = 6; c["layers"][0]["head_size"] = 3; c["layers"][1]["channels"] = 3; c["layers"][1]["input_size"] = 6; }, false, 0, 0 },
        { "array 1 not half of array 0 (4/4)", [] (json& c) { c["layers"][0]["head_size"] = 4; c["layers"][1]["channels"] = 4; }, false, 0, 0 },
        { "an empty dilation list", [] (json& c) { c["layers"][1]["dilations"] = json::array(); }, false, 0, 0 },
        { "more layers than the kit allows", [] (json& c) { c["layers"][0]["dilations"] = std::vector<int> (257, 1); }, false, 0, 0 },
        { "both arrays gated", [] (json& c) { c["layers"][0]["gated"] = true; c["layers"][1]["gated"] = true; }, true, 4, 2 },
        { "one array gated", [] (json& c) { c["layers"][1]["gated"] = true; }, false, 0, 0 },
        { "gating not stated", [] (json& c) { c["layers"][0].erase ("gated"); }, false, 0, 0 },
        { "a gating mode", [] (json& c) { c["layers"][0]["gating_mode"] = "none"; }, false, 0, 0 },
        { "a bottleneck", [] (json& c) { c["layers"][0]["bottleneck"] = 2; }, false, 0, 0 },
        { "kernel size 2", [] (json& c) { c["layers"][0]["kernel_size"] = 2; }, false, 0, 0 },
        { "channels as text", [] (json& c) { c["layers"][0]["channels"] = "4"; }, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        json config = a1Config (nano, false, true);
        c.edit (config);
        int channels = -1, head = -1;
        EXPECT_EQ (nam::wavenet::xl_fast::is_a1_shape (config, &channels, &head), c.matches);
        // None of these cases, matching or not, may pass the narrower test: nano and its edits
        // differ from the three fixed shapes in width or layer count.
        EXPECT_FALSE (nam::wavenet::xl_fast::is_xl_shape (config, nullptr, nullptr, nullptr));
        EXPECT_EQ (channels, c.matches ? c.channels : -1);
        EXPECT_EQ (head, c.matches ? c.head : -1);
    }

    // Every fixed shape passes the wider test too, and keeps its fixed-count kernel.
    for (const auto& s : kShapes)
        EXPECT_TRUE (nam::wavenet::xl_fast::is_a1_shape (xlConfig (s, false, true), nullptr, nullptr));

    // A size outside the kernels still loads, on the model whose sizes are taken at load.
    json capture { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "sample_rate", 48000 } };
    // 6/3 has no kernel of its own, as the table above shows, so the cast must find a LaneWaveNet.
    // The same sizes are written out again for the weight count and must be kept equal to these.
    capture["config"] = a1Config ({ "6/3", 6, 3, { 1, 2 }, { 4 } }, false, true);
    capture["weights"] = randomValues (a1WeightCount ({ "6/3", 6, 3, { 1, 2 }, { 4 } }, false, true), 0.2f, 3);
    auto model = nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false));
    EXPECT_NE (dynamic_cast<nam::wavenet::lane_fast::LaneWaveNet*> (model.get()), nullptr);
}

TEST (XlFast, MalformedCapturesGiveTheirErrors)
{
    const XlShape standard { 16, 8, 10 };
    using Edit = std::function<void (json&)>;
    const struct
    {
        const char* name;
        Edit edit;
        // The whole text is given, with layer arrays counted from 1: an edit of layers[0] is
        // reported as layer array 1.
        const char* error;
    } cases[] = {
        { "one weight short", [] (json& m) { m["weights"].erase (m["weights"].size() - 1); },
          "WaveNet: the configuration needs 13802 weights but the file holds 13801" },
        { "one weight too many", [] (json& m) { m["weights"].push_back (0.5); },
          "WaveNet: the configuration needs 13802 weights but the file holds 13803" },
        { "head bias switched on, weights unchanged", [] (json& m) { m["config"]["layers"][0]["head_bias"] = true; },
          "WaveNet: the configuration needs 13810 weights but the file holds 13802" },
        { "zero dilation", [] (json& m) { m["config"]["layers"][0]["dilations"][3] = 0; },
          "WaveNet layer array 1: each dilation must be a whole number from 1 to 8192" },
        { "negative dilation", [] (json& m) { m["config"]["layers"][1]["dilations"][3] = -4; },
          "WaveNet layer array 2: each dilation must be a whole number from 1 to 8192" },
        { "fractional dilation", [] (json& m) { m["config"]["layers"][0]["dilations"][3] = 2.5; },
          "WaveNet layer array 1: each dilation must be a whole number from 1 to 8192" },
        { "dilation 1e300", [] (json& m) { m["config"]["layers"][1]["dilations"][0] = 1e300; },
          "WaveNet layer array 2: each dilation must be a whole number from 1 to 8192" },
        { "dilation as text", [] (json& m) { m["config"]["layers"][1]["dilations"][0] = "8"; },
          "WaveNet layer array 2: each dilation must be a whole number from 1 to 8192" },
        { "huge dilations", [] (json& m) { m["config"]["layers"][0]["dilations"] = std::vector<int> (256, 8192); },
          "WaveNet: the receptive field is too large (dilations too long for the channel counts)" },
    };
    // 13802 is the count for 16/8/10 with the second head bias, and turning on the first adds 8.
    // The case with 256 dilations also makes the weight count wrong, so it passes only if the
    // receptive field is checked before the weights are counted.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        json capture { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", xlConfig (standard, false, true) },
                       { "weights", randomValues (xlWeightCount (standard, false, true), 0.1f, 1) }, { "sample_rate", 48000 } };
        c.edit (capture);
        expectRuntimeError ([&] { nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (true)); }, c.error);
    }

    // Called directly, without the loader's shape test in front, the factory must refuse the
    // configuration by itself.
    json notXl = xlConfig (standard, false, true);
    notXl["layers"][0]["kernel_size"] = 2;
    expectRuntimeError ([&] { nam::wavenet::xl_fast::create_xl_fast_config (notXl, 48000.0); },
                        "xl_fast: not an XL shape");
}

TEST (XlFast, PrewarmLengthFollowsTheDilations)
{
    json config = xlConfig ({ 16, 8, 22 }, false, false);
    // The dilation values change but not the number of layers, so the weight count stays 30025.
    // Each array reaches back 22 * 2 = 44 samples; 88 for both and the same 3 extra as in the
    // standard capture give 91.
    config["layers"][0]["dilations"] = std::vector<int> (22, 1);
    config["layers"][1]["dilations"] = std::vector<int> (22, 1);
    EXPECT_EQ (fastModel (config, std::vector<float> (30025, 0.0f))->GetPrewarmSamples(), 91);
}

TEST (XlFast, HeadScaleIsTheLastWeight)
{
    const XlShape s { 16, 8, 10 };
    const json config = xlConfig (s, false, true);
    auto weights = randomValues (xlWeightCount (s, false, true), 0.25f, 2);
    const auto input = randomValues (500, 0.5f, 8);
    auto a = fastModel (config, weights);
    // a was built from a copy of the vector, so this change reaches b alone. The head_scale in the
    // configuration stays 0.02 for both.
    weights.back() *= 3.0f;
    auto b = fastModel (config, weights);
    const auto ya = namtest::render (*a, input, 64), yb = namtest::render (*b, input, 64);
    // The scale multiplies the finished output, after the last tanh, so three times the weight
    // gives three times the samples. The comparison allows a few units in the last place because
    // the two products round differently.
    for (size_t i = 0; i < ya.size(); ++i)
        ASSERT_FLOAT_EQ (yb[i], 3.0f * ya[i]);
}

} // namespace
} // namespace xl_fast_test
