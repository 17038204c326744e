/*
 * Cuts one set of WaveNet weights into several narrower WaveNets and wraps them in a model that
 * switches between them. The config is checked first, giving the full shape and a sorted list of
 * widths for each layer array that can slim. Creating the model then loads the full weights once,
 * slices them for each size from narrowest to widest, and gives each slice the upper limit of the
 * sizes it serves. Slicing relies on the earlier checks and does none of its own.
 */
#include "SlimmableWavenet.h"

#include "JsonRead.h"
#include "Limits.h"

#include <algorithm>

namespace nam::slimmable_wavenet
{

using json = nlohmann::json;
using namespace json_read;
using wavenet::Matrix;

namespace
{
const std::string kWhere = "Slimmable WaveNet";

// An empty result means that the array does not slim, either because it has no "slimmable" object
// or because that object names no method. A method that is not a string is an error instead.
std::string methodOf (const json& layerArray)
{
    if (! layerArray.is_object() || ! has (layerArray, "slimmable") || ! layerArray.at ("slimmable").is_object())
        return {};
    const json& slim = layerArray.at ("slimmable");
    if (! has (slim, "method"))
        return {};
    if (! slim.at ("method").is_string())
        fail (kWhere, "\"method\" must be a name");
    return slim.at ("method").get<std::string>();
}

/** Columns of tap blocks: keep the first `cols` inputs of each of the `taps` blocks. */
Matrix sliceTaps (const Matrix& m, Eigen::Index rows, int taps, Eigen::Index fullCols, Eigen::Index cols)
{
    // The taps lie side by side, so the kept columns are not adjacent. With 3 taps of 4 inputs cut
    // to 2, columns 0-1, 4-5 and 8-9 of the 12 become the 6 columns of the result.
    Matrix out (rows, taps * cols);
    for (int k = 0; k < taps; ++k)
        out.middleCols (k * cols, cols) = m.block (0, k * fullCols, rows, cols);
    return out;
}
}

bool is_slimmable (const json& config)
{
    // A config without a list of layers simply counts as not slimmable here.
    if (! config.is_object() || ! config.contains ("layers") || ! config.at ("layers").is_array())
        return false;
    for (const auto& la : config.at ("layers"))
        if (! methodOf (la).empty())
            return true;
    return false;
}

SlimmableWavenet::SlimmableWavenet (std::vector<std::unique_ptr<DSP>> models, std::vector<double> maxSizes, double expectedSampleRate)
    : SwitchedModel (std::move (models), std::move (maxSizes), expectedSampleRate)
{
}

SlimmableWavenetConfig::SlimmableWavenetConfig (wavenet::Shape s, std::vector<std::vector<int>> a)
    : shape (std::move (s)), allowed (std::move (a))
{
    // Lists that are not empty share one length, which create_config enforces. Without any such
    // list, sizes stays 1 and create builds just the full model.
    for (const auto& list : allowed)
        sizes = std::max (sizes, (int) list.size());
}

std::unique_ptr<DSP> SlimmableWavenetConfig::create (std::vector<float> list, double sampleRate)
{
    const wavenet::Weights full = wavenet::load_weights (shape, list);
    list = {};

    std::vector<std::unique_ptr<DSP>> models;
    std::vector<double> maxSizes;
    for (int size = 0; size < sizes; ++size)
    {
        // Four sizes get the limits 0.25, 0.5, 0.75 and 1.0, rising as SetSlimmableSize needs
        // them, since it stops at the first limit that fits.
        maxSizes.push_back ((double) (size + 1) / (double) sizes);
        std::vector<int> widths;
        // An array without a list keeps its full width at every size. The others take entry number
        // size of their ascending list, so size 0 is the narrowest.
        for (size_t j = 0; j < shape.arrays.size(); ++j)
            widths.push_back (allowed[j].empty() ? shape.arrays[j].channels : allowed[j][(size_t) size]);
        models.push_back (slice_channels (shape, full, widths, sampleRate));
    }
    return std::make_unique<SlimmableWavenet> (std::move (models), std::move (maxSizes), sampleRate);
}

std::unique_ptr<ModelConfig> create_config (const json& config, double)
{
    wavenet::Shape shape = wavenet::parse_shape (config);
    const json& layers = config.at ("layers");

    std::vector<std::vector<int>> allowed (shape.arrays.size());
    size_t sizes = 0;
    for (size_t j = 0; j < shape.arrays.size(); ++j)
    {
        const std::string method = methodOf (layers.at (j));
        if (method.empty())
            continue;
        if (method != "slice_channels_uniform")
            fail (kWhere, "unsupported slimmable method \"" + method + "\"");

        // slice_channels gives the channels and the bottleneck one common width, which fits only
        // arrays where the two are equal.
        const auto& a = shape.arrays[j];
        if (a.bottleneck != a.channels)
            fail (kWhere, "a slimmable layer array needs its bottleneck equal to its channels");
        // A gated convolution holds the activation rows first and the gate rows below them.
        // Keeping its top rows would put activation rows where the gate belongs: with 8 channels
        // cut to 4, the top 8 rows are all activation.
        for (const auto& l : a.layers)
            if (l.gated)
                fail (kWhere, "gated layers cannot be slimmed");

        const json& slim = layers.at (j).at ("slimmable");
        const json noKwargs = json::object();
        const json& kwargs = has (slim, "kwargs") ? slim.at ("kwargs") : noKwargs;
        if (! has (kwargs, "allowed_channels") || ! kwargs.at ("allowed_channels").is_array())
            fail (kWhere, "\"allowed_channels\" must be a list");
        const json& list = kwargs.at ("allowed_channels");
        if (list.empty() || list.size() > (size_t) limits::kMaxSlimmableSizes)
            fail (kWhere, "\"allowed_channels\" must list 1 to " + std::to_string (limits::kMaxSlimmableSizes) + " sizes");
        // The upper bound keeps each slice inside the full matrices.
        for (const auto& v : list)
            allowed[j].push_back (to_int (v, 1, a.channels, kWhere, "each allowed channel count"));
        // Sorting makes a larger index mean a wider model. Duplicates go before the lengths are
        // compared, so [8, 4, 8] counts as the two sizes 4 and 8.
        std::sort (allowed[j].begin(), allowed[j].end());
        allowed[j].erase (std::unique (allowed[j].begin(), allowed[j].end()), allowed[j].end());

        // One size index selects a width in every slimmable array, so their lists must be equally
        // long. Zero means that no slimmable array has come up yet.
        if (sizes != 0 && allowed[j].size() != sizes)
            fail (kWhere, "every slimmable layer array must offer the same number of sizes");
        sizes = allowed[j].size();
    }
    return std::make_unique<SlimmableWavenetConfig> (std::move (shape), std::move (allowed));
}

std::unique_ptr<wavenet::WaveNet> slice_channels (const wavenet::Shape& shape, const wavenet::Weights& weights,
                                                  const std::vector<int>& widths, double sampleRate)
{
    wavenet::Shape s = shape;
    for (size_t j = 0; j < s.arrays.size(); ++j)
    {
        auto& a = s.arrays[j];
        // An array that keeps its full width also keeps its own bottleneck, which may differ from
        // its channels.
        if (widths[j] != a.channels)
            a.channels = a.bottleneck = widths[j];
        // Going upwards, the previous array already has its new width here.
        if (j > 0)
            a.inputSize = s.arrays[j - 1].channels;
    }
    // This needs a loop of its own, because each head must match the next array's bottleneck after
    // narrowing. The last array keeps its head size.
    for (size_t j = 0; j + 1 < s.arrays.size(); ++j)
        s.arrays[j].headOut = s.arrays[j + 1].bottleneck;

    wavenet::Weights w;
    w.headScale = weights.headScale;
    for (size_t j = 0; j < s.arrays.size(); ++j)
    {
        const auto& fullShape = shape.arrays[j];
        const auto& a = s.arrays[j];
        const auto& fw = weights.arrays[j];
        wavenet::LayerArrayWeights aw;
        aw.rechannel = fw.rechannel.topLeftCorner (a.channels, a.inputSize);
        for (size_t li = 0; li < a.layers.size(); ++li)
        {
            const auto& fl = fw.layers[li];
            // The row count comes from the narrowed shape, while the full shape gives the spacing
            // of the tap blocks in the source.
            const int rows = a.convRows (a.layers[li]);
            wavenet::LayerWeights lw;
            lw.conv = sliceTaps (fl.conv, rows, a.layers[li].kernelSize, fullShape.channels, a.channels);
            lw.convBias = fl.convBias.head (rows);
            lw.mixin = fl.mixin.topRows (rows);
            lw.conv1x1 = fl.conv1x1.topLeftCorner (a.channels, a.bottleneck);
            lw.conv1x1Bias = fl.conv1x1Bias.head (a.channels);
            aw.layers.push_back (std::move (lw));
        }
        aw.head = sliceTaps (fw.head, a.headOut, a.headKernel, fullShape.bottleneck, a.bottleneck);
        aw.headBias = fw.headBias.head (a.headOut);
        w.arrays.push_back (std::move (aw));
    }
    return std::make_unique<wavenet::WaveNet> (std::move (s), std::move (w), sampleRate);
}

} // namespace nam::slimmable_wavenet
