#include "WaveNetFactory.h"

#include "SlimmableWavenet.h"
#include "WaveNet.h"

#include <stdexcept>

namespace nam::wavenet
{

namespace
{
// The fixed-shape fast models come later: until then both shape tests answer "not this shape".
bool is_xl_shape (const nlohmann::json&, int*, int*, int*) { return false; }
bool is_a2_shape (const nlohmann::json&, int*) { return false; }
}

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sampleRate)
{
    if (slimmable_wavenet::is_slimmable (config))
        return slimmable_wavenet::create_config (config, sampleRate);

    if (is_xl_shape (config, nullptr, nullptr, nullptr) || is_a2_shape (config, nullptr))
        throw std::logic_error ("WaveNet: a fixed shape matched but its fast model is missing");

    return std::make_unique<WaveNetConfig> (parse_shape (config));
}

} // namespace nam::wavenet
