#include "FastPaths.h"

#include "A2FastModel.h"
#include "LaneWaveNet.h"
#include "LstmFastModel.h"
#include "LstmRuntimeModel.h"
#include "XlFastModel.h"

namespace nam::wavenet::fast_paths
{

std::unique_ptr<ModelConfig> choose (const nlohmann::json& config, double sampleRate)
{
    // The two shapes exclude each other (two layer arrays against one).
    if (xl_fast::is_xl_shape (config, nullptr, nullptr, nullptr) || xl_fast::is_a1_shape (config, nullptr, nullptr))
        return xl_fast::create_xl_fast_config (config, sampleRate);
    if (a2_fast::is_a2_shape (config, nullptr))
        return a2_fast::create_a2_fast_config (config, sampleRate);
    // Every other shape the generic model plays runs on the kernels sized at load.
    return lane_fast::create_lane_config (config, sampleRate);
}

std::unique_ptr<ModelConfig> choose_lstm (const nlohmann::json& config, double sampleRate)
{
    if (lstm::lstm_fast::is_fast_lstm_shape (config, nullptr, nullptr))
        return lstm::lstm_fast::create_lstm_fast_config (config, sampleRate);
    // Every other shape the kit reads runs on the kernels whose widths are read at load.
    return lstm::lstm_runtime::create_lstm_runtime_config (config, sampleRate);
}

DspLoadOptions loadOptions (bool prewarmOnReset)
{
    DspLoadOptions options;
    options.prewarm_on_reset = prewarmOnReset;
    options.wavenet_fast_path = &choose;
    options.lstm_fast_path = &choose_lstm;
    return options;
}

} // namespace nam::wavenet::fast_paths
