#include "XlFastModel.h"

#include "ShapeRead.h"
#include "XlFastKernel.h"
#include "XlPackedKernel.h"
#include "XlPackedKernel256.h"
#include "nam/JsonRead.h"
#include "nam/Limits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nam::wavenet::xl_fast
{

using json = nlohmann::json;
using namespace shape_read;

namespace
{

/** Keys a layer array of the XL shape may carry; any other is an optional feature the fixed
    kernels do not implement. */
bool is_plain_layer_array_key (const std::string& key)
{
    static const char* const kKeys[] = { "input_size", "condition_size", "head_size", "channels", "kernel_size",
                                         "dilations", "activation", "gated", "head_bias" };
    for (const char* k : kKeys)
        if (key == k)
            return true;
    return false;
}

bool is_tanh (const json& activation)
{
    if (activation.is_string())
        return activation.get_ref<const std::string&>() == "Tanh";
    if (! activation.is_object() || activation.size() != 1 || ! activation.contains ("type"))
        return false;
    const json& type = activation.at ("type");
    return type.is_string() && type.get_ref<const std::string&>() == "Tanh";
}

bool is_xl_layer_array (const json& la)
{
    if (! la.is_object())
        return false;
    for (auto it = la.begin(); it != la.end(); ++it)
        if (! is_plain_layer_array_key (it.key()))
            return false;
    return whole_or (la, "kernel_size", 0) == 3
        && whole_or (la, "condition_size", 0) == 1
        && la.contains ("gated") && bool_or (la, "gated", false).has_value()
        && bool_or (la, "head_bias", false).has_value()
        && la.contains ("activation") && is_tanh (la.at ("activation"))
        && la.contains ("dilations") && la.at ("dilations").is_array();
}

std::uint64_t weights_needed (int c0, int c1, int layers0, int layers1, bool headBias0, bool headBias1, bool gated)
{
    const std::uint64_t a = (std::uint64_t) c0, b = (std::uint64_t) c1;
    const std::uint64_t l0 = (std::uint64_t) layers0, l1 = (std::uint64_t) layers1;
    // Per layer: the dilated convolution (3 taps), its bias and the condition's mix-in, each
    // with twice the rows when gated, then the 1x1 mix and its bias.
    const std::uint64_t g = gated ? 2 : 1;
    return a + l0 * (3 * g * a * a + 2 * g * a + a * a + a) + a * b + (headBias0 ? b : 0)
         + a * b + l1 * (3 * g * b * b + 2 * g * b + b * b + b) + b + (headBias1 ? 1 : 0)
         + 1;
}

/** Channel widths (array 0, array 1) with kernels of their own, whatever their layer counts:
    the nano, feather, lite, standard and 24/12 captures. */
bool is_kernel_width (int c0, int c1)
{
    return (c0 == 4 && c1 == 2) || (c0 == 8 && c1 == 4) || (c0 == 12 && c1 == 6) || (c0 == 16 && c1 == 8)
        || (c0 == 24 && c1 == 12);
}

/** The fixed-size shapes whose layer count is part of the kernel too. */
bool is_fixed_shape (int c0, int c1, int layers0, int layers1)
{
    return layers0 == layers1
        && ((c0 == 24 && c1 == 12 && layers0 == 22) || (c0 == 16 && c1 == 8 && layers0 == 22)
            || (c0 == 16 && c1 == 8 && layers0 == 10));
}

class XlFastConfig : public ModelConfig
{
public:
    int channels = 0;
    int head_size = 0;
    int num_layers = 0;  // each array's count for a fixed shape; 0 when the arrays give their own
    std::vector<int> dilations_0;
    std::vector<int> dilations_1;
    bool head_bias_0 = false;
    bool head_bias_1 = false;
    bool gated = false;  // both arrays

    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;
};

template <class KernelModel>
class XlFastModel final : public DSP
{
public:
    explicit XlFastModel (double expectedSampleRate) : DSP (1, 1, expectedSampleRate) {}
    ~XlFastModel() override = default;

    void process (float** input, float** output, int num_frames) override
    {
        if (num_frames <= 0)
            return;
        // Never sized: size on the spot. A block longer than the sized maximum runs in pieces
        // (inside the kernel model) with its history intact, so the audio thread never
        // reallocates and the sound never restarts from silence.
        if (mMaxBufferSize <= 0)
            SetMaxBufferSize (num_frames);
        model.process (input[0], output[0], num_frames);
    }

    std::unique_ptr<DSP> clone() const override
    {
        return std::make_unique<XlFastModel> (*this);
    }

    void prewarm() override
    {
        // The network has no feedback: a silence longer than its receptive field leaves each
        // layer's history at one steady frame, whatever came before and at any block size (the
        // frames do not depend on where a block cuts). The first prewarm computes it; later
        // ones (every device preparation) fill it in.
        if (! silence.empty() && mMaxBufferSize > 0)
        {
            model.fill_silence (silence);
            return;
        }
        DSP::prewarm();
        silence = model.silence_frames();
    }

    int GetPrewarmSamples() override { return prewarm_samples; }

    // Every frame is a function of the last receptive field of input alone, computed alike in
    // every lane and wherever it sits in the rings.
    int GetMemorySamples() const override { return prewarm_samples; }

    void SetMaxBufferSize (int maxBufferSize) override
    {
        DSP::SetMaxBufferSize (maxBufferSize);
        model.prepare (mMaxBufferSize);
    }

    KernelModel model;
    int prewarm_samples = 0;
    std::vector<float> silence;  // each layer's steady frame, from the first prewarm
};

template <int C0, int C1, class KernelModel = kernel::Model<C0, C1>>
std::unique_ptr<DSP> build (const XlFastConfig& config, std::vector<float> weights, double sampleRate)
{
    const int layers0 = (int) config.dilations_0.size(), layers1 = (int) config.dilations_1.size();
    const std::uint64_t needed = weights_needed (C0, C1, layers0, layers1, config.head_bias_0, config.head_bias_1, config.gated);
    if ((std::uint64_t) weights.size() != needed)
        throw std::runtime_error ("WaveNet: the configuration needs " + std::to_string (needed) + " weights but the file holds "
                                  + std::to_string (weights.size()));

    std::vector<float> list = std::move (weights);
    auto dsp = std::make_unique<XlFastModel<KernelModel>> (sampleRate);
    const float* cursor = list.data();
    dsp->model.array_0.load (cursor, config.dilations_0.data(), config.head_bias_0, layers0);
    dsp->model.array_1.load (cursor, config.dilations_1.data(), config.head_bias_1, layers1);
    dsp->model.head_scale = *cursor++;

    // Two more than the receptive field, 1 + 2 x (sum of the dilations) for kernel size 3.
    std::int64_t dilationSum = 0;
    for (int d : config.dilations_0)
        dilationSum += d;
    for (int d : config.dilations_1)
        dilationSum += d;
    dsp->prewarm_samples = (int) (2 * dilationSum + 3);

    // Left unsized, as the generic models are: the slot sizes every model for the host's block
    // right after building it, and history rings sized here for 4096-frame blocks (megabytes for
    // the long dilations) would only be zeroed to be thrown away. A model used unsized sizes
    // itself on its first block.
    std::vector<float>().swap (list);
    return dsp;
}

std::unique_ptr<DSP> XlFastConfig::create (std::vector<float> weights, double sampleRate)
{
    if (channels == 24 && head_size == 12 && num_layers == 22)
        return build<24, 12> (*this, std::move (weights), sampleRate);
    if (channels == 16 && head_size == 8 && num_layers == 22)
        return build<16, 8> (*this, std::move (weights), sampleRate);
    if (channels == 16 && head_size == 8 && num_layers == 10)
        return build<16, 8> (*this, std::move (weights), sampleRate);
    if (gated)
    {
        // Gated arrays run on the 256-bit or scalar kernels.
        if (channels == 4 && head_size == 2)
            return build<4, 2, kernel::Model<4, 2, true>> (*this, std::move (weights), sampleRate);
        if (channels == 8 && head_size == 4)
            return build<8, 4, kernel::Model<8, 4, true>> (*this, std::move (weights), sampleRate);
        if (channels == 12 && head_size == 6)
            return build<12, 6, kernel::Model<12, 6, true>> (*this, std::move (weights), sampleRate);
        if (channels == 16 && head_size == 8)
            return build<16, 8, kernel::Model<16, 8, true>> (*this, std::move (weights), sampleRate);
        if (channels == 24 && head_size == 12)
            return build<24, 12, kernel::Model<24, 12, true>> (*this, std::move (weights), sampleRate);
    }
    else if (num_layers == 0)
    {
        // The narrowest widths carry several frames per vector on either vector width.
        if constexpr (kHas512BitKernels)
        {
            if (avx512_kernels_enabled() && channels == 4 && head_size == 2)
                return build<4, 2, packed::Model<4, 2>> (*this, std::move (weights), sampleRate);
            if (avx512_kernels_enabled() && channels == 8 && head_size == 4)
                return build<8, 4, packed::Model<8, 4>> (*this, std::move (weights), sampleRate);
        }
        if (simd_kernels_enabled())
        {
            if (channels == 4 && head_size == 2)
                return build<4, 2, packed::Model<4, 2, packed::PackedArray256>> (*this, std::move (weights), sampleRate);
            if (channels == 8 && head_size == 4)
                return build<8, 4, packed::Model<8, 4, packed::PackedArray256>> (*this, std::move (weights), sampleRate);
        }
        if (channels == 4 && head_size == 2)
            return build<4, 2> (*this, std::move (weights), sampleRate);
        if (channels == 8 && head_size == 4)
            return build<8, 4> (*this, std::move (weights), sampleRate);
        if (channels == 12 && head_size == 6)
            return build<12, 6> (*this, std::move (weights), sampleRate);
        if (channels == 16 && head_size == 8)
            return build<16, 8> (*this, std::move (weights), sampleRate);
        if (channels == 24 && head_size == 12)
            return build<24, 12> (*this, std::move (weights), sampleRate);
    }
    throw std::runtime_error ("xl_fast: unsupported shape");
}

/** Reads one array's dilations, each a whole number within the kit's limit (checked and worded
    as the generic reader does), and adds the history floats its rings will need (two
    dilations per layer, at the array's lane width). */
std::vector<int> read_dilations (const json& list, int arrayIndex, int laneWidth, std::uint64_t& historyValues)
{
    const std::string where = "WaveNet layer array " + std::to_string (arrayIndex + 1);
    std::vector<int> out;
    out.reserve (list.size());
    for (const json& d : list)
    {
        const int value = json_read::to_int (d, 1, limits::kMaxDilation, where, "each dilation");
        historyValues += 2 * (std::uint64_t) value * (std::uint64_t) laneWidth;
        out.push_back (value);
    }
    return out;
}

} // namespace

namespace
{

struct TwoArrays
{
    int c0 = 0, c1 = 0, layers0 = 0, layers1 = 0;
    bool gated = false;
};

/** Every check of the shape tests but the sizes: two plain Tanh arrays, the second fed by the
    first, conditioned on the input, one output. */
std::optional<TwoArrays> two_plain_arrays (const json& config)
{
    if (! config.is_object())
        return std::nullopt;
    for (auto it = config.begin(); it != config.end(); ++it)
    {
        const std::string& key = it.key();
        if (key != "layers" && key != "head_scale" && key != "head")
            return std::nullopt;
    }
    if (config.contains ("head") && ! config.at ("head").is_null())
        return std::nullopt;

    if (! config.contains ("layers") || ! config.at ("layers").is_array() || config.at ("layers").size() != 2)
        return std::nullopt;
    const json& a0 = config.at ("layers").at (0);
    const json& a1 = config.at ("layers").at (1);
    if (! is_xl_layer_array (a0) || ! is_xl_layer_array (a1))
        return std::nullopt;

    const auto channels0 = whole_or (a0, "channels", 0);
    const auto channels1 = whole_or (a1, "channels", 0);
    if (! channels0 || ! channels1)
        return std::nullopt;
    TwoArrays shape;
    shape.c0 = *channels0;
    shape.c1 = *channels1;
    // Gated or not, both arrays alike.
    shape.gated = *bool_or (a0, "gated", false);
    if (*bool_or (a1, "gated", false) != shape.gated)
        return std::nullopt;
    if (whole_or (a0, "input_size", 0) != 1 || whole_or (a1, "input_size", 0) != shape.c0)
        return std::nullopt;
    if (whole_or (a0, "head_size", 0) != shape.c1 || whole_or (a1, "head_size", 0) != 1)
        return std::nullopt;

    const json& d0 = a0.at ("dilations");
    const json& d1 = a1.at ("dilations");
    if (! d0.is_array() || ! d1.is_array())
        return std::nullopt;
    shape.layers0 = (int) std::min<size_t> (d0.size(), (size_t) limits::kMaxLayers + 1);
    shape.layers1 = (int) std::min<size_t> (d1.size(), (size_t) limits::kMaxLayers + 1);
    return shape;
}

} // namespace

bool is_xl_shape (const json& config, int* channels, int* head_size, int* layers)
{
    const auto shape = two_plain_arrays (config);
    if (! shape || shape->gated || ! is_fixed_shape (shape->c0, shape->c1, shape->layers0, shape->layers1))
        return false;

    if (channels != nullptr)
        *channels = shape->c0;
    if (head_size != nullptr)
        *head_size = shape->c1;
    if (layers != nullptr)
        *layers = shape->layers0;
    return true;
}

bool is_a1_shape (const json& config, int* channels, int* head_size, bool* gated)
{
    const auto shape = two_plain_arrays (config);
    if (! shape || ! is_kernel_width (shape->c0, shape->c1))
        return false;
    for (int count : { shape->layers0, shape->layers1 })
        if (count < 1 || count > limits::kMaxLayers)
            return false;

    if (channels != nullptr)
        *channels = shape->c0;
    if (head_size != nullptr)
        *head_size = shape->c1;
    if (gated != nullptr)
        *gated = shape->gated;
    return true;
}

std::unique_ptr<ModelConfig> create_xl_fast_config (const json& config, double)
{
    auto xl = std::make_unique<XlFastConfig>();
    // A fixed shape keeps its fixed-count kernel; any other layer counts of the same widths run
    // on the kernel that takes its counts at load (num_layers stays 0).
    if (! is_xl_shape (config, &xl->channels, &xl->head_size, &xl->num_layers)
        && ! is_a1_shape (config, &xl->channels, &xl->head_size, &xl->gated))
        throw std::runtime_error ("xl_fast: not an XL shape");

    const json& a0 = config.at ("layers").at (0);
    const json& a1 = config.at ("layers").at (1);
    // Dilations are not part of the shape, but they size the history rings: bound them as the
    // generic model does, so a damaged file cannot ask for gigabytes.
    std::uint64_t historyValues = 0;
    xl->dilations_0 = read_dilations (a0.at ("dilations"), 0, kernel::lanes (xl->channels), historyValues);
    xl->dilations_1 = read_dilations (a1.at ("dilations"), 1, kernel::lanes (xl->head_size), historyValues);
    if (historyValues > limits::kMaxHistoryValues)
        throw std::runtime_error ("WaveNet: the receptive field is too large (dilations too long for the channel counts)");

    xl->head_bias_0 = bool_or (a0, "head_bias", false).value_or (false);
    xl->head_bias_1 = bool_or (a1, "head_bias", false).value_or (false);
    return xl;
}

} // namespace nam::wavenet::xl_fast
