#include "WaveNetFactory.h"

#include "SlimmableWavenet.h"
#include "WaveNet.h"

// The fixed-shape fast models live beside the kit (capture/). This factory is the one place the
// kit reaches them: a direct call, because a registration filled at static-init time would be
// dropped by the linker from any program that never names the fast models.
#include "capture/A2FastModel.h"
#include "capture/XlFastModel.h"

namespace nam::wavenet
{

namespace
{
/** A shape test that trips over a value of the wrong JSON type has met a file that is not its
    shape: the generic parser then either plays the file or names the offending key, which
    tells the user far more than the JSON library's type error would. */
template <typename Test>
bool fast_shape_test (Test&& test)
{
    try
    {
        return test();
    }
    catch (const nlohmann::json::exception&)
    {
        return false;
    }
}
} // namespace

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sampleRate)
{
    if (slimmable_wavenet::is_slimmable (config))
        return slimmable_wavenet::create_config (config, sampleRate);

    if (fast_shape_test ([&] { return xl_fast::is_xl_shape (config, nullptr, nullptr, nullptr); }))
        return xl_fast::create_xl_fast_config (config, sampleRate);

    if (fast_shape_test ([&] { return a2_fast::is_a2_shape (config, nullptr); }))
        return a2_fast::create_a2_fast_config (config, sampleRate);

    return std::make_unique<WaveNetConfig> (parse_shape (config));
}

} // namespace nam::wavenet
