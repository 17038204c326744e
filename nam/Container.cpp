/*
 * Reads a container capture in two steps. create_config() checks the list and builds each submodel
 * through create_dsp(), so a bad entry fails while the config is being read. The resulting
 * ContainerConfig owns the finished submodels until create() moves them into a ContainerModel,
 * whose behaviour comes from SwitchedModel.
 */
#include "Container.h"

#include "GetDsp.h"
#include "JsonRead.h"
#include "Limits.h"

#include <cmath>

namespace nam::container
{

using json = nlohmann::json;
using namespace json_read;

namespace
{
const std::string kWhere = "SlimmableContainer";
}

ContainerModel::ContainerModel (std::vector<std::unique_ptr<DSP>> submodels, std::vector<double> maxValues, double expectedSampleRate)
    : SwitchedModel (std::move (submodels), std::move (maxValues), expectedSampleRate)
{
}

ContainerConfig::ContainerConfig (std::vector<std::unique_ptr<DSP>> s, std::vector<double> m)
    : submodels (std::move (s)), maxValues (std::move (m))
{
}

std::unique_ptr<DSP> ContainerConfig::create (std::vector<float> weights, double sampleRate)
{
    if (! weights.empty())
        fail (kWhere, "the container itself holds no weights, but the file gives " + std::to_string (weights.size()));

    // A container that states no rate plays at its submodels' rate.
    if (sampleRate <= 0.0)
        sampleRate = submodels.front()->GetExpectedSampleRate();
    // Both lists are moved out, so one config can build only one container.
    return std::make_unique<ContainerModel> (std::move (submodels), std::move (maxValues), sampleRate);
}

std::unique_ptr<ModelConfig> create_config (const json& config, double sampleRate, WaveNetConfigHook fastPath)
{
    if (! has (config, "submodels") || ! config.at ("submodels").is_array())
        fail (kWhere, "\"submodels\" must be a list");
    const json& list = config.at ("submodels");
    // Refusing an empty list here is what lets create() call front() without a check.
    if (list.empty() || list.size() > (size_t) limits::kMaxSubmodels)
        fail (kWhere, "\"submodels\" must hold 1 to " + std::to_string (limits::kMaxSubmodels) + " captures");

    std::vector<std::unique_ptr<DSP>> submodels;
    std::vector<double> maxValues;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const std::string where = kWhere + " submodel " + std::to_string (i + 1);
        const json& entry = list.at (i);
        if (! entry.is_object() || ! has (entry, "model") || ! entry.at ("model").is_object())
            fail (where, "needs a \"model\" object");
        if (! has (entry, "max_value") || ! entry.at ("max_value").is_number())
            fail (where, "needs a numeric \"max_value\"");

        const json& model = entry.at ("model");
        // Checked before create_dsp() runs, so nested containers cannot lead to recursive loading.
        if (model.contains ("architecture") && model.at ("architecture") == "SlimmableContainer")
            fail (where, "a container cannot hold another container");

        auto dsp = create_dsp (model, DspLoadOptions { false, fastPath });
        const double rate = dsp->GetExpectedSampleRate();
        // Rates within 0.5 Hz count as equal, so 44100 against 48000 fails. A rate of zero or
        // below counts as unstated and skips the test.
        if (sampleRate > 0.0 && rate > 0.0 && std::abs (rate - sampleRate) > 0.5)
            fail (where, "its sample rate differs from the container's");
        // Needed when the container states no rate, because create() then adopts the first
        // submodel's.
        if (! submodels.empty() && rate > 0.0 && submodels.front()->GetExpectedSampleRate() > 0.0
            && std::abs (rate - submodels.front()->GetExpectedSampleRate()) > 0.5)
            fail (where, "its sample rate differs from the other submodels'");

        // Both lists grow together, so one index names a submodel and its limit.
        maxValues.push_back (entry.at ("max_value").get<double>());
        submodels.push_back (std::move (dsp));
    }
    return std::make_unique<ContainerConfig> (std::move (submodels), std::move (maxValues));
}

} // namespace nam::container
