#pragma once

#include "nam/ModelConfig.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::wavenet::xl_fast
{

/** The shape test for the two-array Tanh WaveNets that run on fixed-size kernels: kernel size 3,
    ungated, no optional layer features, channels (array 0, array 1) and layers per array of
    (24, 12, 22), (16, 8, 22) or (16, 8, 10). On a match writes array 0's channels, its head
    size and the layer count through the pointers that are not null. Answers for any JSON value:
    a key of the wrong type, a fraction or an out-of-range number makes the configuration not
    the shape. */
bool is_xl_shape (const nlohmann::json& config, int* channels, int* head_size, int* layers);

/** The same two-array Tanh WaveNets at any layer counts (1 to the kit's limit, each array its
    own) for the channel widths that have kernels: (4, 2) nano, (8, 4) feather, (12, 6) lite,
    (16, 8) standard and (24, 12); both arrays gated ("gated": true, the logistic gate) or
    neither. On a match writes array 0's channels and head size and whether the arrays are gated
    through the pointers that are not null. Every fixed shape passes this test too. */
bool is_a1_shape (const nlohmann::json& config, int* channels, int* head_size, bool* gated = nullptr);

/** The configuration of the fast model, for a configuration that passes either shape test (the
    fixed shapes keep their fixed-count kernels); throws "xl_fast: not an XL shape" when neither
    test passes, and names the array for a dilation that is not a whole number from 1 to the
    kit's limit, as the generic reader does. The sample rate is not kept (create() gets it
    again). Its create() throws "WaveNet: the configuration needs N weights but the file holds
    M" for a wrong weight count. */
std::unique_ptr<ModelConfig> create_xl_fast_config (const nlohmann::json& config, double sampleRate);

} // namespace nam::wavenet::xl_fast
