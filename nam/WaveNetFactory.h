#pragma once

#include "ModelConfig.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::wavenet
{

/** The WaveNet configuration factory. It chooses, in this order: the slimmable WaveNet when a
    layer array carries a slimming method, then whatever fastPath (when given) offers for the
    configuration, and otherwise the generic WaveNet. */
std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sampleRate,
                                            WaveNetConfigHook fastPath = nullptr);

} // namespace nam::wavenet
