#include "WaveNetFactory.h"

#include "SlimmableWavenet.h"
#include "WaveNet.h"

namespace nam::wavenet
{

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sampleRate, WaveNetConfigHook fastPath)
{
    if (slimmable_wavenet::is_slimmable (config))
        return slimmable_wavenet::create_config (config, sampleRate);

    // The fixed-shape fast models live above the kit, which knows them only through this hook.
    if (fastPath != nullptr)
        if (auto fast = fastPath (config, sampleRate))
            return fast;

    return std::make_unique<WaveNetConfig> (parse_shape (config));
}

} // namespace nam::wavenet
