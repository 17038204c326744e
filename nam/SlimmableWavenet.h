#pragma once

#include "ModelConfig.h"
#include "SlimmableModel.h"
#include "WaveNet.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace nam::slimmable_wavenet
{

/** True when a layer array of the WaveNet config carries a "slimmable" object with a method. */
bool is_slimmable (const nlohmann::json& config);

/** A WaveNet trained so that the first k channels of its slimmable layer arrays form a
    working smaller model ("slice_channels_uniform"). One sliced WaveNet is built per allowed
    channel count; sizes are spread uniformly: with N counts, size s plays count
    ceil(s x N), so 0.0 plays the smallest and 1.0 the full model. */
class SlimmableWavenet : public SwitchedModel
{
public:
    SlimmableWavenet (std::vector<std::unique_ptr<DSP>> models, std::vector<double> maxSizes, double expectedSampleRate);
};

/** The full shape plus, per layer array, its allowed channel counts (empty when it does not slim). */
class SlimmableWavenetConfig : public ModelConfig
{
public:
    SlimmableWavenetConfig (wavenet::Shape shape, std::vector<std::vector<int>> allowedChannels);
    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;

private:
    wavenet::Shape shape;
    std::vector<std::vector<int>> allowed;
    int sizes = 1;
};

/** Reads a slimmable WaveNet config; throws for a method other than "slice_channels_uniform". */
std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sampleRate);

/** The model made of the first widths[j] channels of each layer array j. */
std::unique_ptr<wavenet::WaveNet> slice_channels (const wavenet::Shape& shape, const wavenet::Weights& weights,
                                                  const std::vector<int>& widths, double sampleRate);

} // namespace nam::slimmable_wavenet
