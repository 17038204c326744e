#pragma once

#include "nam/ModelConfig.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

namespace nam::wavenet::a2_fast
{

/** The A2 layer stack: three runs of seven kernel-6 layers with dilations 1 to 239, and two
    kernel-15 layers (dilations 1 and 13) between the second and third run. */
constexpr int kLayerCount = 23;
constexpr std::int32_t kKernelSizes[kLayerCount] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
constexpr std::int32_t kDilations[kLayerCount] = { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239,
                                                   1, 13, 1, 3, 7, 17, 41, 101, 239 };

/** The shape test for the one-array LeakyReLU WaveNets of the A2 family (3 or 8 channels, the
    fixed kernel and dilation tables, a 16-tap head with bias). On a match writes the channel
    count through channels when it is not null. Answers for any JSON value: a key of the wrong
    type, a fraction or an out-of-range number makes the configuration not the shape. */
bool is_a2_shape (const nlohmann::json& config, int* channels);

/** The configuration of the fixed-size model; throws "create_a2_fast_config: config does not
    match A2 shape" when the shape test fails. The sample rate is not kept. Its create() throws
    "WaveNet: the configuration needs N weights but the file holds M" for a wrong weight count. */
std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json& config, double sampleRate);

} // namespace nam::wavenet::a2_fast
