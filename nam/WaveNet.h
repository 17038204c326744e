#pragma once

#include "Activations.h"
#include "DSP.h"
#include "ModelConfig.h"

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace nam::wavenet
{

using Matrix = Eigen::MatrixXf;
using Vector = Eigen::VectorXf;

/** Sizes of one layer as the configuration states them. */
struct LayerShape
{
    int kernelSize = 1;
    int dilation = 1;
    activations::Activation activation;
    bool gated = false;
    activations::Activation gate { activations::Activation::Type::Sigmoid };
};

/** Sizes of one layer array. Its head sums the layers' activations (bottleneck wide) and turns
    them into headOut channels through a causal convolution of headKernel taps (1 in older files). */
struct LayerArrayShape
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 1;
    int bottleneck = 1;
    int headOut = 1;
    int headKernel = 1;
    int headDilation = 1;
    bool headBias = false;
    std::vector<LayerShape> layers;

    /** Rows of each layer's dilated convolution: twice the bottleneck when the layer is gated. */
    int convRows (const LayerShape& layer) const noexcept { return layer.gated ? 2 * bottleneck : bottleneck; }
};

/** A whole WaveNet's sizes; the array chain and every size are checked by parse_shape(). */
struct Shape
{
    std::vector<LayerArrayShape> arrays;

    /** The number of values the weight list must hold, head scale included. */
    std::uint64_t weightCount() const;
};

/** Reads and checks the "config" object of a WaveNet capture. Throws std::runtime_error
    naming the offending key for anything out of range or not supported. */
Shape parse_shape (const nlohmann::json& config);

/** Weights of one layer, stored for block products: channels run down the rows, time along the columns. */
struct LayerWeights
{
    Matrix conv;         // convRows x (kernelSize * channels); column block k is tap k, tap 0 the oldest
    Vector convBias;     // convRows
    Matrix mixin;        // convRows x conditionSize
    Matrix conv1x1;      // channels x bottleneck
    Vector conv1x1Bias;  // channels
};

struct LayerArrayWeights
{
    Matrix rechannel;    // channels x inputSize
    std::vector<LayerWeights> layers;
    Matrix head;         // headOut x (headKernel * bottleneck); column block k is tap k
    Vector headBias;     // headOut, zero when the array has no head bias
};

struct Weights
{
    std::vector<LayerArrayWeights> arrays;
    float headScale = 1.0f;
};

/** Fills the weights from the capture's list, in the file's order. Throws when the list's
    length differs from shape.weightCount(); nothing large is allocated before that check. */
Weights load_weights (const Shape& shape, const std::vector<float>& list);

/** The generic WaveNet: any chain of layer arrays, gated or not, with bottleneck, per-layer
    kernel sizes and activations, and a head convolution per array. Each block is evaluated
    layer by layer as dense matrix products over the block's columns. */
class WaveNet : public DSP
{
public:
    WaveNet (Shape shape, Weights weights, double expectedSampleRate);
    ~WaveNet() override;

    void process (float** input, float** output, int numFrames) override;
    std::unique_ptr<DSP> clone() const override;
    int GetPrewarmSamples() override;
    void SetMaxBufferSize (int maxBufferSize) override;

    const Shape& getShape() const noexcept { return shape; }
    const Weights& getWeights() const noexcept { return weights; }

private:
    /** A layer's input frames, oldest first, in one contiguous stretch so that every tap of a
        block is a plain column range. When the stretch is used up, the last span frames move
        to the front (every few blocks, a copy the size of the receptive span). */
    struct History
    {
        Matrix frames;
        Eigen::Index span = 0;
        Eigen::Index pos = 0;

        void size (int rows, int spanFrames, int maxBlock);
        void makeRoom (int n);
    };

    /** The gathered inputs of a layer's convolution, one column per frame: row 0 holds ones
        (for the bias), row 1 the block's input (the condition), rows 2 to 7 zeros, and from
        row 8 the taps, oldest first, so every tap starts on a vector boundary. One product with
        [bias | mixin | zeros | conv] then gives the convolution with its mixin and bias. */
    static constexpr int kOnesRow = 0, kConditionRow = 1, kFirstTapRow = 8;

    struct LayerState
    {
        Matrix convMixinBias;  // convRows x (kFirstTapRow + kernelSize * channels)
        History history;
    };

    struct ArrayState
    {
        std::vector<LayerState> layers;
        Matrix out;       // channels x maxBlock: the last layer's residual output
        Matrix headAcc;   // bottleneck x maxBlock, when the head has one tap
        History headHistory;
        Matrix headTaps;  // (headKernel * bottleneck) x maxBlock, when the head has more taps
    };

    void processChunk (const float* in, float* out, int n);
    void runLayer (int arrayIndex, int layerIndex, Eigen::Ref<Matrix> headAcc, int n);
    Eigen::Ref<Matrix> headAccumulator (int arrayIndex, int n);

    Shape shape;
    Weights weights;
    std::vector<ArrayState> state;
    Matrix taps;     // shared by all layers, see kFirstTapRow
    Matrix convOut;  // largest convRows x maxBlock: a layer's convolution, then its activation
    Matrix headOut;  // 1 x maxBlock: the last head's output before the head scale
    int prewarmSamples = 0;
};

/** Configuration of a generic WaveNet: the shape, ready for create(). */
class WaveNetConfig : public ModelConfig
{
public:
    explicit WaveNetConfig (Shape s) : shape (std::move (s)) {}
    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;

private:
    Shape shape;
};

} // namespace nam::wavenet
