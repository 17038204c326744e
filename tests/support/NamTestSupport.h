#pragma once

// Shared helpers of the capture-kit tests: conformance files, rendering as the references were
// rendered, and the error-to-signal measure.

#include "nam/DSP.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace namtest
{

/** n values drawn evenly from -scale..scale, the same for the same seed. */
inline std::vector<float> randomValues (size_t n, float scale, unsigned seed)
{
    return vorntest::whiteNoise (n, seed, scale);
}

inline std::filesystem::path namDataDir()
{
    return std::filesystem::path (VORN_TESTDATA_DIR) / "nam";
}

inline std::filesystem::path modelPath (const std::string& file)
{
    return namDataDir() / "models" / file;
}

/** The first channel of a 32-bit float WAV file (the conformance files' format); empty when
    the file is missing or in another format. */
inline std::vector<float> readWav (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    auto u32 = [&bytes] (size_t at) { std::uint32_t v; std::memcpy (&v, bytes.data() + at, 4); return v; };
    auto u16 = [&bytes] (size_t at) { std::uint16_t v; std::memcpy (&v, bytes.data() + at, 2); return v; };
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return {};

    int channels = 0;
    bool isFloat32 = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const size_t size = u32 (at + 4), body = at + 8;
        if (body + size > bytes.size())
            return {};
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            const auto format = u16 (body); // 3: IEEE float; 0xFFFE: extensible, float sub-format assumed
            channels = u16 (body + 2);
            isFloat32 = (format == 3 || format == 0xFFFE) && u16 (body + 14) == 32;
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0 && isFloat32 && channels > 0)
        {
            std::vector<float> mono (size / (4 * (size_t) channels));
            for (size_t i = 0; i < mono.size(); ++i)
                std::memcpy (&mono[i], bytes.data() + body + 4 * i * (size_t) channels, 4);
            return mono;
        }
        at = body + size + (size & 1);
    }
    return {};
}

/** Runs the signal through the model in consecutive blocks (the last one shorter). */
inline std::vector<float> render (nam::DSP& model, const std::vector<float>& input, int block)
{
    std::vector<float> out (input.size(), 0.0f);
    for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, input.size() - pos);
        float* in = const_cast<float*> (input.data() + pos);
        float* o = out.data() + pos;
        model.process (&in, &o, n);
    }
    return out;
}

/** The references' setting: prewarm-on-reset off, ResetAndPrewarm(48000, 64), blocks of 64. */
inline std::vector<float> renderLikeReference (nam::DSP& model, const std::vector<float>& input)
{
    model.SetPrewarmOnReset (false);
    model.ResetAndPrewarm (48000.0, 64);
    return render (model, input, 64);
}

/** Error-to-signal ratio in dB: 10 log10 (sum (y - ref)^2 / sum ref^2). */
inline double esrDb (const std::vector<float>& y, const std::vector<float>& ref)
{
    double err = 0.0, sig = 0.0;
    const size_t n = std::min (y.size(), ref.size());
    for (size_t i = 0; i < n; ++i)
    {
        const double d = (double) y[i] - (double) ref[i];
        err += d * d;
        sig += (double) ref[i] * (double) ref[i];
    }
    if (y.size() != ref.size() || ! std::isfinite (err))
        return 1000.0;
    if (err == 0.0)
        return -std::numeric_limits<double>::infinity(); // identical
    return 10.0 * std::log10 (err / std::max (sig, 1e-300));
}

} // namespace namtest
