/*
 * Holds the fast A2 WaveNet model to the output of the generic model, to a stored reference
 * rendering, and to its own output under other block sizes, kernel sets and prewarm routes.
 * Configurations come from the two submodels of one capture file, and weights either from that
 * file or from repeatable random lists of the exact length. Renders that are compared start from a
 * fresh prewarm, since the model carries state from block to block. Some tests flip global kernel
 * switches, which have to be on again when they end. The last tests cover which configurations are
 * accepted and which errors malformed ones give.
 */
#include "support/FastPathTestSupport.h"
#include "support/NamTestSupport.h"

#include "capture/A2FastModel.h"
#include "capture/FastPaths.h"
#include "capture/SimdSupport.h"
#include "nam/GetDsp.h"
#include "nam/WaveNet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

namespace a2_fast_test
{
namespace
{

using json = nlohmann::json;
using namtest::randomValues;
using namtest::genericModel;
using namtest::bitIdentical;
using namtest::forEachKernelPath;
using namtest::expectRuntimeError;

/** The two submodels of the A2 capture: 3 channels (lite) and 8 channels (full). */
const json& a2Capture()
{
    // Parsed once, on first use, and shared by the tests. If parsing throws, the static stays
    // uninitialised and the next call tries again.
    static const json capture = []
    {
        std::ifstream in (namtest::modelPath ("A2.nam"));
        return json::parse (in);
    }();
    return capture;
}

// Any count other than 3 selects the 8-channel submodel. The reference points into the shared
// constant capture, so a test that edits a configuration works on its own copy.
const json& a2Submodel (int channels)
{
    return a2Capture()["config"]["submodels"][channels == 3 ? 0 : 1]["model"];
}

// The number of weights the shape needs for c channels. For 3 it is 3 + 1404 + 414 + 48 + 2 =
// 1871, for 8 it is 8 + 9984 + 2024 + 128 + 2 = 12146, the totals named in the error texts of the
// last test.
size_t a2WeightCount (int c)
{
    return (size_t) (c + 156 * c * c + 23 * (c * c + 3 * c) + 16 * c + 2);
}

// Builds the fast model directly, without the general loader choosing an implementation. A
// configuration of another shape throws here.
std::unique_ptr<nam::DSP> fastModel (const json& config, std::vector<float> weights)
{
    return nam::wavenet::a2_fast::create_a2_fast_config (config, 48000.0)->create (std::move (weights), 48000.0);
}

// Random weights reach value combinations that the trained ones may not. The limit is a small
// error in dB, not equal bits, because two implementations may round their sums differently.
TEST (A2Fast, MatchesTheGenericWaveNetOnRandomWeights)
{
    const auto input = randomValues (9000, 0.8f, 7);
    forEachKernelPath ([&]
    {
        for (int c : { 3, 8 })
        {
            SCOPED_TRACE (c);
            const json& config = a2Submodel (c)["config"];
            const auto weights = randomValues (a2WeightCount (c), 0.3f, 20u + (unsigned) c);
            // Both models are built inside the callback, so each kernel path starts with new ones,
            // made from the same weights.
            auto fast = fastModel (config, weights);
            auto generic = genericModel (config, weights);
            fast->ResetAndPrewarm (48000.0, 64);
            generic->ResetAndPrewarm (48000.0, 64);
            EXPECT_LT (namtest::esrDb (namtest::render (*fast, input, 64), namtest::render (*generic, input, 64)), -100.0);
        }
    });
}

TEST (A2Fast, CaptureLoadsIntoTheFastModelAndMatchesItsReference)
{
    const auto input = namtest::readWav (namtest::namDataDir() / "input.wav");
    const auto reference = namtest::readWav (namtest::namDataDir() / "reference" / "A2.wav");
    // Without this a missing input file would leave nothing to render.
    ASSERT_FALSE (input.empty());

    const json& sub = a2Submodel (8);
    const auto weights = sub["weights"].get<std::vector<float>>();
    // The general loader picks the implementation here. Equal bits with the directly built fast
    // model below show that it arrives at the same computation.
    auto loaded = nam::create_dsp (sub, nam::wavenet::fast_paths::loadOptions (false));
    auto fast = fastModel (sub["config"], weights);
    auto generic = genericModel (sub["config"], weights);

    const auto out = namtest::renderLikeReference (*loaded, input);
    EXPECT_TRUE (bitIdentical (out, namtest::renderLikeReference (*fast, input)));
    const double vsReference = namtest::esrDb (out, reference);
    const double vsGeneric = namtest::esrDb (out, namtest::renderLikeReference (*generic, input));
    std::printf ("  A2 capture, fast path: %.1f dB against the reference, %.1f dB against the generic model\n", vsReference,
                 vsGeneric);
    EXPECT_LT (vsReference, -100.0);
    EXPECT_LT (vsGeneric, -100.0);
    // Pins the prewarm length, so a change to it shows up here even if the output stays within the
    // limits.
    EXPECT_EQ (fast->GetPrewarmSamples(), 6347);
}

TEST (A2Fast, BlockCutsGiveBitIdenticalOutput)
{
    const auto input = randomValues (5000, 0.8f, 3);
    forEachKernelPath ([&]
    {
        for (int c : { 3, 8 })
        {
            SCOPED_TRACE (c);
            auto model = fastModel (a2Submodel (c)["config"], a2Submodel (c)["weights"].get<std::vector<float>>());
            // Every run in this test resets with the same maximum of 512, so only the cutting of
            // the input varies. Across different maxima the prewarm test below asks for closeness
            // only, not for equal bits.
            model->ResetAndPrewarm (48000.0, 512);
            const auto whole = namtest::render (*model, input, 512);
            for (int block : { 1, 5, 64 })
            {
                SCOPED_TRACE (block);
                model->ResetAndPrewarm (48000.0, 512);
                EXPECT_TRUE (bitIdentical (namtest::render (*model, input, block), whole));
            }

            // Uneven blocks, empty ones, blocks longer than the maximum, output over the input.
            model->ResetAndPrewarm (48000.0, 512);
            std::vector<float> inPlace = input;
            // One round of the pattern covers 1886 samples. Two rounds leave 1228 of the 5000;
            // then 7, 0 and 512 leave 709, and the 1300 is cut down to that.
            const int pattern[] = { 7, 0, 512, 1300, 3, 64 };
            for (size_t pos = 0, i = 0; pos < inPlace.size(); ++i)
            {
                // An empty block leaves pos where it is, but i still moves on, so the loop cannot
                // get stuck on the 0.
                const int n = (int) std::min<size_t> ((size_t) pattern[i % 6], inPlace.size() - pos);
                float* p = inPlace.data() + pos;
                // The same pointer serves as input and output, so the model must have read a
                // sample before it overwrites it.
                model->process (&p, &p, n);
                pos += (size_t) n;
            }
            EXPECT_TRUE (bitIdentical (inPlace, whole));
        }
    });
}

TEST (A2Fast, WideVectorsGiveTheSameSamplesAsNarrowOnes)
{
    if (nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx512)
        GTEST_SKIP() << "no 512-bit vectors at this tier";
    const auto input = randomValues (3000, 0.8f, 9);
    const json sub = a2Submodel (8);
    std::vector<float> out[2];
    // The bool also serves as the index: out[0] holds the narrow result and out[1] the wide one.
    for (const bool wide : { false, true })
    {
        // Set before the model is built and prewarmed, so construction, prewarm and rendering all
        // run under the same setting.
        nam::wavenet::set_avx512_kernels_enabled (wide);
        auto model = fastModel (sub["config"], sub["weights"].get<std::vector<float>>());
        model->ResetAndPrewarm (48000.0, 64);
        // A block of 13 frames makes six pairs and one single frame.
        out[wide] = namtest::render (*model, input, 13);  // odd blocks: pairs with one frame left over
    }
    // The switch outlives the models, so it is turned back on for the tests that follow.
    nam::wavenet::set_avx512_kernels_enabled (true);
    EXPECT_TRUE (bitIdentical (out[0], out[1]));
}

TEST (A2Fast, LiteVectorsGiveTheSameSamplesAsTheScalarKernels)
{
    // The 3-channel vector kernel multiplies and adds as the scalar one does, each rounded on its
    // own: one fused multiply-add, or one channel out of place, parts the two. Loud random
    // weights and input keep the leaky slope busy; blocks of 13 and 29 leave frames short of a
    // group of eight (and of two groups) for the scalar kernel in every block.
    if (nam::wavenet::simd_tier() < nam::wavenet::SimdTier::avx2)
        GTEST_SKIP() << "no vector kernels at this tier";
    const auto input = randomValues (4000, 1.5f, 14);
    const json& config = a2Submodel (3)["config"];
    const auto weights = randomValues (a2WeightCount (3), 0.4f, 15);
    // 64 frames are eight full groups of eight; 13 are one group and 5 frames, 29 are three groups
    // and 5 frames.
    for (int block : { 64, 13, 29 })
    {
        SCOPED_TRACE (block);
        std::vector<float> out[2];
        for (const bool simd : { false, true })
        {
            // The scalar run comes first and fills out[0]; the vector run fills out[1] from the
            // same weights and input.
            nam::wavenet::set_simd_kernels_enabled (simd);
            auto model = fastModel (config, weights);
            model->ResetAndPrewarm (48000.0, 64);
            out[simd] = namtest::render (*model, input, block);
        }
        // Later tests expect the vector kernels to be available, so the switch must not stay off.
        nam::wavenet::set_simd_kernels_enabled (true);
        EXPECT_TRUE (bitIdentical (out[0], out[1]));
    }
}

// A prewarm may be computed or filled from a cache, and a listener must not be able to tell which.
// The same model is reset three times, so anything left over from an earlier render would show as
// well.
TEST (A2Fast, CachedPrewarmLeavesTheStateAComputedOneLeaves)
{
    const auto input = randomValues (3000, 0.5f, 5);
    forEachKernelPath ([&]
    {
        for (int c : { 3, 8 })
        {
            SCOPED_TRACE (c);
            auto model = fastModel (a2Submodel (c)["config"], a2Submodel (c)["weights"].get<std::vector<float>>());
            model->ResetAndPrewarm (48000.0, 512);  // computed
            const auto computed = namtest::render (*model, input, 512);

            model->ResetAndPrewarm (48000.0, 128);  // filled from the cache, at another block size
            const auto filled = namtest::render (*model, input, 128);
            // Stricter than the limit against the generic model, yet not equal bits, since the two
            // prewarms ran at different block sizes.
            EXPECT_LT (namtest::esrDb (filled, computed), -140.0);

            // Silence after a prewarm is the steady state from the first sample on.
            model->ResetAndPrewarm (48000.0, 128);
            // 300 samples in blocks of 128 give two full blocks and one of 44, so the check
            // crosses block borders.
            const auto quiet = namtest::render (*model, std::vector<float> (300, 0.0f), 128);
            // Only constancy is asked for, not zero: a network with biases can settle at a nonzero
            // output for silent input.
            for (float y : quiet)
                EXPECT_FLOAT_EQ (y, quiet.front());
        }
    });
}

TEST (A2Fast, ShapeTestFollowsTheFamilyRules)
{
    using Edit = std::function<void (json&)>;
    // The explicit reference return type matters: with a deduced type the lambda would return a
    // copy, and the edits would be lost.
    auto la = [] (json& c) -> json& { return c["layers"][0]; };
    // Each case changes one aspect of a valid 8-channel configuration. The rules differ by key:
    // channels may be written 8.0 but a kernel size may not be 6.0; "gated" as text is ignored but
    // true is refused; a FiLM entry may be false or an empty object, but not a number; and
    // "slimmable" is refused even when empty. Erasing index 22 from the dilations leaves 22 of the
    // 23 entries.
    const struct
    {
        const char* name;
        Edit edit;
        bool matches;
    } cases[] = {
        { "as trained", [] (json&) {}, true },
        { "channels and bottleneck written 8.0", [&] (json& c) { la (c)["channels"] = 8.0; la (c)["bottleneck"] = 8.0; }, true },
        { "gating_mode null", [&] (json& c) { la (c)["gating_mode"] = nullptr; }, true },
        { "gated as text is ignored", [&] (json& c) { la (c)["gated"] = "no"; }, true },
        { "head1x1 true is ignored", [&] (json& c) { la (c)["head1x1"] = true; }, true },
        { "FiLM false", [&] (json& c) { la (c)["conv_pre_film"] = false; }, true },
        { "FiLM empty object", [&] (json& c) { la (c)["conv_post_film"] = json::object(); }, true },
        { "bottleneck missing", [&] (json& c) { la (c).erase ("bottleneck"); }, false },
        { "4 channels", [&] (json& c) { la (c)["channels"] = 4; la (c)["bottleneck"] = 4; }, false },
        { "kernel size written 6.0", [&] (json& c) { la (c)["kernel_sizes"][0] = 6.0; }, false },
        { "22 dilations", [&] (json& c) { la (c)["dilations"].erase (22); }, false },
        { "slope 0.02", [&] (json& c) { la (c)["activation"][5]["negative_slope"] = 0.02; }, false },
        { "slope missing", [&] (json& c) { la (c)["activation"][5].erase ("negative_slope"); }, false },
        { "one activation object", [&] (json& c) { la (c)["activation"] = la (c)["activation"][0]; }, false },
        { "gating mode with a capital", [&] (json& c) { la (c)["gating_mode"][3] = "None"; }, false },
        { "22 gating modes", [&] (json& c) { la (c)["gating_mode"].erase (0); }, false },
        { "gated true", [&] (json& c) { la (c)["gated"] = true; }, false },
        { "head1x1 active", [&] (json& c) { la (c)["head1x1"]["active"] = true; }, false },
        { "FiLM true", [&] (json& c) { la (c)["activation_pre_film"] = true; }, false },
        { "FiLM as a number", [&] (json& c) { la (c)["activation_post_film"] = 0; }, false },
        { "FiLM active", [&] (json& c) { la (c)["layer1x1_post_film"]["active"] = true; }, false },
        { "empty slimmable object", [&] (json& c) { la (c)["slimmable"] = json::object(); }, false },
        { "head_scale as text", [] (json& c) { c["head_scale"] = "0.01"; }, false },
        { "head_scale missing", [] (json& c) { c.erase ("head_scale"); }, false },
        { "head of 15 taps", [&] (json& c) { la (c)["head"]["kernel_size"] = 15; }, false },
        { "head without bias", [&] (json& c) { la (c)["head"]["bias"] = false; }, false },
        { "1x1 grouped", [&] (json& c) { la (c)["layer1x1"]["groups"] = 2; }, false },
        { "two layer arrays", [&] (json& c) { c["layers"].push_back (la (c)); }, false },
        // Wrong types and numbers out of range are not the shape; nothing is converted unchecked.
        { "an activation type that is a number", [&] (json& c) { la (c)["activation"][2]["type"] = 7; }, false },
        { "a slope as text", [&] (json& c) { la (c)["activation"][2]["negative_slope"] = "0.01"; }, false },
        { "channels 8.5", [&] (json& c) { la (c)["channels"] = 8.5; la (c)["bottleneck"] = 8.5; }, false },
        { "channels 1e300", [&] (json& c) { la (c)["channels"] = 1e300; }, false },
        { "bottleneck as text", [&] (json& c) { la (c)["bottleneck"] = "8"; }, false },
        { "in_channels null", [] (json& c) { c["in_channels"] = nullptr; }, false },
        { "head bias as text", [&] (json& c) { la (c)["head"]["bias"] = "true"; }, false },
        { "FiLM active as text", [&] (json& c) { la (c)["conv_pre_film"] = { { "active", "no" } }; }, false },
        { "layer array a number", [] (json& c) { c["layers"][0] = 3; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh copy for each case, so that no edit carries over into the next.
        json config = a2Submodel (8)["config"];
        c.edit (config);
        // The start value shows that a refused configuration leaves the output argument untouched,
        // even if its channel count was readable.
        int channels = -1;
        EXPECT_EQ (nam::wavenet::a2_fast::is_a2_shape (config, &channels), c.matches);
        EXPECT_EQ (channels, c.matches ? 8 : -1);
    }

    // An array, a number and a string must be refused without throwing. A null pointer is allowed
    // for callers that do not need the channel count.
    for (const json& notAnObject : { json { 1, 2 }, json (7), json ("config") })
        EXPECT_FALSE (nam::wavenet::a2_fast::is_a2_shape (notAnObject, nullptr)) << notAnObject.dump();
}

// A wrong number of weights must be reported while the model is being created, with both counts in
// the text, and not surface later during rendering.
TEST (A2Fast, MalformedWeightListsGiveTheirErrors)
{
    const struct
    {
        int channels;
        int extra;  // values more (or fewer) than the shape needs
        const char* error;
    } cases[] = {
        { 3, -1, "WaveNet: the configuration needs 1871 weights but the file holds 1870" },
        { 8, -500, "WaveNet: the configuration needs 12146 weights but the file holds 11646" },
        { 3, 1, "WaveNet: the configuration needs 1871 weights but the file holds 1872" },
        { 8, 12, "WaveNet: the configuration needs 12146 weights but the file holds 12158" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.extra);
        json capture = a2Submodel (c.channels);
        // Only the length matters here, so all values are the same. With 8 channels and -500 the
        // list holds 12146 - 500 = 11646 values, the count the message must give.
        capture["weights"] = std::vector<float> ((size_t) ((int) a2WeightCount (c.channels) + c.extra), 0.1f);
        expectRuntimeError ([&] { nam::create_dsp (capture, nam::wavenet::fast_paths::loadOptions (true)); }, c.error);
    }

    json notA2 = a2Submodel (8)["config"];
    // A single changed dilation is enough to leave the shape. The builder has to check this
    // itself, since it can be called without the loader.
    notA2["layers"][0]["dilations"][4] = 40;
    expectRuntimeError ([&] { nam::wavenet::a2_fast::create_a2_fast_config (notA2, 48000.0); },
                        "create_a2_fast_config: config does not match A2 shape");
}

} // namespace
} // namespace a2_fast_test
