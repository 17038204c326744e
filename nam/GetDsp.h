#pragma once

#include "DSP.h"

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
};

/** Reads a ".nam" capture file and builds its model, with loudness, input level and expected
    rate taken from the file. Every call builds an independent model. Throws std::runtime_error
    (or a JSON library error) with a text for the user when the file cannot be played. */
std::unique_ptr<DSP> get_dsp (const std::filesystem::path& path, DspLoadOptions options = {});

/** Builds the model described by one capture object ("architecture", "config", "weights",
    "sample_rate", "metadata"), as held in a file or inside a container. */
std::unique_ptr<DSP> create_dsp (const nlohmann::json& capture, DspLoadOptions options = {});

} // namespace nam
