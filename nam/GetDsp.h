#pragma once

#include "DSP.h"
#include "ModelConfig.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

namespace nam
{

/** How get_dsp() sets up the model it builds. */
struct DspLoadOptions
{
    /** Whether Reset() also prewarms the model. */
    bool prewarm_on_reset = true;

    /** Faster models for WaveNets of known shapes; none by default. Also offered the WaveNets
        inside a container. */
    WaveNetConfigHook wavenet_fast_path = nullptr;

    /** Faster models for LSTMs of known sizes; none by default. */
    LstmConfigHook lstm_fast_path = nullptr;
};

/** Reads a ".nam" capture file and builds its model, with loudness, input level and expected
    rate taken from the file. Every call builds an independent model. Throws std::runtime_error
    with a text for the user when the file cannot be played, also when it is larger than the
    kit's file limit (checked before anything is read) or not a regular file. */
std::unique_ptr<DSP> get_dsp (const std::filesystem::path& path, DspLoadOptions options = {});

/** Builds the model described by one capture object ("architecture", "config", "weights",
    "sample_rate", "metadata"), as held in a file or inside a container. Refuses a model whose
    per-sample work or warm-up exceeds the kit's limits before it is ever run. */
std::unique_ptr<DSP> create_dsp (const nlohmann::json& capture, DspLoadOptions options = {});

} // namespace nam
