/*
 * Reads a WaveNet description and its flat weight list, then runs the network on mono audio block
 * by block. parse_shape checks the description and load_weights fills matrices in the order that
 * weightCount counts. Each block passes through the layer arrays in turn: a layer reads its past
 * input from its own history, adds its activation to the array's head sum and writes its residual
 * output straight into the next layer's history. Two signals link the arrays, the last layer's
 * output and the head result, which starts the next head sum. All layers share the scratch
 * matrices taps and convOut, so they must run one after another.
 */
#include "WaveNet.h"

#include "JsonRead.h"
#include "Limits.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nam::wavenet
{

using json = nlohmann::json;
using namespace json_read;

namespace
{

const std::string kWhere = "WaveNet";

std::string arrayWhere (size_t index)
{
    // Messages count arrays from 1, while the code counts from 0.
    return "WaveNet layer array " + std::to_string (index + 1);
}

/** A per-layer setting given either once for all layers or as a list with one entry per layer. */
const json& perLayer (const json& value, size_t layer, size_t layerCount, const std::string& where, const char* key)
{
    // Anything but a list, null included, is handed back unchanged for each layer.
    if (! value.is_array())
        return value;
    if (value.size() != layerCount)
        fail (where, "\"" + std::string (key) + "\" must hold one entry per layer");
    return value.at (layer);
}

/** Options of the newer layer-array format that this model does not implement: a file that
    switches one on is refused rather than played wrong. */
void rejectUnsupportedOptions (const json& la, const std::string& where)
{
    // A missing "active" counts as off here but as on for layer1x1 below, so a plain "layer1x1"
    // object passes.
    if (has (la, "head1x1") && la.at ("head1x1").is_object() && read_bool (la.at ("head1x1"), "active", false, where))
        fail (where, "a per-layer head 1x1 convolution is not supported");

    if (has (la, "layer1x1"))
    {
        // runLayer mixes every residual through a full 1x1 matrix, so a layer that switches it off
        // or splits it into groups cannot be played.
        const json& l1 = la.at ("layer1x1");
        if (! l1.is_object() || ! read_bool (l1, "active", true, where))
            fail (where, "layers without their 1x1 output convolution are not supported");
        if (read_int (l1, "groups", 1, 1, limits::kMaxChannels, where) != 1)
            fail (where, "grouped 1x1 convolutions are not supported");
    }

    if (read_int (la, "groups_input", 1, 1, limits::kMaxChannels, where) != 1
        || read_int (la, "groups_input_mixin", 1, 1, limits::kMaxChannels, where) != 1)
        fail (where, "grouped convolutions are not supported");

    for (const char* key : { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                             "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" })
    {
        if (! has (la, key))
            continue;
        const json& film = la.at (key);
        // Only false, or an object that is not active, counts as off. Any other kind of value,
        // such as a number, is treated as switched on and refused.
        const bool inactive = (film.is_boolean() && ! film.get<bool>())
                              || (film.is_object() && ! read_bool (film, "active", false, where));
        if (! inactive)
            fail (where, "FiLM stages (\"" + std::string (key) + "\") are not supported");
    }
}

LayerArrayShape parseLayerArray (const json& la, size_t index)
{
    const std::string where = arrayWhere (index);
    if (! la.is_object())
        fail (where, "must be an object");

    rejectUnsupportedOptions (la, where);

    LayerArrayShape a;
    a.inputSize = read_required_int (la, "input_size", 1, limits::kMaxChannels, where);
    a.conditionSize = read_int (la, "condition_size", 1, 1, limits::kMaxChannels, where);
    // The constructor uses just one mixin column and processChunk fills just one condition row, so
    // a wider condition has no place to go.
    if (a.conditionSize != 1)
        fail (where, "only the input signal itself can be the condition (\"condition_size\" 1)");
    a.channels = read_required_int (la, "channels", 1, limits::kMaxChannels, where);
    // Without an entry of its own, the bottleneck is as wide as the channels.
    a.bottleneck = read_int (la, "bottleneck", a.channels, 1, limits::kMaxChannels, where);

    if (has (la, "head"))
    {
        const json& head = la.at ("head");
        if (! head.is_object())
            fail (where, "\"head\" must be an object");
        a.headOut = read_required_int (head, "out_channels", 1, limits::kMaxChannels, where + " head");
        a.headKernel = read_int (head, "kernel_size", 1, 1, limits::kMaxKernelSize, where + " head");
        a.headDilation = read_int (head, "head_dilation", 1, 1, limits::kMaxDilation, where + " head");
        a.headBias = read_bool (head, "bias", false, where + " head");
    }
    else
    {
        // Without a "head" object only the size and the bias are read; the head's kernel and
        // dilation keep the defaults of LayerArrayShape.
        a.headOut = read_required_int (la, "head_size", 1, limits::kMaxChannels, where);
        a.headBias = read_bool (la, "head_bias", false, where);
    }

    if (! has (la, "dilations") || ! la.at ("dilations").is_array())
        fail (where, "\"dilations\" must be a list");
    const json& dilations = la.at ("dilations");
    if (dilations.empty() || dilations.size() > (size_t) limits::kMaxLayers)
        fail (where, "\"dilations\" must list 1 to " + std::to_string (limits::kMaxLayers) + " layers");
    // The dilation list alone sets the number of layers, and the other per-layer lists are
    // measured against it.
    const size_t layerCount = dilations.size();

    // Stays null when one "kernel_size" serves all layers. If both keys are present,
    // "kernel_sizes" wins.
    const json* kernels = nullptr;
    if (has (la, "kernel_sizes"))
    {
        kernels = &la.at ("kernel_sizes");
        if (! kernels->is_array() || kernels->size() != layerCount)
            fail (where, "\"kernel_sizes\" must hold one entry per layer");
    }
    else if (! has (la, "kernel_size"))
    {
        fail (where, "\"kernel_size\" is missing");
    }

    if (! has (la, "activation"))
        fail (where, "\"activation\" is missing");
    const json& activation = la.at ("activation");

    // Gating: the older files say "gated": true for every layer; newer ones give a
    // "gating_mode" per layer, whose gate nonlinearity is the "secondary_activation".
    const json noValue;
    const json& gatingMode = has (la, "gating_mode") ? la.at ("gating_mode") : noValue;
    const json& secondary = has (la, "secondary_activation") ? la.at ("secondary_activation") : noValue;
    // The single "gated" flag counts only when there is no gating mode, so a layer whose mode is
    // "none" cannot inherit a true from it.
    const bool gatedAll = gatingMode.is_null() && has (la, "gated") && la.at ("gated").is_boolean()
                          && la.at ("gated").get<bool>();

    for (size_t i = 0; i < layerCount; ++i)
    {
        const std::string layerWhere = where + " layer " + std::to_string (i + 1);
        LayerShape layer;
        layer.dilation = to_int (dilations.at (i), 1, limits::kMaxDilation, where, "each dilation");
        layer.kernelSize = kernels != nullptr
                               ? to_int (kernels->at (i), 1, limits::kMaxKernelSize, where, "each kernel size")
                               : read_int (la, "kernel_size", 1, 1, limits::kMaxKernelSize, where);
        layer.activation = activations::Activation::parse (perLayer (activation, i, layerCount, where, "activation"), layerWhere);

        layer.gated = gatedAll;
        if (! gatingMode.is_null())
        {
            const json& mode = perLayer (gatingMode, i, layerCount, where, "gating_mode");
            if (! mode.is_string())
                fail (layerWhere, "\"gating_mode\" must be a name");
            const std::string name = mode.get<std::string>();
            if (name == "gated")
                layer.gated = true;
            else if (name != "none")
                fail (layerWhere, "unsupported gating mode \"" + name + "\"");
        }
        if (layer.gated)
        {
            const json& gate = perLayer (secondary, i, layerCount, where, "secondary_activation");
            // Without a secondary activation the gate keeps the default set in LayerShape.
            if (! gate.is_null())
                layer.gate = activations::Activation::parse (gate, layerWhere);
        }
        a.layers.push_back (layer);
    }
    return a;
}

/** Values of the receptive field a layer keeps: its span times its channel count. */
std::uint64_t historyValues (const LayerArrayShape& a)
{
    // A kernel of 3 taps with dilation 512 on 16 channels keeps 2 x 512 x 16 = 16384 values, and a
    // kernel of 1 keeps none. The factors are widened first, so the product is not formed in 32
    // bits.
    std::uint64_t total = (std::uint64_t) (a.headKernel - 1) * (std::uint64_t) a.headDilation * (std::uint64_t) a.bottleneck;
    for (const auto& l : a.layers)
        total += (std::uint64_t) (l.kernelSize - 1) * (std::uint64_t) l.dilation * (std::uint64_t) a.channels;
    return total;
}

/** Reads the weight list front to back; the caller has checked its length. */
class WeightCursor
{
public:
    // Only refers to the list, so the list must outlive the cursor.
    explicit WeightCursor (const std::vector<float>& w) : list (w) {}

    float next() { return list[pos++]; }

    /** rows x cols values, row by row (the file's output-outer, input-inner order). */
    void matrix (Eigen::Ref<Matrix> m)
    {
        for (Eigen::Index r = 0; r < m.rows(); ++r)
            for (Eigen::Index c = 0; c < m.cols(); ++c)
                m (r, c) = next();
    }

    void vector (Eigen::Ref<Vector> v)
    {
        for (Eigen::Index i = 0; i < v.size(); ++i)
            v (i) = next();
    }

    /** A convolution of `taps` taps, stored output-outer, input, tap-inner in the file,
        into rows x (taps * inputs) with column block k holding tap k. */
    void convolution (Matrix& m, int rows, int inputs, int taps)
    {
        // The tap index runs fastest in the file but slowest in the columns. With 2 inputs and 3
        // taps, the six values of a row go to columns 0, 2, 4, 1, 3, 5. runLayer and the head
        // stack their gathered taps in the same order, so one matrix product does the whole
        // convolution.
        m.setZero (rows, (Eigen::Index) taps * inputs);
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < inputs; ++i)
                for (int k = 0; k < taps; ++k)
                    m (r, (Eigen::Index) k * inputs + i) = next();
    }

private:
    const std::vector<float>& list;
    size_t pos = 0;
};

/** Copies n frames of `rows` values, stored one after another, into the columns of dest
    starting at row `row`. Whole 8-value groups go as unaligned vector moves, which keeps the
    per-frame cost at a couple of instructions for the usual channel counts. */
void gatherFrames (const float* src, int rows, Eigen::Ref<Matrix> dest, Eigen::Index row, int n)
{
    using Group = Eigen::Matrix<float, 8, 1>;
    // dest can be taller than one group of rows, so the step from frame to frame is its own stride
    // and not `rows`. The source must be packed, which holds for histories because they have
    // exactly `rows` rows.
    const Eigen::Index stride = dest.outerStride();
    float* out = dest.data() + row;
    // Only row counts that divide by 8 take the group path; 12 rows, for example, are copied
    // plainly, since a second group would run past the frame.
    if (rows % 8 == 0)
    {
        for (int t = 0; t < n; ++t, src += rows, out += stride)
            for (int r = 0; r < rows; r += 8)
                Eigen::Map<Group> (out + r) = Eigen::Map<const Group> (src + r);
    }
    else
    {
        for (int t = 0; t < n; ++t, src += rows, out += stride)
            std::copy (src, src + rows, out);
    }
}

} // namespace

//==============================================================================
std::uint64_t Shape::weightCount() const
{
    // These terms must match what load_weights reads, item by item, because the cursor relies on
    // the total. For one array with input 1, 2 channels, bottleneck 2, one ungated layer of kernel
    // 3 and a one-tap head to 1 channel without bias, the sum is 1 + 2 + (12 + 2 + 2) + (4 + 2) +
    // 2 = 27.
    std::uint64_t total = 1; // the head scale
    for (const auto& a : arrays)
    {
        const std::uint64_t c = (std::uint64_t) a.channels, b = (std::uint64_t) a.bottleneck;
        total += c * (std::uint64_t) a.inputSize;
        for (const auto& l : a.layers)
        {
            const std::uint64_t rows = (std::uint64_t) a.convRows (l);
            // Convolution weights, then one bias per row, then the mixin of the condition. Next
            // come the 1x1 matrix and its bias.
            total += rows * c * (std::uint64_t) l.kernelSize + rows + rows * (std::uint64_t) a.conditionSize;
            total += c * b + c;
        }
        total += (std::uint64_t) a.headOut * b * (std::uint64_t) a.headKernel;
        if (a.headBias)
            total += (std::uint64_t) a.headOut;
    }
    return total;
}

Shape parse_shape (const json& config)
{
    if (! config.is_object())
        fail (kWhere, "\"config\" must be an object");
    // processChunk ends with the last array's head and a scale, so nothing could run a further
    // head.
    if (has (config, "head"))
        fail (kWhere, "a head after the layer arrays is not supported");
    if (has (config, "condition_dsp"))
        fail (kWhere, "a conditioning model (\"condition_dsp\") is not supported");
    if (read_int (config, "in_channels", 1, 1, limits::kMaxChannels, kWhere) != 1)
        fail (kWhere, "only mono input (\"in_channels\" 1) is supported");

    if (! has (config, "layers") || ! config.at ("layers").is_array())
        fail (kWhere, "\"layers\" must be a list of layer arrays");
    const json& layers = config.at ("layers");
    if (layers.empty() || layers.size() > (size_t) limits::kMaxLayerArrays)
        fail (kWhere, "\"layers\" must hold 1 to " + std::to_string (limits::kMaxLayerArrays) + " layer arrays");

    Shape shape;
    std::uint64_t history = 0;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        shape.arrays.push_back (parseLayerArray (layers.at (i), i));
        history += historyValues (shape.arrays.back());
    }
    // The limit applies to the sum over all arrays, since their histories exist at the same time.
    if (history > limits::kMaxHistoryValues)
        fail (kWhere, "the receptive field is too large (dilations too long for the channel counts)");

    // Each array reads the previous array's output and continues its head sum.
    for (size_t i = 0; i < shape.arrays.size(); ++i)
    {
        const auto& a = shape.arrays[i];
        // These checks make the matrix products in processChunk fit. For example, an array with 16
        // channels must be followed by one whose input size is 16, and if that one has bottleneck
        // 8, the earlier head must give 8 channels.
        if (i == 0 && a.inputSize != 1)
            fail (arrayWhere (i), "the first layer array must take the mono input (\"input_size\" 1)");
        if (i > 0 && a.inputSize != shape.arrays[i - 1].channels)
            fail (arrayWhere (i), "\"input_size\" must equal the previous layer array's channels");
        if (i + 1 < shape.arrays.size() && a.headOut != shape.arrays[i + 1].bottleneck)
            fail (arrayWhere (i), "the head size must equal the next layer array's bottleneck");
        if (i + 1 == shape.arrays.size() && a.headOut != 1)
            fail (arrayWhere (i), "the last layer array's head must give one channel");
    }
    return shape;
}

Weights load_weights (const Shape& shape, const std::vector<float>& list)
{
    const std::uint64_t expected = shape.weightCount();
    // A list that is too long is refused like one that is too short, because the head scale has to
    // be the very last value.
    if ((std::uint64_t) list.size() != expected)
        fail (kWhere, "the configuration needs " + std::to_string (expected) + " weights but the file holds "
                          + std::to_string (list.size()));

    WeightCursor cursor (list);
    Weights w;
    // The file order is fixed: per array the rechannel matrix, then for each layer the
    // convolution, its bias, the mixin, the 1x1 matrix and its bias, and finally the head.
    // Swapping two reads would still consume the right number of values, so no check would notice.
    for (const auto& a : shape.arrays)
    {
        LayerArrayWeights aw;
        aw.rechannel.resize (a.channels, a.inputSize);
        cursor.matrix (aw.rechannel);
        for (const auto& l : a.layers)
        {
            const int rows = a.convRows (l);
            LayerWeights lw;
            cursor.convolution (lw.conv, rows, a.channels, l.kernelSize);
            lw.convBias.resize (rows);
            cursor.vector (lw.convBias);
            lw.mixin.resize (rows, a.conditionSize);
            cursor.matrix (lw.mixin);
            lw.conv1x1.resize (a.channels, a.bottleneck);
            cursor.matrix (lw.conv1x1);
            lw.conv1x1Bias.resize (a.channels);
            cursor.vector (lw.conv1x1Bias);
            aw.layers.push_back (std::move (lw));
        }
        cursor.convolution (aw.head, a.headOut, a.bottleneck, a.headKernel);
        // The bias is present even when the file has none, so that processChunk can add it without
        // asking.
        aw.headBias = Vector::Zero (a.headOut);
        if (a.headBias)
            cursor.vector (aw.headBias);
        w.arrays.push_back (std::move (aw));
    }
    w.headScale = cursor.next();
    return w;
}

//==============================================================================
void WaveNet::History::size (int rows, int spanFrames, int maxBlock)
{
    // The span is the number of past frames that must stay readable before pos. A kernel of 3 with
    // dilation 512 needs 1024.
    span = spanFrames;
    // Twice the span plus two blocks: the move to the front then happens at most every
    // (span + maxBlock) / block blocks, and source and destination never overlap.
    frames = Matrix::Zero (rows, 2 * (Eigen::Index) spanFrames + 2 * (Eigen::Index) maxBlock);
    // The zeros before pos stand for silence, so the very first frame can already look back a full
    // span. With a span of 1024 and blocks of 64 there are 2176 columns, and 18 blocks fit before
    // the 19th causes a move.
    pos = span;
}

void WaveNet::History::makeRoom (int n)
{
    // Call this before writing the n new frames at pos, because a move saves only the span behind
    // pos. It expects n to be no more than the block size given to size; then pos is beyond twice
    // the span when a move is due, and the two ranges stay apart.
    if (pos + n <= frames.cols())
        return;
    // A kernel of one tap has no span and nothing to carry over.
    if (span > 0)
        frames.leftCols (span) = frames.middleCols (pos - span, span);
    pos = span;
}

WaveNet::WaveNet (Shape s, Weights w, double expectedSampleRate)
    : DSP (1, 1, expectedSampleRate), shape (std::move (s)), weights (std::move (w))
{
    // Counts the current sample plus how far each convolution looks back, summed because they run
    // in series. Three layers of kernel 3 with dilations 1, 2 and 4 and a one-tap head give 1 + 2
    // + 4 + 8 = 15.
    prewarmSamples = 1;
    state.resize (shape.arrays.size());
    for (size_t ai = 0; ai < shape.arrays.size(); ++ai)
    {
        const auto& a = shape.arrays[ai];
        const auto& aw = weights.arrays[ai];
        prewarmSamples += (a.headKernel - 1) * a.headDilation;

        auto& as = state[ai];
        as.layers.resize (a.layers.size());
        for (size_t li = 0; li < a.layers.size(); ++li)
        {
            const auto& l = a.layers[li];
            const auto& lw = aw.layers[li];
            prewarmSamples += (l.kernelSize - 1) * l.dilation;

            // Bias, mixin and convolution are joined in one matrix whose columns match the rows of
            // taps: ones, condition, then the tap blocks. A single product in runLayer thus
            // computes all three terms. The histories are not sized here; SetMaxBufferSize does
            // that.
            Matrix& m = as.layers[li].convMixinBias;
            m.setZero (lw.conv.rows(), kFirstTapRow + lw.conv.cols());
            m.col (kOnesRow) = lw.convBias;
            m.col (kConditionRow) = lw.mixin.col (0);
            m.rightCols (lw.conv.cols()) = lw.conv;
        }
    }
}

WaveNet::~WaveNet() = default;

std::unique_ptr<DSP> WaveNet::clone() const
{
    // Every member is a value (sizes, weights, matrices of history and scratch), so a copy plays
    // on from the same history exactly as this one.
    return std::make_unique<WaveNet> (*this);
}

int WaveNet::GetPrewarmSamples()
{
    return prewarmSamples;
}

void WaveNet::SetMaxBufferSize (int maxBufferSize)
{
    // Everything below is allocated afresh and set to zero, so a call in the middle of playing
    // also erases the past audio.
    DSP::SetMaxBufferSize (maxBufferSize);
    const int block = mMaxBufferSize;

    // The scratch matrices serve every layer, so they take the largest size that any layer needs.
    Eigen::Index tapRows = kFirstTapRow, actRows = 1;
    for (size_t ai = 0; ai < shape.arrays.size(); ++ai)
    {
        const auto& a = shape.arrays[ai];
        auto& as = state[ai];
        for (size_t li = 0; li < a.layers.size(); ++li)
        {
            const auto& l = a.layers[li];
            as.layers[li].history.size (a.channels, (l.kernelSize - 1) * l.dilation, block);
            tapRows = std::max (tapRows, as.layers[li].convMixinBias.cols());
            actRows = std::max<Eigen::Index> (actRows, a.convRows (l));
        }
        as.out.setZero (a.channels, block);
        // A one-tap head looks at the current frame only and needs just a block of sums. A longer
        // one must keep past sums, plus room to lay its taps out.
        if (a.headKernel == 1)
        {
            as.headAcc.setZero (a.bottleneck, block);
        }
        else
        {
            as.headHistory.size (a.bottleneck, (a.headKernel - 1) * a.headDilation, block);
            as.headTaps.setZero ((Eigen::Index) a.headKernel * a.bottleneck, block);
        }
    }
    taps.setZero (tapRows, block);
    // The ones are written only here. Later writes to taps touch the condition row and the rows
    // from kFirstTapRow on, and must leave this row alone, or the biases would be scaled.
    taps.row (kOnesRow).setOnes();
    convOut.setZero (actRows, block);
    headOut.setZero (1, block);
}

void WaveNet::process (float** input, float** output, int numFrames)
{
    if (numFrames <= 0)
        return;
    // No columns means that no block size was ever set.
    if (taps.cols() == 0)
        SetMaxBufferSize (numFrames); // used before being sized: size it on the spot

    // Longer blocks than the model was sized for run in pieces, keeping the history intact.
    const int block = (int) taps.cols();
    // With a block of 64, 150 frames run as 64, 64 and 22.
    for (int offset = 0; offset < numFrames; offset += block)
        processChunk (input[0] + offset, output[0] + offset, std::min (block, numFrames - offset));
}

Eigen::Ref<Matrix> WaveNet::headAccumulator (int arrayIndex, int n)
{
    // Returns a view into the state, not a copy, so whatever is added to it lands in the head sum
    // itself. With a longer head kernel the view lies in the head history at pos; room must have
    // been made first, and it must be used before pos moves on.
    auto& as = state[(size_t) arrayIndex];
    if (shape.arrays[(size_t) arrayIndex].headKernel == 1)
        return as.headAcc.leftCols (n);
    return as.headHistory.frames.middleCols (as.headHistory.pos, n);
}

void WaveNet::processChunk (const float* in, float* out, int n)
{
    // The input is both the first array's input and every layer's condition; copying it first
    // also lets the caller hand the same buffer in and out.
    taps.block (kConditionRow, 0, 1, n) = Eigen::Map<const Matrix> (in, 1, n);

    // Room is made in all head histories before any array runs, because each array writes its head
    // result into the next array's sum. A move after that would leave the new values behind.
    const int arrays = (int) shape.arrays.size();
    for (int ai = 0; ai < arrays; ++ai)
        if (shape.arrays[(size_t) ai].headKernel > 1)
            state[(size_t) ai].headHistory.makeRoom (n);

    // Only the first sum starts from zero. Each later one is overwritten by the head result of the
    // array before it.
    headAccumulator (0, n).setZero();

    for (int ai = 0; ai < arrays; ++ai)
    {
        const auto& a = shape.arrays[(size_t) ai];
        const auto& aw = weights.arrays[(size_t) ai];
        auto& as = state[(size_t) ai];

        // The array's input goes straight into the first layer's history, so room must be made
        // before it is written. The multiplication by rechannel brings it to this array's channel
        // count.
        auto& first = as.layers.front().history;
        first.makeRoom (n);
        if (ai == 0)
            first.frames.middleCols (first.pos, n).noalias() = aw.rechannel * taps.block (kConditionRow, 0, 1, n);
        else
            first.frames.middleCols (first.pos, n).noalias() = aw.rechannel * state[(size_t) ai - 1].out.leftCols (n);

        // The layers add to this sum in place, so it is complete only when the loop is done.
        auto acc = headAccumulator (ai, n);
        for (int li = 0; li < (int) a.layers.size(); ++li)
            runLayer (ai, li, acc, n);

        // The head: a causal convolution over the head sums, whose result seeds the next
        // array's head sum or, after the last array, is the model's output.
        Eigen::Ref<Matrix> dest = ai + 1 < arrays ? headAccumulator (ai + 1, n) : Eigen::Ref<Matrix> (headOut.leftCols (n));
        if (a.headKernel == 1)
        {
            dest.noalias() = aw.head * acc;
        }
        else
        {
            auto& h = as.headHistory;
            // Tap k reads (headKernel - 1 - k) x headDilation frames back. With kernel 3 and
            // dilation 2 these are 4, 2 and 0 frames, so the last tap is the current frame and
            // nothing reads ahead.
            for (int k = 0; k < a.headKernel; ++k)
                gatherFrames (h.frames.col (h.pos - (Eigen::Index) (a.headKernel - 1 - k) * a.headDilation).data(),
                              a.bottleneck, as.headTaps, (Eigen::Index) k * a.bottleneck, n);
            dest.noalias() = aw.head * as.headTaps.leftCols (n);
            // The sums of this block become history only now, after the taps were read relative to
            // the old position.
            h.pos += n;
        }
        // The product assigned dest afresh, so the bias has to follow it.
        dest.colwise() += aw.headBias;
    }

    // The scale applies to the final output alone, not to the head results passed between arrays.
    Eigen::Map<Matrix> (out, 1, n) = headOut.leftCols (n) * weights.headScale;
}

void WaveNet::runLayer (int arrayIndex, int layerIndex, Eigen::Ref<Matrix> headAcc, int n)
{
    const auto& a = shape.arrays[(size_t) arrayIndex];
    const auto& l = a.layers[(size_t) layerIndex];
    const auto& lw = weights.arrays[(size_t) arrayIndex].layers[(size_t) layerIndex];
    auto& as = state[(size_t) arrayIndex];
    auto& ls = as.layers[(size_t) layerIndex];
    auto& h = ls.history;

    // Gather the taps under the rows of ones and of the condition.
    const Eigen::Index c = a.channels;
    // The layer's input for this block is already in its history from pos on, put there by the
    // layer or array before it. With kernel 3 and dilation 4, frame t of the block gathers the
    // frames 8, 4 and 0 before it, oldest first.
    for (int k = 0; k < l.kernelSize; ++k)
        gatherFrames (h.frames.col (h.pos - (Eigen::Index) (l.kernelSize - 1 - k) * l.dilation).data(), (int) c,
                      taps, kFirstTapRow + (Eigen::Index) k * c, n);

    const int rows = a.convRows (l);
    const int b = a.bottleneck;
    // z, act and gate are views of the same scratch matrix. The product fills all rows, and the
    // activation then works in place on the first b.
    auto z = convOut.topLeftCorner (rows, n);
    z.noalias() = ls.convMixinBias * taps.topLeftCorner (ls.convMixinBias.cols(), n);

    auto act = convOut.topLeftCorner (b, n);
    l.activation.apply (act);
    if (l.gated)
    {
        // The gate rows lie directly below the activation rows. Each half gets its own
        // nonlinearity before they are multiplied, and only the upper half is used from here on.
        auto gate = convOut.block (b, 0, b, n);
        l.gate.apply (gate);
        act.array() *= gate.array();
    }
    // headAcc refers to the array's sum, so this changes it directly.
    headAcc += act;

    // Residual output: the layer's input plus the 1x1 mix of its activation. The last layer of
    // the last array feeds nothing but the head, so it is skipped there.
    const bool lastLayer = layerIndex + 1 == (int) a.layers.size();
    const bool lastArray = arrayIndex + 1 == (int) shape.arrays.size();
    if (lastLayer && lastArray)
    {
        // The position moves on here too, as this layer's next block must follow the present one.
        h.pos += n;
        return;
    }

    // Reads the layer's input at pos and the activation in convOut, so it must run before pos
    // advances and before another layer reuses the scratch.
    auto writeResidual = [&] (Eigen::Ref<Matrix> dest)
    {
        dest = h.frames.middleCols (h.pos, n).colwise() + lw.conv1x1Bias;
        dest.noalias() += lw.conv1x1 * act;
    };
    if (lastLayer)
    {
        // The next array reads this matrix through its rechannel product.
        writeResidual (as.out.leftCols (n));
    }
    else
    {
        // The next layer does not make room for itself: its input is written here, so the move has
        // to happen before the write.
        auto& next = as.layers[(size_t) layerIndex + 1].history;
        next.makeRoom (n);
        writeResidual (next.frames.middleCols (next.pos, n));
    }
    // Comes last, because both the taps and the residual are addressed from the old position.
    h.pos += n;
}

std::unique_ptr<DSP> WaveNetConfig::create (std::vector<float> list, double sampleRate)
{
    Weights w = load_weights (shape, list);
    list = {};
    // The model gets a copy of the shape, so this config keeps its own and can create further
    // models.
    return std::make_unique<WaveNet> (shape, std::move (w), sampleRate);
}

} // namespace nam::wavenet
