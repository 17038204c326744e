/*
 * Checks the LSTM model against a second, plain implementation of the same equations. The test
 * builds a capture from random weights, plays one input through the model in blocks of 64, and
 * compares it sample by sample with evaluateDirectly, which runs in double precision. Both sides
 * read the same flat weight list, so a disagreement about its order shows up as a large error.
 */
#include "support/NamTestSupport.h"

#include "nam/GetDsp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace nam_lstm_test
{
namespace
{

using json = nlohmann::json;
using namtest::randomValues;

// A stacked LSTM evaluated directly in double precision from the flat weight list: per layer the
// gate matrix (rows input, forget, cell, output; columns [input, hidden]), the gate biases, the
// initial hidden and cell states; then the head weights and bias.
std::vector<double> evaluateDirectly (int hidden, int layers, const std::vector<float>& w, const std::vector<float>& input)
{
    struct L { std::vector<double> W, b, h, c; int in; };
    std::vector<L> ls;
    size_t p = 0;
    for (int l = 0; l < layers; ++l)
    {
        L x;
        // The first layer sees the single input sample, a deeper one the hidden state of the layer
        // below. With hidden = 5 the gate matrices hold 4 * 5 * 6 = 120 and 4 * 5 * 10 = 200
        // weights.
        x.in = l == 0 ? 1 : hidden;
        for (int i = 0; i < 4 * hidden * (x.in + hidden); ++i) x.W.push_back (w[p++]);
        for (int i = 0; i < 4 * hidden; ++i) x.b.push_back (w[p++]);
        for (int i = 0; i < hidden; ++i) x.h.push_back (w[p++]);
        for (int i = 0; i < hidden; ++i) x.c.push_back (w[p++]);
        ls.push_back (x);
    }
    std::vector<double> head (w.begin() + (long) p, w.begin() + (long) p + hidden);
    const double headBias = w[p + (size_t) hidden];

    auto sigmoid = [] (double v) { return 1.0 / (1.0 + std::exp (-v)); };
    std::vector<double> out;
    for (float sample : input)
    {
        std::vector<double> x { sample };
        for (auto& l : ls)
        {
            // A copy of the input followed by the old hidden state. The gates are all computed
            // from it before any state below is overwritten.
            std::vector<double> xh = x;
            xh.insert (xh.end(), l.h.begin(), l.h.end());
            std::vector<double> g ((size_t) (4 * hidden));
            for (int r = 0; r < 4 * hidden; ++r)
            {
                g[(size_t) r] = l.b[(size_t) r];
                for (size_t c = 0; c < xh.size(); ++c)
                    g[(size_t) r] += l.W[(size_t) r * xh.size() + c] * xh[c];
            }
            for (int u = 0; u < hidden; ++u)
            {
                const size_t i = (size_t) u, H = (size_t) hidden;
                // The rows of g come in four groups of H, so with H = 5 unit 2 reads g[2], g[7],
                // g[12] and g[17]. The cell must be updated first, because the hidden state is
                // taken from its new value.
                l.c[i] = sigmoid (g[H + i]) * l.c[i] + sigmoid (g[i]) * std::tanh (g[2 * H + i]);
                l.h[i] = sigmoid (g[3 * H + i]) * std::tanh (l.c[i]);
            }
            // The next layer takes this step's hidden state; after the last layer, x is what the
            // head weighs.
            x = l.h;
        }
        double y = headBias;
        for (int u = 0; u < hidden; ++u)
            y += head[(size_t) u] * x[(size_t) u];
        out.push_back (y);
    }
    return out;
}

TEST (NamLstm, StackedLayersMatchDirectEvaluationFromTheTrainedStartState)
{
    const int hidden = 5, layers = 2;
    // For hidden = 5 this is 120 + 30 + 200 + 30 + 5 + 1 = 386. Each 6 * hidden stands for four
    // groups of gate biases plus the initial hidden and cell states.
    const size_t count = (size_t) (4 * hidden * (1 + hidden) + 6 * hidden + 4 * hidden * (2 * hidden) + 6 * hidden + hidden + 1);
    const auto weights = randomValues (count, 0.7f, 5);
    const json capture = { { "architecture", "LSTM" }, { "sample_rate", 44100 },
                           { "config", { { "input_size", 1 }, { "hidden_size", hidden }, { "num_layers", layers } } },
                           { "weights", weights } };
    auto model = nam::create_dsp (capture, nam::DspLoadOptions { false });
    EXPECT_DOUBLE_EQ (model->GetExpectedSampleRate(), 44100.0);

    const auto input = randomValues (3000, 0.9f, 9);
    const auto ref = evaluateDirectly (hidden, layers, weights, input);
    for (int round = 0; round < 2; ++round)
    {
        // A reset returns to the trained start state, so a second run repeats the first.
        SCOPED_TRACE (round);
        model->Reset (44100.0, 64);
        const auto y = namtest::render (*model, input, 64);
        double worst = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            worst = std::max (worst, std::abs (y[i] - ref[i]));
        EXPECT_LT (worst, 1e-5);
    }
}

} // namespace
} // namespace nam_lstm_test
