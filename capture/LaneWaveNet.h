#pragma once

#include "AlignedFloats.h"
#include "SimdSupport.h"
#include "nam/DSP.h"
#include "nam/ModelConfig.h"
#include "nam/WaveNet.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nam::wavenet::lane_fast
{

/** How a layer turns its convolution into its activation. */
enum class ActKind : std::uint8_t
{
    none,  // only as the gate of an ungated layer
    tanh,
    relu,
    leaky_relu,
    sigmoid
};

struct LaneKernels;

/** A WaveNet of any shape the kit's generic WaveNet plays (any chain of layer arrays, any channel
    count, bottleneck, kernel size and dilation per layer, gated or not, any head size and head
    kernel, and the kit's four activations), on vector kernels whose sizes are taken at load.

    Frames run along the vector lanes: every row of a layer's history holds one channel of
    consecutive frames, and each weight is broadcast against a register block of output rows
    times frame vectors. No channel count is padded, so an array of 18 or 21 channels costs what
    its multiply-adds cost. A frame's arithmetic never depends on which lane it lands in, so the
    output does not depend on how the stream is cut into blocks, nor on the vector width.

    The kernels (512-bit vectors, 256-bit vectors with fused multiply-add, or for the generic
    tier the 128-bit vectors of every x86-64 processor, multiplies and adds rounded apart) are
    chosen when the model is built, from the tier the fast paths run at. */
class LaneWaveNet final : public DSP
{
public:
    /** Built from a checked shape and the capture's weight list; throws the generic model's
        error when the list's length differs from what the shape needs. */
    LaneWaveNet (const Shape& shape, const std::vector<float>& weights, double expectedSampleRate);
    ~LaneWaveNet() override;

    LaneWaveNet (const LaneWaveNet&);
    LaneWaveNet& operator= (const LaneWaveNet&) = delete;

    void process (float** input, float** output, int numFrames) override;
    void prewarm() override;
    std::unique_ptr<DSP> clone() const override;
    int GetPrewarmSamples() override;
    /** The receptive field: there is no feedback, and every frame is computed from the histories
        alone, alike wherever blocks are cut, so past it nothing earlier is left in the state. */
    int GetMemorySamples() const override { return prewarmSamples; }
    void SetMaxBufferSize (int maxBufferSize) override;

    /** The instruction tier the model runs at, fixed when it was built. */
    SimdTier tier() const noexcept { return runTier; }

private:
    /** One convolution: `rows` outputs from `inputs` input rows over `taps` taps, each tap
        `dilation` frames behind the next, the newest at the current frame. */
    struct Conv
    {
        int rows = 0, inputs = 0, taps = 1, dilation = 1;
        size_t weights = 0;             // packed, in row blocks of the kernels' height
        std::ptrdiff_t bias = -1;       // rows values, -1 for none
        std::ptrdiff_t mixin = -1;      // rows weights of the condition, -1 for none
    };

    /** Frames of several rows, each row one channel's frames oldest first, `capacity` floats
        apart. `pos` is the current block's first frame; the `reach` frames before it are the
        history taps still read. When a block no longer fits, the reach moves back to the front. */
    struct FrameRun
    {
        size_t offset = 0;
        int rows = 0, reach = 0, capacity = 0, pos = 0;
    };

    struct Layer
    {
        Conv conv, mix;  // the dilated convolution, and the 1x1 back to the residual channels
        ActKind act = ActKind::tanh, gate = ActKind::none;
        float slope = 0.01f, gateSlope = 0.01f;
        FrameRun input;
    };

    struct Array
    {
        int channels = 0, bottleneck = 0;
        Conv rechannel, head;
        std::vector<Layer> layers;
        FrameRun headSum;  // bottleneck rows; a history of its own when the head has several taps
        size_t out = 0;    // the last layer's output (channels rows of a block), for the next array
    };

    void readWeights (const Shape& shape, const std::vector<float>& weights);
    void processBlock (const float* in, float* out, int n) noexcept;
    void makeRoom (FrameRun& run, int frames) noexcept;
    float* framesOf (FrameRun& run) noexcept { return state.data() + run.offset + run.pos; }

    const LaneKernels* kernels = nullptr;
    SimdTier runTier = SimdTier::generic;
    std::vector<Array> arrays;
    AlignedFloats params;  // every weight and bias, packed for the kernels
    float headScale = 1.0f;
    int prewarmSamples = 1;
    int maxConvRows = 1;

    // Sized by SetMaxBufferSize: every history and block buffer in one block of floats.
    AlignedFloats state;
    int blockStride = 0;  // floats per row of a block buffer
    size_t conditionAt = 0, convAt = 0, outputAt = 0;

    std::vector<float> silence;  // each history's steady frame, from the first computed prewarm
};

/** The configuration of the lane model for any WaveNet configuration the generic model accepts;
    throws the generic reader's errors for one it refuses. The sample rate is not kept. */
std::unique_ptr<ModelConfig> create_lane_config (const nlohmann::json& config, double sampleRate);

} // namespace nam::wavenet::lane_fast
