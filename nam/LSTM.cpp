/*
 * Builds a stacked LSTM from a flat weight list and runs it one sample at a time. parse_shape()
 * checks the sizes, LSTMConfig carries them to the constructor, and the constructor cuts the list
 * up in the order that Shape::weightCount() counts. Each layer keeps its hidden and cell state
 * between process() calls, so blocks follow on from one another until SetMaxBufferSize() puts the
 * initial states back.
 */
#include "LSTM.h"

#include "JsonRead.h"
#include "Limits.h"

#include <cmath>

namespace nam::lstm
{

using namespace json_read;

namespace
{
const std::string kWhere = "LSTM";

// An LSTM forgets its start-up state within a fraction of a second; half a second of
// silence at the capture's rate settles it.
constexpr double kPrewarmSeconds = 0.5;
// Used only to work out the warm-up length, here 0.5 x 48000 = 24000 samples.
constexpr double kRateWhenUnstated = 48000.0;
}

std::uint64_t Shape::weightCount() const
{
    const std::uint64_t h = (std::uint64_t) hiddenSize;
    std::uint64_t total = 0;
    for (int layer = 0; layer < numLayers; ++layer)
    {
        const std::uint64_t in = layer == 0 ? (std::uint64_t) inputSize : h;
        // With one input and H = 2, the first layer takes 24 + 8 + 4 = 36 values and a second one
        // 32 + 8 + 4 = 44. The head adds 3, so two layers need 83.
        total += 4 * h * (in + h) + 4 * h + 2 * h;
    }
    return total + h + 1;
}

Shape parse_shape (const nlohmann::json& config)
{
    if (! config.is_object())
        fail (kWhere, "\"config\" must be an object");
    Shape s;
    // Both bounds are 1: a file may leave the key out or state 1, nothing else.
    s.inputSize = read_int (config, "input_size", 1, 1, 1, kWhere);
    s.hiddenSize = read_required_int (config, "hidden_size", 1, limits::kMaxLstmHidden, kWhere);
    s.numLayers = read_required_int (config, "num_layers", 1, limits::kMaxLstmLayers, kWhere);
    return s;
}

LSTM::LSTM (const Shape& shape, const std::vector<float>& w, double expectedSampleRate)
    : DSP (1, 1, expectedSampleRate)
{
    // The reads below index w without a bounds check, so this exact match is what keeps pos inside
    // the list. A change to the reading order or sizes needs the same change in weightCount().
    const std::uint64_t expected = shape.weightCount();
    if ((std::uint64_t) w.size() != expected)
        fail (kWhere, "the configuration needs " + std::to_string (expected) + " weights but the file holds "
                          + std::to_string (w.size()));

    size_t pos = 0;
    const int h = shape.hiddenSize;
    for (int li = 0; li < shape.numLayers; ++li)
    {
        const int in = li == 0 ? shape.inputSize : h;
        Layer layer;
        layer.weights.resize (4 * h, in + h);
        // The list holds the matrix row by row, while Eigen stores it by column, so it is filled
        // by element and not copied as a block.
        for (int r = 0; r < 4 * h; ++r)
            for (int c = 0; c < in + h; ++c)
                layer.weights (r, c) = w[pos++];
        layer.bias.resize (4 * h);
        for (int i = 0; i < 4 * h; ++i)
            layer.bias (i) = w[pos++];
        layer.initialHidden.resize (h);
        for (int i = 0; i < h; ++i)
            layer.initialHidden (i) = w[pos++];
        layer.initialCell.resize (h);
        for (int i = 0; i < h; ++i)
            layer.initialCell (i) = w[pos++];
        layer.inputAndHidden = Eigen::VectorXf::Zero (in + h);
        layer.inputAndHidden.tail (h) = layer.initialHidden;
        layer.cell = layer.initialCell;
        layer.gates = Eigen::VectorXf::Zero (4 * h);
        layers.push_back (std::move (layer));
    }
    headWeights.resize (h);
    for (int i = 0; i < h; ++i)
        headWeights (i) = w[pos++];
    headBias = w[pos++];

    const double rate = expectedSampleRate > 0.0 ? expectedSampleRate : kRateWhenUnstated;
    prewarmSamples = (int) std::lround (kPrewarmSeconds * rate);
}

std::unique_ptr<DSP> LSTM::clone() const
{
    // The layers hold their matrices and state by value, so the copy carries on from the same
    // state and shares nothing with this model.
    return std::make_unique<LSTM> (*this);
}

int LSTM::GetPrewarmSamples()
{
    return prewarmSamples;
}

void LSTM::SetMaxBufferSize (int maxBufferSize)
{
    DSP::SetMaxBufferSize (maxBufferSize);
    // A reset starts again from the state the capture was trained to start from.
    for (auto& layer : layers)
    {
        const auto h = layer.initialHidden.size();
        // gates needs no reset, as processSample() overwrites it before reading it.
        layer.inputAndHidden.setZero();
        layer.inputAndHidden.tail (h) = layer.initialHidden;
        layer.cell = layer.initialCell;
    }
}

float LSTM::processSample (float x) noexcept
{
    const Eigen::VectorXf* below = nullptr; // the layer underneath, whose hidden state is this layer's input
    for (auto& layer : layers)
    {
        const auto h = layer.cell.size();
        if (below == nullptr)
            layer.inputAndHidden (0) = x;
        else
            layer.inputAndHidden.head (h) = below->tail (h);

        // gates is not an operand of the product, so noalias() can write straight into it without
        // a temporary, which would allocate on the audio thread.
        layer.gates.noalias() = layer.weights * layer.inputAndHidden;
        layer.gates += layer.bias;

        auto g = layer.gates.array();
        // These four are unevaluated Eigen expressions that read gates when used below, so gates
        // must not change until the hidden state is written. For H = 2 they cover elements 0-1,
        // 2-3, 4-5 and 6-7.
        const auto inputGate = g.segment (0, h).logistic();
        const auto forgetGate = g.segment (h, h).logistic();
        const auto cellCandidate = g.segment (2 * h, h).tanh();
        const auto outputGate = g.segment (3 * h, h).logistic();
        layer.cell.array() = forgetGate * layer.cell.array() + inputGate * cellCandidate;
        // Has to follow the cell update: the new hidden state is taken from the new cell.
        layer.inputAndHidden.tail (h).array() = outputGate * layer.cell.array().tanh();
        below = &layer.inputAndHidden;
    }
    const auto& top = layers.back().inputAndHidden;
    return headWeights.dot (top.tail (headWeights.size())) + headBias;
}

void LSTM::process (float** input, float** output, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
        output[0][i] = processSample (input[0][i]);
}

std::unique_ptr<DSP> LSTMConfig::create (std::vector<float> weights, double sampleRate)
{
    return std::make_unique<LSTM> (shape, weights, sampleRate);
}

} // namespace nam::lstm
