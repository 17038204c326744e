/*
 * Turns a capture into a model ready for sizing. get_dsp() vets the path and file size, parses the
 * JSON and hands it to create_dsp(), which looks up a parser by architecture. That parser yields a
 * ModelConfig, and the config builds the DSP from the weight list. The work limits are applied
 * twice: to the weight count before the config is parsed, then to the count and warm-up length
 * together once the model can state it. Metadata and the prewarm flag are set last, on the
 * finished model.
 */
#include "GetDsp.h"

#include "Container.h"
#include "JsonRead.h"
#include "LSTM.h"
#include "Limits.h"
#include "WaveNetFactory.h"

#include <algorithm>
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

using ConfigParser = std::unique_ptr<ModelConfig> (*) (const json& config, double sampleRate, const DspLoadOptions& options);

std::unique_ptr<ModelConfig> waveNetConfig (const json& config, double sampleRate, const DspLoadOptions& options)
{
    return wavenet::create_config (config, sampleRate, options.wavenet_fast_path);
}

std::unique_ptr<ModelConfig> lstmConfig (const json& config, double sampleRate, const DspLoadOptions& options)
{
    // Parsed before the hook is tried, so a bad config throws here even when a fast path is set,
    // and the hook is offered checked sizes only.
    const lstm::Shape shape = lstm::parse_shape (config);
    if (options.lstm_fast_path != nullptr)
        if (auto fast = options.lstm_fast_path (config, sampleRate))
            return fast;
    return std::make_unique<lstm::LSTMConfig> (shape);
}

std::unique_ptr<ModelConfig> containerConfig (const json& config, double sampleRate, const DspLoadOptions& options)
{
    return container::create_config (config, sampleRate, options.wavenet_fast_path);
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
        { "WaveNet", &waveNetConfig },
        { "LSTM", &lstmConfig },
        { "SlimmableContainer", &containerConfig },
    };
    for (const auto& e : kParsers)
        if (architecture == e.architecture)
            return e.parser;
    // Null instead of a throw, so that create_dsp() can name the unknown architecture in its
    // error.
    return nullptr;
}

// Metadata is optional: an entry that is absent or of the wrong type is skipped, and the model
// keeps its "has no loudness" or "has no input level" state.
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

/** Refuses a model that could not keep up with any audio device, or whose warm-up alone (run at
    every reset, several times per load) would keep the loader busy for minutes. */
void checkWork (std::uint64_t weightCount, std::uint64_t samples)
{
    if (samples > limits::kMaxPrewarmSamples)
        fail ("Capture", "its receptive field of " + std::to_string (samples) + " samples is longer than the "
                             + std::to_string (limits::kMaxPrewarmSamples) + " this player supports");
    // Order matters: samples is at most 2^18 by now and weightCount at most 2^20 when the product
    // is formed, so it stays within 2^38 and can't wrap. A model of 2^20 weights may warm up for
    // 4096 samples at most, since 2^20 x 4096 = 2^32.
    if (weightCount > limits::kMaxWeightsPerSample || weightCount * samples > limits::kMaxPrewarmWork)
        fail ("Capture", "the model is too large to play in real time (" + std::to_string (weightCount)
                             + " weights over a receptive field of " + std::to_string (samples) + " samples)");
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
    // Taken now because the list is moved into create() below, while the second check still needs
    // its length.
    const std::uint64_t weightCount = weights.size();
    // With 0 samples only the per-sample limit can trip, which refuses an oversized list before
    // any model is built.
    checkWork (weightCount, 0);
    auto config = parser (capture.at ("config"), sampleRate, options);
    auto dsp = config->create (std::move (weights), sampleRate);
    // The max() keeps a negative count from turning into a huge unsigned one.
    checkWork (weightCount, (std::uint64_t) std::max (0, dsp->GetPrewarmSamples()));

    applyMetadata (capture, *dsp);
    dsp->SetPrewarmOnReset (options.prewarm_on_reset);
    return dsp;
}

std::unique_ptr<DSP> get_dsp (const std::filesystem::path& path, DspLoadOptions options)
{
    // Checked before opening: a FIFO or device would block the reader, and a huge file would
    // take many times its size in memory once parsed.
    std::error_code ec;
    // With ec passed, a missing or unreachable path gives false instead of a filesystem_error, so
    // it ends in the same message.
    if (! std::filesystem::is_regular_file (path, ec))
        throw std::runtime_error ("Can't read capture file " + path.string() + " (not a regular file)");
    const auto bytes = std::filesystem::file_size (path, ec);
    // Must come before the size test: on failure file_size() returns the largest possible value,
    // which would be reported as a file that is too large.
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
        // Only the byte offset is kept from the library's error; the type becomes the
        // runtime_error that callers expect.
        throw std::runtime_error ("Capture file is not valid JSON (at byte " + std::to_string (e.byte) + ")");
    }
    return create_dsp (capture, options);
}

} // namespace nam
