#pragma once

#include "nam/ModelConfig.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::lstm::lstm_runtime
{

/** The configuration of the vectorised LSTM whose cell and layer counts are read at load: every
    shape the kit's LSTM reads (one input, 1 to 16 layers of 1 to 1024 cells), its cell rows padded
    to whole 8-float vectors. Throws as the generic model does for a configuration it cannot read,
    and its create() throws "LSTM: the configuration needs N weights but the file holds M" for a
    wrong weight count, before anything is allocated. */
std::unique_ptr<ModelConfig> create_lstm_runtime_config (const nlohmann::json& config, double sampleRate);

} // namespace nam::lstm::lstm_runtime
