#pragma once

#include "nam/ModelConfig.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::lstm::lstm_fast
{

/** The shape test for the LSTMs that run on fixed-width kernels: one input, 1 or 2 layers of 8
    to 32 cells. On a match writes the cell count and the layer count through the pointers that
    are not null. Answers for any JSON value: a key of the wrong type, a fraction or an
    out-of-range number makes the configuration not the shape. */
bool is_fast_lstm_shape (const nlohmann::json& config, int* hidden_size, int* num_layers);

/** The configuration of the fast LSTM; throws "lstm_fast: not a fast LSTM shape" when the test
    fails. Its create() throws "LSTM: the configuration needs N weights but the file holds M" for
    a wrong weight count, as the generic model does. */
std::unique_ptr<ModelConfig> create_lstm_fast_config (const nlohmann::json& config, double sampleRate);

} // namespace nam::lstm::lstm_fast
