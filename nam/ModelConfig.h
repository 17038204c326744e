#pragma once

#include "DSP.h"

#include <memory>
#include <vector>

namespace nam
{

/** What a model family's configuration parser makes of a capture's "config" object: it holds
    the sizes, and create() builds the model from the capture's weight list. */
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;

    /** Builds the model; weights is consumed. Throws std::runtime_error on a weight count mismatch. */
    virtual std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) = 0;
};

} // namespace nam
