#pragma once

#include "nam/GetDsp.h"
#include "nam/ModelConfig.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::wavenet::fast_paths
{

/** The kit's WaveNet hook: the fixed-shape fast models for the XL and A1 shapes first, then
    the A2 shape, and for every other configuration the lane model, whose sizes are taken at load
    (it throws the generic reader's errors for a configuration the generic model refuses). */
std::unique_ptr<ModelConfig> choose (const nlohmann::json& config, double sampleRate);

/** The kit's LSTM hook: the fixed-width LSTM for 1 or 2 layers of 8 to 32 cells, the LSTM of
    widths read at load for every other shape. Throws as the generic LSTM does for a
    configuration the kit cannot read. */
std::unique_ptr<ModelConfig> choose_lstm (const nlohmann::json& config, double sampleRate);

/** Load options that let the kit build the fast models: what the application loads with. */
DspLoadOptions loadOptions (bool prewarmOnReset);

} // namespace nam::wavenet::fast_paths
