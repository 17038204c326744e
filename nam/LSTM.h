#pragma once

#include "DSP.h"
#include "ModelConfig.h"

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace nam::lstm
{

/** Sizes of a stacked LSTM capture: one input sample, numLayers layers of hiddenSize units,
    and a linear head from the last layer's hidden state to the output sample. */
struct Shape
{
    int inputSize = 1;
    int hiddenSize = 1;
    int numLayers = 1;

    /** Per layer 4H x (in + H) gate weights, 4H biases, then the initial hidden and cell
        states (H each); then H head weights and the head bias. */
    std::uint64_t weightCount() const;
};

/** Reads and checks the "config" object of an LSTM capture. */
Shape parse_shape (const nlohmann::json& config);

/** A stacked LSTM run sample by sample. Gates in the order input, forget, cell, output. */
class LSTM : public DSP
{
public:
    LSTM (const Shape& shape, const std::vector<float>& weights, double expectedSampleRate);

    void process (float** input, float** output, int numFrames) override;
    std::unique_ptr<DSP> clone() const override;
    int GetPrewarmSamples() override;
    void SetMaxBufferSize (int maxBufferSize) override;

private:
    struct Layer
    {
        Eigen::MatrixXf weights;  // 4H x (in + H), applied to [input; hidden]
        Eigen::VectorXf bias;     // 4H
        Eigen::VectorXf initialHidden, initialCell;
        Eigen::VectorXf inputAndHidden;  // the state: [input; hidden]
        Eigen::VectorXf cell;
        Eigen::VectorXf gates;    // scratch, 4H
    };

    float processSample (float x) noexcept;

    std::vector<Layer> layers;
    Eigen::VectorXf headWeights;
    float headBias = 0.0f;
    int prewarmSamples = 0;
};

/** Configuration of an LSTM: the shape, ready for create(). */
class LSTMConfig : public ModelConfig
{
public:
    explicit LSTMConfig (const Shape& s) : shape (s) {}
    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;

private:
    Shape shape;
};

} // namespace nam::lstm
