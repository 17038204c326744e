#include "CaptureProbes.h"

#include "EnvTuning.h"
#include "NamSlot.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <vector>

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

namespace
{
    /** The drive probe's chord peak, read once per process. */
    float driveProbePeak()
    {
        static const float kPeak = []
        {
            const double v = EnvTuning::number ("VORN_COMP_PROBE_DB", "-6");
            return v <= -100.0 ? 0.0f : (float) std::pow (10.0, v / 20.0);
        }();
        return kPeak;
    }

    /** The drive probe's chord and lengths for a rate: L samples of chord, then 50 ms for the
        model to settle, R in all. */
    struct DriveRuns
    {
        int L = 0, R = 0;
        std::shared_ptr<const std::vector<float>> chord;

        explicit DriveRuns (double fs)
            : L ((int) (0.45 * fs)), R (L + (int) (0.05 * fs)), chord (sharedProbeChord (fs, L, driveProbePeak()))
        {
        }

        static float gainOf (int i) noexcept { return std::pow (10.0f, NamSlot::kCompDb[i] / 20.0f); }
    };

    /** Plays run i of the drive probe into a model as it stands, from sample `from` of the run (a
        place where the run's own walk cuts a block), and returns the level of the chord's part
        (dB); the silent tail is played but not measured. */
    double playDriveRun (nam::DSP& model, const DriveRuns& runs, int i, int from, int blockSize, std::vector<float>& in,
                         std::vector<float>& outBlock)
    {
        const auto& chord = *runs.chord;
        const float g = DriveRuns::gainOf (i);
        double sum = 0.0;
        long count = 0;
        for (int pos = from; pos < runs.R;)
        {
            const int n = std::min (blockSize, runs.R - pos);
            for (int j = 0; j < n; ++j)
                in[(size_t) j] = pos + j < runs.L ? g * chord[(size_t) (pos + j)] : 0.0f;
            runBlock (model, in.data(), outBlock.data(), n);
            for (int j = 0; j < n && pos + j < runs.L; ++j)
                if (std::isfinite (outBlock[(size_t) j]))
                {
                    sum += (double) outBlock[(size_t) j] * outBlock[(size_t) j];
                    ++count;
                }
            pos += n;
        }
        const double d = count < 2 ? 1.0 : (double) count;
        return 10.0 * std::log10 (std::max (1e-20, sum / d));
    }

    void writeDriveMakeUp (const double* level, float* out)
    {
        for (int i = 0; i < 6; ++i)
            out[i] = (float) juce::jlimit (-18.0, 18.0, level[3] - level[i]);

        if (EnvTuning::text ("VORN_COMP_DEBUG", "0") == "1")
            for (int i = 0; i < 6; ++i)
                std::cerr << "capture GAIN make-up at " << NamSlot::kCompDb[i] << " dB drive: " << out[i] << " dB\n";
    }

    /** Runs jobs 0 .. count-1 on up to `threads` threads, the calling one among them (fewer when
        no thread can be started), and rethrows the first failure after all have stopped. */
    template <typename Job>
    void runJobs (int count, int threads, Job&& job)
    {
        std::atomic<int> next { 0 };
        auto work = [&]
        {
            for (int r; (r = next.fetch_add (1)) < count;)
                job (r);
        };
        std::vector<std::future<void>> helpers;
        for (int t = 1; t < std::min (threads, count); ++t)
        {
            try
            {
                helpers.push_back (std::async (std::launch::async, work));
            }
            catch (const std::system_error&)
            {
                break; // no thread to be had: fewer threads take the jobs
            }
        }
        std::exception_ptr failure;
        try
        {
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
            next.store (count); // the helpers stop after their current job
        }
        for (auto& h : helpers)
        {
            try
            {
                h.get();
            }
            catch (...)
            {
                if (failure == nullptr)
                    failure = std::current_exception();
            }
        }
        if (failure != nullptr)
            std::rethrow_exception (failure);
    }
} // namespace

void measureDriveCompDb (nam::DSP& model, double fs, int blockSize, float* out)
{
    const DriveRuns runs (fs);
    std::vector<float> in ((size_t) blockSize), outBlock ((size_t) blockSize);

    // No reset between the levels: each starts from the state the previous one left.
    double level[6] = {};
    for (int i = 0; i < 6; ++i)
        level[i] = playDriveRun (model, runs, i, 0, blockSize, in, outBlock);
    writeDriveMakeUp (level, out);
}

void measureDriveCompDbOnCopies (const nam::DSP& model, const nam::DSP& warm, double fs, int blockSize, float* out,
                                 int threads)
{
    const DriveRuns runs (fs);
    const int memory = model.GetMemorySamples();
    // Where the previous level's run is replayed from: the last place its walk cuts a block at
    // least the model's memory before its end.
    const int replayFrom = memory >= 0 && memory <= runs.R ? (runs.R - memory) / blockSize * blockSize : -1;
    double level[6] = {};
    if (replayFrom < 0)
    {
        auto m = model.clone();
        if (m == nullptr)
            throw std::runtime_error ("the model has no copy");
        std::vector<float> in ((size_t) blockSize), outBlock ((size_t) blockSize);
        for (int i = 0; i < 6; ++i)
            level[i] = playDriveRun (*m, runs, i, 0, blockSize, in, outBlock);
        writeDriveMakeUp (level, out);
        return;
    }

    // Level 0 starts from the model as it stands; level i from a warmed-up copy that has heard
    // the end of level i - 1 again, which leaves it in the very state level i - 1 left.
    runJobs (6, threads, [&] (int i)
    {
        auto m = i == 0 ? model.clone() : warm.clone();
        if (m == nullptr)
            throw std::runtime_error ("the model has no copy");
        std::vector<float> in ((size_t) blockSize), outBlock ((size_t) blockSize);
        if (i > 0)
            playDriveRun (*m, runs, i - 1, replayFrom, blockSize, in, outBlock);
        level[i] = playDriveRun (*m, runs, i, 0, blockSize, in, outBlock);
    });
    writeDriveMakeUp (level, out);
}

namespace
{
    /** The saturation probe's chord and lengths for a rate: L samples of chord, the first S of
        every run not measured. */
    struct SaturationRuns
    {
        int L = 0, S = 0;
        std::shared_ptr<const std::vector<float>> chord;
        float q = 0.0f; // the gain that puts the chord at -90 dBFS RMS

        explicit SaturationRuns (double fs)
            : L ((int) (0.25 * fs)), S ((int) (0.05 * fs)), chord (sharedProbeChord (fs, L, 0.5f))
        {
            double E = 0.0;
            for (auto v : *chord)
                E += (double) v * v;
            const double rms = std::sqrt (E / std::max (1, L));
            q = (float) (3.1622776601683795e-05 / rms);
        }

        /** Input gain of run r: run 0 is the silence, then a quiet and a loud run per drive. */
        float gainOf (int r) const noexcept
        {
            if (r == 0)
                return 0.0f;
            const float g = std::pow (10.0f, NamSlot::kSatDb[(r - 1) / 2] / 20.0f);
            return (r - 1) % 2 == 0 ? g * q : g;
        }

        static constexpr int kRuns = 1 + 2 * 9;
    };

    /** Plays run r of the probe into a model as it stands and keeps its L output samples. */
    void renderSaturationRun (nam::DSP& model, const SaturationRuns& runs, int r, int blockSize, std::vector<float>& in,
                              float* out)
    {
        const auto& chord = *runs.chord;
        const float G = runs.gainOf (r);
        for (int pos = 0; pos < runs.L;)
        {
            const int n = std::min (blockSize, runs.L - pos);
            if (r == 0)
                std::fill (in.begin(), in.begin() + n, 0.0f);
            else
                for (int j = 0; j < n; ++j)
                    in[(size_t) j] = G * chord[(size_t) (pos + j)];
            runBlock (model, in.data(), out + pos, n);
            pos += n;
        }
    }

    /** The gain (dB) of run r from its output, the silence response taken away sample by sample;
        samples before the skip and differences that are not finite count in neither energy. */
    double saturationRunGainDb (const SaturationRuns& runs, int r, const float* out, const float* silence)
    {
        const auto& chord = *runs.chord;
        const float G = runs.gainOf (r);
        double inE = 0.0, outE = 0.0;
        for (int p = 0; p < runs.L; ++p)
        {
            const float x = G * chord[(size_t) p];
            const double e = (double) out[p] - (double) silence[p];
            if (p >= runs.S && std::isfinite (e))
            {
                inE += (double) x * x;
                outE += e * e;
            }
        }
        return 10.0 * std::log10 (std::max (1e-30, outE) / std::max (1e-30, inE));
    }

    void writeSaturationDepths (const double* gainDb, float* out)
    {
        for (int i = 0; i < 9; ++i)
            out[i] = (float) juce::jlimit (-20.0, 80.0, gainDb[1 + 2 * i] - gainDb[2 + 2 * i]);

        if (EnvTuning::text ("VORN_SAT_DEBUG", "0") == "1")
            for (int i = 0; i < 9; ++i)
                std::cerr << "saturation depth at " << NamSlot::kSatDb[i] << " dB drive: " << out[i] << " dB\n";
    }
} // namespace

void measureSaturationDb (nam::DSP& model, double fs, int blockSize, float* out)
{
    const SaturationRuns runs (fs);
    std::vector<float> in ((size_t) blockSize), silence ((size_t) runs.L), played ((size_t) runs.L);

    // What the model puts out on its own (noise floor, offset, warm-up ringing), then every run
    // from the same warmed-up start.
    double gainDb[SaturationRuns::kRuns] = {};
    for (int r = 0; r < SaturationRuns::kRuns; ++r)
    {
        model.ResetAndPrewarm (fs, blockSize);
        renderSaturationRun (model, runs, r, blockSize, in, r == 0 ? silence.data() : played.data());
        if (r > 0)
            gainDb[r] = saturationRunGainDb (runs, r, played.data(), silence.data());
    }
    writeSaturationDepths (gainDb, out);
}

void measureSaturationDbOnCopies (const nam::DSP& warm, double fs, int blockSize, float* out, int threads)
{
    const SaturationRuns runs (fs);
    const int L = runs.L;
    // Every run starts from a copy of the warmed-up model, the state a reset and warm-up leaves,
    // so the runs are independent and the threads take them in any order; the gains are then
    // reckoned in the probe's own order.
    std::vector<float> played ((size_t) SaturationRuns::kRuns * (size_t) L);
    runJobs (SaturationRuns::kRuns, threads, [&] (int r)
    {
        auto model = warm.clone();
        if (model == nullptr)
            throw std::runtime_error ("the model has no copy");
        std::vector<float> in ((size_t) blockSize);
        renderSaturationRun (*model, runs, r, blockSize, in, played.data() + (size_t) r * (size_t) L);
    });

    double gainDb[SaturationRuns::kRuns] = {};
    for (int r = 1; r < SaturationRuns::kRuns; ++r)
        gainDb[r] = saturationRunGainDb (runs, r, played.data() + (size_t) r * (size_t) L, played.data());
    writeSaturationDepths (gainDb, out);
}

} // namespace vorn
