#pragma once

#include "DSP.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <vector>

namespace nam
{

/** What a model family's configuration parser makes of a capture's "config" object: it holds
    the sizes, and create() builds the model from the capture's weight list. */
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;

    /** Builds the model; weights is consumed. Throws std::runtime_error on a weight count mismatch. */
    virtual std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) = 0;
};

/** Offered every WaveNet configuration that is not slimmable, with the capture's sample rate,
    before the generic WaveNet is built: returns the configuration of a faster model for the
    same network, or null to leave it to the generic one. Throws, like the parsers, with a text
    for the user. */
using WaveNetConfigHook = std::unique_ptr<ModelConfig> (*) (const nlohmann::json& config, double sampleRate);

/** Offered every LSTM configuration that passed the kit's own checks, with the capture's sample
    rate: returns the configuration of a faster model for the same network, or null to leave it
    to the generic one. */
using LstmConfigHook = std::unique_ptr<ModelConfig> (*) (const nlohmann::json& config, double sampleRate);

} // namespace nam
