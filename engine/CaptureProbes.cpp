#include "CaptureProbes.h"

#include "EnvTuning.h"
#include "NamSlot.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <tuple>

namespace vorn
{

namespace
{
    void runBlock (nam::DSP& model, float* in, float* out, int n)
    {
        model.process (&in, &out, n);
    }

    /** The probe chord for a rate, length and peak, made once: its hundreds of thousands of sines
        and exponentials cost as much as a tenth of a capture's probes, and a bank of captures
        probes with the same chord. Kept for the last few figures asked for; loading threads,
        under the mutex. */
    std::shared_ptr<const std::vector<float>> sharedProbeChord (double fs, int length, float peak)
    {
        using Key = std::tuple<double, int, float>;
        static std::mutex lock;
        static std::vector<std::pair<Key, std::shared_ptr<const std::vector<float>>>> kept;
        const Key key { fs, length, peak };
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (const auto& entry : kept)
                if (entry.first == key)
                    return entry.second;
        }
        auto chord = std::make_shared<const std::vector<float>> (probeChord (fs, length, peak));
        const std::lock_guard<std::mutex> guard (lock);
        if (kept.size() >= 4)
            kept.erase (kept.begin());
        kept.emplace_back (key, chord);
        return chord;
    }
} // namespace

std::vector<float> probeChord (double fs, int length, float peak)
{
    std::vector<float> chord ((size_t) std::max (0, length), 0.0f);
    const struct { double f0, p0; } series[] = { { 82.41, 0.0 }, { 123.47, 1.3 }, { 164.81, 2.6 } };
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (const auto& s : series)
        for (int k = 1; k <= 24; ++k)
        {
            if (k * s.f0 > 0.45 * fs)
                break;
            for (size_t n = 0; n < chord.size(); ++n)
            {
                const double t = (double) n / fs;
                chord[n] += (float) ((1.0 / k) * std::exp (-(3.0 + 0.5 * k) * t) * std::sin (twoPi * k * s.f0 * t + 0.7 * k + s.p0));
            }
        }

    float found = 0.0f;
    for (auto v : chord)
        found = std::max (found, std::abs (v));
    const float scale = peak / std::max (found, 1e-9f);
    for (auto& v : chord)
        v *= scale;
    return chord;
}

void measureDriveCompDb (nam::DSP& model, double fs, int blockSize, float* out)
{
    static const float kPeak = []
    {
        const double v = EnvTuning::number ("VORN_COMP_PROBE_DB", "-6");
        return v <= -100.0 ? 0.0f : (float) std::pow (10.0, v / 20.0);
    }();

    const int L = (int) (0.45 * fs);
    const auto kept = sharedProbeChord (fs, L, kPeak);
    const auto& chord = *kept;
    const int R = L + (int) (0.05 * fs); // the chord, then 50 ms for the model to settle
    std::vector<float> in ((size_t) blockSize), outBlock ((size_t) blockSize);

    double level[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        const float g = std::pow (10.0f, NamSlot::kCompDb[i] / 20.0f);
        double sum = 0.0;
        long count = 0;
        for (int pos = 0; pos < R;)
        {
            const int n = std::min (blockSize, R - pos);
            for (int j = 0; j < n; ++j)
                in[(size_t) j] = pos + j < L ? g * chord[(size_t) (pos + j)] : 0.0f;
            runBlock (model, in.data(), outBlock.data(), n);
            for (int j = 0; j < n && pos + j < L; ++j)
                if (std::isfinite (outBlock[(size_t) j]))
                {
                    sum += (double) outBlock[(size_t) j] * outBlock[(size_t) j];
                    ++count;
                }
            pos += n;
        }
        const double d = count < 2 ? 1.0 : (double) count;
        level[i] = 10.0 * std::log10 (std::max (1e-20, sum / d));
    }

    for (int i = 0; i < 6; ++i)
        out[i] = (float) juce::jlimit (-18.0, 18.0, level[3] - level[i]);

    if (EnvTuning::text ("VORN_COMP_DEBUG", "0") == "1")
        for (int i = 0; i < 6; ++i)
            std::cerr << "capture GAIN make-up at " << NamSlot::kCompDb[i] << " dB drive: " << out[i] << " dB\n";
}

void measureSaturationDb (nam::DSP& model, double fs, int blockSize, float* out)
{
    const int L = (int) (0.25 * fs);
    const int S = (int) (0.05 * fs); // the model's attack is not part of its gain
    const auto kept = sharedProbeChord (fs, L, 0.5f);
    const auto& chord = *kept;
    double E = 0.0;
    for (auto v : chord)
        E += (double) v * v;
    const double rms = std::sqrt (E / std::max (1, L));

    std::vector<float> in ((size_t) blockSize), outBlock ((size_t) blockSize), silence ((size_t) L);

    // What the model puts out on its own (noise floor, offset, warm-up ringing).
    model.ResetAndPrewarm (fs, blockSize);
    for (int pos = 0; pos < L;)
    {
        const int n = std::min (blockSize, L - pos);
        std::fill (in.begin(), in.begin() + n, 0.0f);
        runBlock (model, in.data(), outBlock.data(), n);
        std::copy (outBlock.begin(), outBlock.begin() + n, silence.begin() + pos);
        pos += n;
    }

    const float q = (float) (3.1622776601683795e-05 / rms); // chord at -90 dBFS RMS

    auto pass = [&] (float G)
    {
        model.ResetAndPrewarm (fs, blockSize);
        double inE = 0.0, outE = 0.0;
        for (int pos = 0; pos < L;)
        {
            const int n = std::min (blockSize, L - pos);
            for (int j = 0; j < n; ++j)
                in[(size_t) j] = G * chord[(size_t) (pos + j)];
            runBlock (model, in.data(), outBlock.data(), n);
            for (int j = 0; j < n; ++j)
            {
                const int p = pos + j;
                const double e = (double) outBlock[(size_t) j] - (double) silence[(size_t) p];
                if (p >= S && std::isfinite (e))
                {
                    inE += (double) in[(size_t) j] * in[(size_t) j];
                    outE += e * e;
                }
            }
            pos += n;
        }
        return 10.0 * std::log10 (std::max (1e-30, outE) / std::max (1e-30, inE));
    };

    for (int i = 0; i < 9; ++i)
    {
        const float g = std::pow (10.0f, NamSlot::kSatDb[i] / 20.0f);
        const double small = pass (g * q);
        const double large = pass (g);
        out[i] = (float) juce::jlimit (-20.0, 80.0, small - large);
    }

    if (EnvTuning::text ("VORN_SAT_DEBUG", "0") == "1")
        for (int i = 0; i < 9; ++i)
            std::cerr << "saturation depth at " << NamSlot::kSatDb[i] << " dB drive: " << out[i] << " dB\n";
}

} // namespace vorn
