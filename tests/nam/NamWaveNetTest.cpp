/*
 * Checks the WaveNet model against a slow reference written straight from the layer equations. A
 * NetShape drives three functions that must agree on the weight order and counts: weightCount
 * sizes the random list, toCapture writes the shape as JSON for create_dsp, and evaluateDirectly
 * reads the same list to compute the expected samples. The last test needs no reference of that
 * kind: it plays real captures in steady blocks, then in uneven blocks with shared buffers, and
 * compares the two.
 */
#include "support/NamTestSupport.h"

#include "nam/GetDsp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace nam_wave_net_test
{
namespace
{

using json = nlohmann::json;
using namtest::randomValues;

// A small WaveNet described once, written out as a capture and evaluated directly, sample by
// sample in double precision, straight from the flat weight list in the file's order.
struct ArrayShape
{
    // In a chain, inputSize must equal the channels of the array before, and bottleneck must equal
    // its headOut, because that head output becomes the start of this array's head sum.
    int inputSize, channels, bottleneck, headOut;
    // One entry per layer in both lists; the evaluator takes the layer count from kernels and
    // indexes dilations with it.
    std::vector<int> kernels, dilations;
    std::string activation;  // "Tanh", "ReLU", "Sigmoid" or "LeakyReLU" (slope 0.2)
    bool gated;
    int headKernel = 1, headDilation = 1;
    bool headBias = false;
};

struct NetShape
{
    const char* name;
    // The older format has room for just one kernel size and writes neither the bottleneck nor the
    // head's kernel and dilation. A shape with false here must therefore keep its kernels equal,
    // bottleneck equal to channels, and headKernel and headDilation at 1, or the capture and the
    // evaluator would describe different nets.
    bool newFormat;  // per-layer lists, "head" object, "bottleneck", "gating_mode"
    std::vector<ArrayShape> arrays;
};

double activate (const std::string& name, double x)
{
    if (name == "Tanh")
        return std::tanh (x);
    if (name == "ReLU")
        return x > 0.0 ? x : 0.0;
    if (name == "LeakyReLU")
        return x < 0.0 ? 0.2 * x : x;
    // Any name not matched above ends up as the sigmoid, which is also how the gate half is
    // evaluated.
    return 1.0 / (1.0 + std::exp (-x));
}

// Must count exactly what evaluateDirectly reads. For the first net the arrays take 3 + 2 * 45 + 6
// = 99 and 6 + 22 + 3 = 31 weights, and with the head scale that makes 131.
size_t weightCount (const NetShape& net)
{
    // Starts at one for the head scale that ends the list.
    size_t n = 1;
    for (const auto& a : net.arrays)
    {
        n += (size_t) (a.channels * a.inputSize);
        // A gated layer computes two values per bottleneck channel, the signal and its gate, so
        // its conv, bias and mixin have twice the rows.
        const int rows = a.gated ? 2 * a.bottleneck : a.bottleneck;
        for (int k : a.kernels)
            n += (size_t) (rows * a.channels * k + 2 * rows + a.channels * a.bottleneck + a.channels);
        n += (size_t) (a.headOut * a.bottleneck * a.headKernel + (a.headBias ? a.headOut : 0));
    }
    return n;
}

json toCapture (const NetShape& net, const std::vector<float>& weights)
{
    json layers = json::array();
    for (const auto& a : net.arrays)
    {
        json la = { { "input_size", a.inputSize }, { "condition_size", 1 }, { "channels", a.channels },
                    { "dilations", a.dilations } };
        // The parentheses around a.activation matter: braces could turn the string into a list of
        // one element.
        json act = a.activation == "LeakyReLU" ? json { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } } : json (a.activation);
        if (net.newFormat)
        {
            la["kernel_sizes"] = a.kernels;
            la["bottleneck"] = a.bottleneck;
            la["activation"] = json::array();
            la["gating_mode"] = json::array();
            for (size_t i = 0; i < a.kernels.size(); ++i)
            {
                la["activation"].push_back (act);
                la["gating_mode"].push_back (a.gated ? "gated" : "none");
            }
            la["head"] = { { "out_channels", a.headOut }, { "kernel_size", a.headKernel },
                           { "head_dilation", a.headDilation }, { "bias", a.headBias } };
            la["layer1x1"] = { { "active", true }, { "groups", 1 } };
            la["head1x1"] = { { "active", false } };
        }
        else
        {
            la["kernel_size"] = a.kernels.front();
            la["activation"] = act;
            la["gated"] = a.gated;
            la["head_size"] = a.headOut;
            la["head_bias"] = a.headBias;
        }
        layers.push_back (la);
    }
    // The head_scale of 0.02 here is not what the evaluator uses. It takes the scale from the last
    // weight, so the outputs agree only if the model does so too.
    return { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "sample_rate", 48000 },
             { "config", { { "layers", layers }, { "head", nullptr }, { "head_scale", 0.02 } } },
             { "weights", weights } };
}

std::vector<double> evaluateDirectly (const NetShape& net, const std::vector<float>& w, const std::vector<float>& input)
{
    const size_t frames = input.size();
    std::vector<double> out (frames);
    size_t cursor = 0;
    // Hands out the weights strictly in file order, so the order of the loops below is itself the
    // format; swapping two of them would misread everything after.
    auto next = [&] { return (double) w[cursor++]; };

    // Read every array's weights in the file's order.
    struct LayerW { std::vector<double> conv, bias, mixin, w1, b1; };
    struct ArrayW { std::vector<double> rechannel, head, headBias; std::vector<LayerW> layers; };
    std::vector<ArrayW> aw;
    for (const auto& a : net.arrays)
    {
        ArrayW x;
        for (int i = 0; i < a.channels * a.inputSize; ++i) x.rechannel.push_back (next());
        const int rows = a.gated ? 2 * a.bottleneck : a.bottleneck;
        for (int k : a.kernels)
        {
            LayerW l;
            for (int i = 0; i < rows * a.channels * k; ++i) l.conv.push_back (next());
            for (int i = 0; i < rows; ++i) l.bias.push_back (next());
            for (int i = 0; i < rows; ++i) l.mixin.push_back (next());
            for (int i = 0; i < a.channels * a.bottleneck; ++i) l.w1.push_back (next());
            for (int i = 0; i < a.channels; ++i) l.b1.push_back (next());
            x.layers.push_back (l);
        }
        for (int i = 0; i < a.headOut * a.bottleneck * a.headKernel; ++i) x.head.push_back (next());
        // Without a head bias the zeros stay and no weight is consumed.
        x.headBias.assign ((size_t) a.headOut, 0.0);
        if (a.headBias)
            for (auto& b : x.headBias) b = next();
        aw.push_back (x);
    }
    const double headScale = next();

    // Full histories: layerIn[array][layer][t] and headSum[array][t], zero before the start.
    std::vector<std::vector<std::vector<std::vector<double>>>> layerIn (net.arrays.size());
    std::vector<std::vector<std::vector<double>>> headSum (net.arrays.size());
    for (size_t j = 0; j < net.arrays.size(); ++j)
        layerIn[j].assign (net.arrays[j].kernels.size(), {});

    for (size_t t = 0; t < frames; ++t)
    {
        const double x = input[t];
        std::vector<double> prevOut { x }, prevHead;
        for (size_t j = 0; j < net.arrays.size(); ++j)
        {
            const auto& a = net.arrays[j];
            const auto& W = aw[j];
            std::vector<double> h ((size_t) a.channels, 0.0);
            for (int o = 0; o < a.channels; ++o)
                for (int i = 0; i < a.inputSize; ++i)
                    h[(size_t) o] += W.rechannel[(size_t) (o * a.inputSize + i)] * prevOut[(size_t) i];
            // The first array sums its layers from zero, a later one on top of the previous
            // array's head output.
            std::vector<double> acc = j == 0 ? std::vector<double> ((size_t) a.bottleneck, 0.0) : prevHead;

            for (size_t l = 0; l < a.kernels.size(); ++l)
            {
                const auto& L = W.layers[l];
                const int K = a.kernels[l], d = a.dilations[l], rows = a.gated ? 2 * a.bottleneck : a.bottleneck;
                // Stored before the convolution, whose newest tap reads this very entry at index
                // t.
                layerIn[j][l].push_back (h);
                std::vector<double> z ((size_t) rows);
                for (int o = 0; o < rows; ++o)
                {
                    // The mixin weighs the raw input sample in every array, not the signal that
                    // reaches the layer.
                    double s = L.bias[(size_t) o] + L.mixin[(size_t) o] * x;
                    for (int i = 0; i < a.channels; ++i)
                        for (int k = 0; k < K; ++k)
                        {
                            // The last tap is the newest. With K = 3 and d = 2 the taps read t -
                            // 4, t - 2 and t; those before the start are skipped, which equals a
                            // history of zeros.
                            const long back = (long) (K - 1 - k) * d;
                            if ((long) t - back >= 0)
                                s += L.conv[(size_t) ((o * a.channels + i) * K + k)] * layerIn[j][l][(size_t) ((long) t - back)][(size_t) i];
                        }
                    z[(size_t) o] = s;
                }
                std::vector<double> act ((size_t) a.bottleneck);
                // When gated, row o carries the signal and row o + bottleneck its gate, which goes
                // through the sigmoid whatever the layer's activation is.
                for (int o = 0; o < a.bottleneck; ++o)
                    act[(size_t) o] = a.gated ? activate (a.activation, z[(size_t) o]) * activate ("Sigmoid", z[(size_t) (o + a.bottleneck)])
                                              : activate (a.activation, z[(size_t) o]);
                for (int o = 0; o < a.bottleneck; ++o)
                    acc[(size_t) o] += act[(size_t) o];
                // The residual path: the layer's input plus the 1x1 of its activated output.
                // Inside this loop the name hides the lambda that reads weights, which has done
                // its work by now.
                std::vector<double> next = h;
                for (int o = 0; o < a.channels; ++o)
                {
                    next[(size_t) o] += L.b1[(size_t) o];
                    for (int i = 0; i < a.bottleneck; ++i)
                        next[(size_t) o] += L.w1[(size_t) (o * a.bottleneck + i)] * act[(size_t) i];
                }
                h = next;
            }

            // Kept for each sample because a head kernel longer than one also reads earlier sums.
            headSum[j].push_back (acc);
            std::vector<double> head = W.headBias;
            for (int o = 0; o < a.headOut; ++o)
                for (int i = 0; i < a.bottleneck; ++i)
                    for (int k = 0; k < a.headKernel; ++k)
                    {
                        const long back = (long) (a.headKernel - 1 - k) * a.headDilation;
                        if ((long) t - back >= 0)
                            head[(size_t) o] += W.head[(size_t) ((o * a.bottleneck + i) * a.headKernel + k)]
                                                * headSum[j][(size_t) ((long) t - back)][(size_t) i];
                    }
            // Two separate signals go on to the next array: the layer output to its rechannel, the
            // head output into its running sum.
            prevOut = h;
            prevHead = head;
        }
        // Reads one channel, so the last array of a shape should have headOut 1.
        out[t] = headScale * prevHead[0];
    }
    return out;
}

// The third net looks furthest back: 1 + 1 + 28 + 60 samples through its layers and 4 more through
// the head make 94, longer than a block of 64, so its history has to carry over between blocks.
const NetShape kNets[] = {
    { "two Tanh arrays, older format", false,
      { { 1, 3, 3, 2, { 3, 3 }, { 1, 2 }, "Tanh", false }, { 3, 2, 2, 1, { 3 }, { 8 }, "Tanh", false, 1, 1, true } } },
    { "gated Tanh", false, { { 1, 4, 4, 1, { 2, 2, 2 }, { 1, 3, 9 }, "Tanh", true, 1, 1, true } } },
    { "bottleneck, per-layer kernels, wide dilated head, LeakyReLU", true,
      { { 1, 4, 2, 1, { 2, 5, 3 }, { 1, 7, 30 }, "LeakyReLU", false, 3, 2, true } } },
    { "two arrays, gated ReLU into a head of four taps", true,
      { { 1, 3, 2, 3, { 3, 2 }, { 2, 5 }, "ReLU", true, 4, 1, false }, { 3, 5, 3, 1, { 4 }, { 3 }, "Sigmoid", false, 1, 1, true } } },
};

TEST (NamWaveNet, MatchesDirectEvaluationForEveryLayerVariant)
{
    const auto input = randomValues (1500, 0.8f, 7);
    for (const auto& net : kNets)
    {
        SCOPED_TRACE (net.name);
        const auto weights = randomValues (weightCount (net), 0.5f, 11);
        auto model = nam::create_dsp (toCapture (net, weights), nam::DspLoadOptions { false });
        model->Reset (48000.0, 64); // no prewarm: both sides start from silence

        const auto y = namtest::render (*model, input, 64);
        const auto ref = evaluateDirectly (net, weights, input);
        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            worst = std::max (worst, std::abs (y[i] - ref[i]));
            peak = std::max (peak, std::abs (ref[i]));
        }
        // Guards the comparison below, which a pair of nearly silent outputs would pass whatever
        // the model did.
        EXPECT_GT (peak, 1e-3);
        // The limit grows with the signal above a peak of 1, so a peak of 3 allows 3e-5, and stays
        // at 1e-5 below that.
        EXPECT_LT (worst, 1e-5 * std::max (1.0, peak));
    }
}

TEST (NamWaveNet, BlockSizesAndSharedBuffersDoNotChangeTheOutput)
{
    const auto input = randomValues (6000, 0.5f, 3);
    for (const char* file : { "wavenet_a1_standard.nam", "A2.nam" })
    {
        SCOPED_TRACE (file);
        auto model = nam::get_dsp (namtest::modelPath (file), nam::DspLoadOptions { false });
        model->ResetAndPrewarm (48000.0, 64);
        const auto steady = namtest::render (*model, input, 64);

        // Uneven blocks, one longer than the sized maximum, and the output written over the input.
        model->ResetAndPrewarm (48000.0, 64);
        std::vector<float> inPlace = input;
        // One pass covers 379 samples. Fifteen passes and the first five blocks of the next end
        // exactly at 6000. The zero-length block must leave the model's state alone, and the loop
        // still ends because the other entries move pos forward.
        const int pattern[] = { 1, 13, 64, 200, 37, 0, 64 };
        for (size_t pos = 0, i = 0; pos < inPlace.size(); ++i)
        {
            const int n = (int) std::min<size_t> ((size_t) pattern[i % 7], inPlace.size() - pos);
            // Input and output share one pointer, so the model must have taken in a sample before
            // it writes over it.
            float* p = inPlace.data() + pos;
            model->process (&p, &p, n);
            pos += (size_t) n;
        }
        EXPECT_LT (namtest::esrDb (inPlace, steady), -120.0);
    }
}

} // namespace
} // namespace nam_wave_net_test
