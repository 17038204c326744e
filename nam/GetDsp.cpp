#include "GetDsp.h"

#include "Container.h"
#include "JsonRead.h"
#include "LSTM.h"
#include "Limits.h"
#include "WaveNetFactory.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nam
{

using json = nlohmann::json;
using namespace json_read;

namespace
{

using ConfigParser = std::unique_ptr<ModelConfig> (*) (const json& config, double sampleRate);

std::unique_ptr<ModelConfig> lstmConfig (const json& config, double)
{
    return std::make_unique<lstm::LSTMConfig> (lstm::parse_shape (config));
}

/** The model families this kit plays, keyed by the file's "architecture". */
ConfigParser parserFor (const std::string& architecture)
{
    struct Entry
    {
        const char* architecture;
        ConfigParser parser;
    };
    static constexpr Entry kParsers[] = {
        { "WaveNet", &wavenet::create_config },
        { "LSTM", &lstmConfig },
        { "SlimmableContainer", &container::create_config },
    };
    for (const auto& e : kParsers)
        if (architecture == e.architecture)
            return e.parser;
    return nullptr;
}

void applyMetadata (const json& capture, DSP& dsp)
{
    if (! has (capture, "metadata") || ! capture.at ("metadata").is_object())
        return;
    const json& meta = capture.at ("metadata");
    if (has (meta, "loudness") && meta.at ("loudness").is_number())
        dsp.SetLoudness (meta.at ("loudness").get<double>());
    if (has (meta, "input_level_dbu") && meta.at ("input_level_dbu").is_number())
        dsp.SetInputLevel (meta.at ("input_level_dbu").get<double>());
}

} // namespace

std::unique_ptr<DSP> create_dsp (const json& capture, DspLoadOptions options)
{
    if (! capture.is_object() || ! capture.contains ("architecture") || ! capture.contains ("config"))
        fail ("Capture", "not a capture model (no architecture/config)");
    if (! capture.at ("architecture").is_string())
        fail ("Capture", "\"architecture\" must be a name");

    const std::string architecture = capture.at ("architecture").get<std::string>();
    const ConfigParser parser = parserFor (architecture);
    if (parser == nullptr)
        throw std::runtime_error ("Unsupported capture architecture \"" + architecture + "\"");

    const double sampleRate = read_sample_rate (capture);
    std::vector<float> weights = read_weights (capture);
    auto config = parser (capture.at ("config"), sampleRate);
    auto dsp = config->create (std::move (weights), sampleRate);

    applyMetadata (capture, *dsp);
    dsp->SetPrewarmOnReset (options.prewarm_on_reset);
    return dsp;
}

std::unique_ptr<DSP> get_dsp (const std::filesystem::path& path, DspLoadOptions options)
{
    std::error_code ec;
    const auto bytes = std::filesystem::file_size (path, ec);
    if (ec)
        throw std::runtime_error ("Can't read capture file " + path.string());
    if (bytes > limits::kMaxFileBytes)
        throw std::runtime_error ("Capture file is too large (" + std::to_string (bytes / (1024 * 1024)) + " MB)");

    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("Can't read capture file " + path.string());

    json capture;
    try
    {
        capture = json::parse (in);
    }
    catch (const json::parse_error& e)
    {
        throw std::runtime_error (std::string ("Capture file is not valid JSON: ") + e.what());
    }
    return create_dsp (capture, options);
}

} // namespace nam
