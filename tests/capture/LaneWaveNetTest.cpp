#include "support/AllocationCounter.h"
#include "support/FastPathTestSupport.h"
#include "support/NamTestSupport.h"

#include "capture/FastPaths.h"
#include "capture/LaneWaveNet.h"
#include "capture/SimdSupport.h"
#include "nam/GetDsp.h"
#include "nam/WaveNet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lane_wavenet_test
{
namespace
{

using json = nlohmann::json;
using nam::wavenet::lane_fast::LaneWaveNet;
using namtest::bitIdentical;
using namtest::playInUnevenBlocks;
using namtest::forEachKernelPath;
using namtest::genericModel;
using namtest::randomValues;

using namtest::concat;
using namtest::doublings;

/** A trainer's layer array of the older format: kernel 3, one activation for all layers. */
json plainArray (int input, int channels, int head, const std::vector<int>& dilations, bool headBias, bool gated = false,
                 const json& activation = "Tanh")
{
    return json { { "input_size", input }, { "condition_size", 1 }, { "head_size", head }, { "channels", channels },
                  { "kernel_size", 3 }, { "dilations", dilations }, { "activation", activation }, { "gated", gated },
                  { "head_bias", headBias } };
}

/** Two arrays as the trainer writes them: the second fed by the first, head bias on the second only. */
json twoArrays (int c0, int c1, const std::vector<int>& d0, const std::vector<int>& d1, bool gated = false)
{
    return json { { "layers", { plainArray (1, c0, c1, d0, false, gated), plainArray (c0, c1, 1, d1, true, gated) } },
                  { "head", nullptr }, { "head_scale", 0.02 } };
}

/** A layer array of the newer format: per-layer kernel sizes, activations and gating, a
    bottleneck, and a head convolution of several taps. */
json newerArray (int input, int channels, int bottleneck, int headOut, const std::vector<int>& kernels,
                 const std::vector<int>& dilations, const json& activations, const json& gating, const json& secondary,
                 int headKernel, int headDilation, bool headBias)
{
    return json { { "input_size", input }, { "condition_size", 1 }, { "channels", channels }, { "bottleneck", bottleneck },
                  { "kernel_sizes", kernels }, { "dilations", dilations }, { "activation", activations },
                  { "gating_mode", gating }, { "secondary_activation", secondary },
                  { "head", { { "out_channels", headOut }, { "kernel_size", headKernel }, { "head_dilation", headDilation },
                              { "bias", headBias } } },
                  { "layer1x1", { { "active", true }, { "groups", 1 } } }, { "head1x1", { { "active", false } } } };
}

const std::vector<int> kTrainerDilations = doublings (512);

struct Case
{
    std::string name;
    json config;
};

/** The shapes the fixed kernels do not take: the channel counts real players' 10+10 captures
    use, a 7+13 one of 10/5, and the optional features of the newer format. */
const std::vector<Case>& cases()
{
    static const std::vector<Case> list = []
    {
        std::vector<Case> c;
        for (auto [c0, c1] : { std::pair { 18, 8 }, { 20, 8 }, { 21, 8 }, { 22, 8 }, { 24, 8 }, { 26, 12 }, { 28, 14 }, { 32, 8 }, { 32, 12 } })
            c.push_back ({ "10+10, " + std::to_string (c0) + "/" + std::to_string (c1), twoArrays (c0, c1, kTrainerDilations, kTrainerDilations) });
        c.push_back ({ "7+13, 10/5", twoArrays (10, 5, doublings (64), concat ({ 128, 256, 512 }, doublings (512))) });
        c.push_back ({ "gated 10+10, 7/3", twoArrays (7, 3, kTrainerDilations, kTrainerDilations, true) });

        // One array of odd dilations and kernel sizes, a bottleneck narrower than the channels, per
        // layer activations and gates, and a head of 5 taps two frames apart.
        const std::vector<int> kernels { 6, 2, 5, 1, 15, 3 }, odd { 1, 3, 7, 17, 13, 41 };
        const json acts = { "Tanh", { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }, "ReLU", "Sigmoid", "Tanh",
                            { { "type", "LeakyReLU" } } };
        const json gating = { "none", "gated", "none", "gated", "gated", "none" };
        const json secondary = { nullptr, "Sigmoid", nullptr, "Tanh", { { "type", "LeakyReLU" }, { "negative_slope", 0.1 } }, nullptr };
        c.push_back ({ "one array, bottleneck 5 of 9 channels, head of 5 taps",
                       { { "layers", { newerArray (1, 9, 5, 1, kernels, odd, acts, gating, secondary, 5, 2, true) } }, { "head_scale", 0.3 } } });

        // Three arrays chained, the middle one with a bottleneck and a many-tap head.
        json three { { "head_scale", 0.5 } };
        three["layers"] = { plainArray (1, 6, 4, { 1, 2, 4, 8 }, true),
                            newerArray (6, 11, 4, 3, { 3, 3, 4 }, { 1, 5, 9 }, "Tanh", "none", nullptr, 7, 3, false),
                            plainArray (11, 3, 1, { 2, 3 }, true, false, "ReLU") };
        c.push_back ({ "three arrays", three });
        return c;
    }();
    return list;
}

size_t weightCount (const json& config)
{
    return (size_t) nam::wavenet::parse_shape (config).weightCount();
}

/** Random weights scaled by the first array's fan-in. Larger ones make networks whose output
    hangs on the last bits of their sums: the generic model itself then differs from itself by
    more than -120 dB when only its block cuts change. */
std::vector<float> stableWeights (const json& config, unsigned seed)
{
    const int channels = config["layers"][0]["channels"].get<int>();
    return randomValues (weightCount (config), 0.5f / std::sqrt (3.0f * (float) channels), seed);
}

json captureOf (const json& config, const std::vector<float>& weights)
{
    return json { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", config }, { "weights", weights },
                  { "sample_rate", 48000 } };
}

/** The model the kit's factory builds with the fast paths. */
std::unique_ptr<nam::DSP> fastModel (const json& config, const std::vector<float>& weights)
{
    return nam::create_dsp (captureOf (config, weights), nam::wavenet::fast_paths::loadOptions (false));
}

double rms (const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += (double) v * v;
    return std::sqrt (s / (double) x.size());
}

TEST (LaneWaveNet, MatchesTheGenericWaveNetOnEveryShapeAndTier)
{
    const auto input = randomValues (3000, 0.8f, 7);
    // The generic model is the same on every tier: render it once per shape.
    std::vector<std::vector<float>> references;
    for (const auto& c : cases())
    {
        auto generic = genericModel (c.config, stableWeights (c.config, 11));
        generic->ResetAndPrewarm (48000.0, 64);
        references.push_back (namtest::render (*generic, input, 64));
        const double level = rms (references.back());
        EXPECT_TRUE (std::isfinite (level) && level > 0.0 && level < 10.0) << c.name << ": output level " << level;
    }

    forEachKernelPath ([&]
    {
        for (size_t i = 0; i < cases().size(); ++i)
        {
            const Case& c = cases()[i];
            SCOPED_TRACE (c.name);
            auto fast = fastModel (c.config, stableWeights (c.config, 11));
            auto* lane = dynamic_cast<LaneWaveNet*> (fast.get());
            ASSERT_NE (lane, nullptr);
            EXPECT_EQ (lane->tier(), ! nam::wavenet::simd_kernels_enabled() ? nam::wavenet::SimdTier::generic
                                     : nam::wavenet::avx512_kernels_enabled() ? nam::wavenet::SimdTier::avx512
                                                                              : nam::wavenet::SimdTier::avx2);
            EXPECT_EQ (fast->GetPrewarmSamples(), genericModel (c.config, stableWeights (c.config, 11))->GetPrewarmSamples());
            fast->ResetAndPrewarm (48000.0, 64);
            EXPECT_LE (namtest::esrDb (namtest::render (*fast, input, 64), references[i]), -120.0);
        }
    });
}

TEST (LaneWaveNet, BlockCutsInPlaceBlocksAndLongBlocksGiveTheSameSamplesWithoutAllocating)
{
    const auto input = randomValues (4600, 0.8f, 3);
    forEachKernelPath ([&]
    {
        for (size_t i : { (size_t) 1, cases().size() - 2, cases().size() - 1 })
        {
            const Case& c = cases()[i];
            SCOPED_TRACE (c.name);
            auto model = fastModel (c.config, stableWeights (c.config, 5));
            model->ResetAndPrewarm (48000.0, 64);
            const auto whole = namtest::render (*model, input, 64);

            for (int block : { 1, 13, 4096 })
            {
                SCOPED_TRACE (block);
                model->ResetAndPrewarm (48000.0, block == 4096 ? 4096 : 64);
                EXPECT_TRUE (bitIdentical (namtest::render (*model, input, block), whole));
            }

            // On the audio thread: output over the input, blocks up to and beyond the sized
            // maximum (run in pieces), all without touching the allocator.
            model->ResetAndPrewarm (48000.0, 64);
            std::vector<float> inPlace = input;
            EXPECT_EQ (playInUnevenBlocks (*model, inPlace.data(), inPlace.data(), inPlace.size()), 0);
            EXPECT_TRUE (bitIdentical (inPlace, whole));
        }
    });
}

TEST (LaneWaveNet, WideVectorsGiveTheSameSamplesAsNarrowOnes)
{
    if (nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx512)
        GTEST_SKIP() << "no 512-bit vectors at this tier";
    const auto input = randomValues (3000, 0.8f, 12);
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        std::vector<float> outputs[2];
        for (bool wide : { true, false })
        {
            nam::wavenet::set_avx512_kernels_enabled (wide);
            auto model = fastModel (c.config, stableWeights (c.config, 8));
            model->ResetAndPrewarm (48000.0, 64);
            outputs[wide ? 0 : 1] = namtest::render (*model, input, 64);
        }
        nam::wavenet::set_avx512_kernels_enabled (true);
        EXPECT_TRUE (bitIdentical (outputs[0], outputs[1]));
    }
}

TEST (LaneWaveNet, EveryPrewarmAndEveryCloneLeavesTheStateOfAComputedOne)
{
    // The first prewarm computes the silent state, later ones fill it in: after loud playing, at
    // another block size, with or without a reset, the output must be that of a fresh model's
    // computed prewarm, bit for bit. A clone plays on exactly as its original would.
    const auto input = randomValues (3000, 0.8f, 17);
    const auto loud = randomValues (5000, 4.0f, 18);
    forEachKernelPath ([&]
    {
        for (size_t i : { (size_t) 0, cases().size() - 2, cases().size() - 1 })
        {
            const Case& c = cases()[i];
            SCOPED_TRACE (c.name);
            const auto weights = stableWeights (c.config, 23);
            auto fresh = fastModel (c.config, weights);
            fresh->ResetAndPrewarm (48000.0, 128);
            const auto computed = namtest::render (*fresh, input, 128);

            auto reused = fastModel (c.config, weights);
            reused->ResetAndPrewarm (48000.0, 512);
            (void) namtest::render (*reused, loud, 512);
            reused->ResetAndPrewarm (48000.0, 128);
            EXPECT_TRUE (bitIdentical (namtest::render (*reused, input, 128), computed)) << "after a reset";

            (void) namtest::render (*reused, loud, 128);
            reused->prewarm();
            auto twin = reused->clone();
            ASSERT_NE (twin, nullptr);
            EXPECT_TRUE (bitIdentical (namtest::render (*reused, input, 128), computed)) << "history kept";
            EXPECT_TRUE (bitIdentical (namtest::render (*twin, input, 128), computed)) << "the clone";
        }
    });
}

TEST (LaneWaveNet, OutputRecoversAfterANonFiniteInput)
{
    // Every step computes whole vectors, past the block's last frame: what those lanes hold must
    // never reach a real frame, and a NaN must leave with the receptive field.
    forEachKernelPath ([&]
    {
        for (size_t i : { (size_t) 1, cases().size() - 2 })
        {
            const Case& c = cases()[i];
            SCOPED_TRACE (c.name);
            auto model = fastModel (c.config, stableWeights (c.config, 9));
            model->ResetAndPrewarm (48000.0, 100);
            const int field = model->GetPrewarmSamples();
            auto input = randomValues ((size_t) field + 2000, 0.5f, 4);
            input[10] = std::numeric_limits<float>::quiet_NaN();
            const auto out = namtest::render (*model, input, 37);
            EXPECT_FALSE (std::isfinite (out[10]));
            for (size_t t = 0; t < 10; ++t)
                ASSERT_TRUE (std::isfinite (out[t])) << "sample " << t;
            for (size_t t = (size_t) field + 10; t < out.size(); ++t)
                ASSERT_TRUE (std::isfinite (out[t])) << "sample " << t;
        }
    });
}

TEST (LaneWaveNet, FixedShapesKeepTheirKernelsAndEveryOtherShapeTakesTheLaneModel)
{
    std::ifstream standardFile (namtest::modelPath ("wavenet_a1_standard.nam"));
    const json standard = json::parse (standardFile);
    std::ifstream a2File (namtest::modelPath ("A2.nam"));
    const json a2 = json::parse (a2File)["config"]["submodels"][1]["model"];
    const json nano = twoArrays (4, 2, doublings (64), concat ({ 128, 256, 512 }, doublings (512)));
    const json gatedStandard = twoArrays (16, 8, doublings (512), doublings (512), true);

    const struct
    {
        const char* name;
        json capture;
        bool lane;
    } rows[] = {
        { "the standard capture (fixed shape)", standard, false },
        { "the A2 capture", a2, false },
        { "nano widths", captureOf (nano, randomValues (weightCount (nano), 0.2f, 1)), false },
        { "gated standard widths", captureOf (gatedStandard, randomValues (weightCount (gatedStandard), 0.1f, 1)), false },
        { "10+10, 20/8", captureOf (cases()[1].config, stableWeights (cases()[1].config, 1)), true },
        { "three arrays", captureOf (cases().back().config, stableWeights (cases().back().config, 1)), true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        auto model = nam::create_dsp (r.capture, nam::wavenet::fast_paths::loadOptions (false));
        EXPECT_EQ (dynamic_cast<LaneWaveNet*> (model.get()) != nullptr, r.lane);
        EXPECT_EQ (dynamic_cast<nam::wavenet::WaveNet*> (model.get()), nullptr);
    }

    // What the generic model refuses, the lane model refuses with the same words.
    json unsupported = cases()[0].config;
    unsupported["layers"][0]["condition_size"] = 2;
    json wrongCount = captureOf (cases()[0].config, stableWeights (cases()[0].config, 1));
    wrongCount["weights"].push_back (0.5f);
    for (const json& capture : { captureOf (unsupported, {}), wrongCount })
    {
        std::string generic, fast;
        try { nam::create_dsp (capture, nam::DspLoadOptions { false }); }
        catch (const std::runtime_error& e) { generic = e.what(); }
        try { nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (false)); }
        catch (const std::runtime_error& e) { fast = e.what(); }
        EXPECT_FALSE (generic.empty());
        EXPECT_EQ (fast, generic);
    }
}

} // namespace
} // namespace lane_wavenet_test
