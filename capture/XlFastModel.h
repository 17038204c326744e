#pragma once

#include "nam/ModelConfig.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::wavenet::xl_fast
{

/** The shape test for the two-array Tanh WaveNets that run on fixed-size kernels: kernel size 3,
    ungated, no optional layer features, channels (array 0, array 1) and layers per array of
    (24, 12, 22), (16, 8, 22) or (16, 8, 10). On a match writes array 0's channels, its head
    size and the layer count through the pointers that are not null. JSON type errors in the
    keys it reads propagate. */
bool is_xl_shape (const nlohmann::json& config, int* channels, int* head_size, int* layers);

/** The configuration of the fixed-size model; throws "xl_fast: not an XL shape" when the shape
    test fails. The sample rate is not kept (create() gets it again). */
std::unique_ptr<ModelConfig> create_xl_fast_config (const nlohmann::json& config, double sampleRate);

} // namespace nam::wavenet::xl_fast
