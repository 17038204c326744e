#pragma once

#include "ModelConfig.h"
#include "SlimmableModel.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace nam::container
{

/** A "SlimmableContainer" capture: a list of complete captures of one amp at growing sizes,
    each valid up to its "max_value" of the slimmable size. The last, full one plays by default. */
class ContainerModel : public SwitchedModel
{
public:
    ContainerModel (std::vector<std::unique_ptr<DSP>> submodels, std::vector<double> maxValues, double expectedSampleRate);
};

/** Builds every submodel from the container's "config" while reading it; create() then hands
    them to the container. The container itself holds no weights. */
class ContainerConfig : public ModelConfig
{
public:
    ContainerConfig (std::vector<std::unique_ptr<DSP>> submodels, std::vector<double> maxValues);
    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;

private:
    std::vector<std::unique_ptr<DSP>> submodels;
    std::vector<double> maxValues;
};

/** Reads a "SlimmableContainer" config; throws for missing, nested or mismatched submodels.
    WaveNet submodels are offered to fastPath (when given) like any WaveNet capture. */
std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sampleRate, WaveNetConfigHook fastPath = nullptr);

} // namespace nam::container
