#pragma once

#include "nam/GetDsp.h"
#include "nam/ModelConfig.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::wavenet::fast_paths
{

/** The kit's WaveNet hook for the fixed-shape fast models: the XL shape first, then the A2
    shape; null (the generic WaveNet) when neither matches. */
std::unique_ptr<ModelConfig> choose (const nlohmann::json& config, double sampleRate);

/** The kit's LSTM hook: the fixed-width LSTM for 1 or 2 layers of 8 to 32 cells, the LSTM of
    widths read at load for every other shape. Throws as the generic LSTM does for a
    configuration the kit cannot read. */
std::unique_ptr<ModelConfig> choose_lstm (const nlohmann::json& config, double sampleRate);

/** Load options that let the kit build the fast models: what the application loads with. */
DspLoadOptions loadOptions (bool prewarmOnReset);

} // namespace nam::wavenet::fast_paths
