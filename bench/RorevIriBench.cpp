// Cost of the harmoniser with all four voices on, at 48 kHz in stereo blocks of 128, on a played
// guitar DI. "xRealTime" is seconds of audio per second of CPU over the run; "slowestBlockMs" the
// longest single block (a block holding splices and a pitch analysis) in the thread's own CPU
// time, so a busy machine's preemptions do not count, and "slowestShare" that block as a share of
// the block's 2.67 ms; "slowestWallMs" is the same block on the wall clock, preemptions and all.
// "FourSplices" forces all four voices to splice in the same block, with an analysis in it too:
// the worst block the harmoniser can meet. Both also give the median and 99.9th percentile block.

#include "dsp/pitch/RorevIri.h"
#include "tests/support/SignalSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr double kBlockMs = 1000.0 * kBlock / kRate;

struct Rig
{
    Rig()
    {
        harmoniser.prepare (kRate);
        input = vorntest::pluckedDi (kRate, 8.0);
        // The default voices: a 2nd, 4th and 7th step up and an octave down, all on.
        const int steps[4] = { 2, 4, 7, -7 };
        const float pans[4] = { -0.45f, 0.45f, 0.0f, 0.0f };
        for (int v = 0; v < 4; ++v)
            voices[(size_t) v] = { true, steps[v], 0.7f, pans[v] };
    }

    /** One block at `pos`; returns its wall-clock time in seconds and leaves its CPU time in `cpu`. */
    double block (size_t pos)
    {
        std::copy (input.begin() + (long) pos, input.begin() + (long) pos + kBlock, left.begin());
        for (int i = 0; i < kBlock; ++i)
            right[(size_t) i] = 0.8f * left[(size_t) i];
        float* ch[2] { left.data(), right.data() };
        timespec c0 {}, c1 {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &c0);
        const auto t0 = std::chrono::steady_clock::now();
        harmoniser.process (ch, 2, kBlock, input.data() + pos, 4, 1, voices, 0.5f);
        const auto t1 = std::chrono::steady_clock::now();
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &c1);
        benchmark::DoNotOptimize (left.data());
        cpu = (double) (c1.tv_sec - c0.tv_sec) + 1e-9 * (double) (c1.tv_nsec - c0.tv_nsec);
        return std::chrono::duration<double> (t1 - t0).count();
    }

    size_t next (size_t pos) const { return pos + 2 * kBlock <= input.size() ? pos + kBlock : 0; }

    vorn::dsp::RorevIri harmoniser;
    double cpu = 0.0;
    std::array<vorn::dsp::VoiceSettings, 4> voices;
    std::vector<float> input, left = std::vector<float> (kBlock), right = std::vector<float> (kBlock);
};

struct Tally
{
    double cpu = 0.0, slowestCpu = 0.0, slowestWall = 0.0;
    std::vector<double> times;

    void add (benchmark::State& state, double wall, double blockCpu)
    {
        state.SetIterationTime (wall);
        cpu += blockCpu;
        slowestCpu = std::max (slowestCpu, blockCpu);
        slowestWall = std::max (slowestWall, wall);
        times.push_back (blockCpu);
    }

    /** Besides the slowest block, the median and the 99.9th percentile: on a shared machine the
        very slowest block is often an interrupt or a neighbour's cache traffic, not our work. */
    void report (benchmark::State& state)
    {
        state.counters["xRealTime"] = (double) times.size() * kBlock / kRate / std::max (cpu, 1e-12);
        state.counters["slowestBlockMs"] = 1000.0 * slowestCpu;
        state.counters["slowestShare"] = 1000.0 * slowestCpu / kBlockMs;
        state.counters["slowestWallMs"] = 1000.0 * slowestWall;
        if (times.empty())
            return;
        std::sort (times.begin(), times.end());
        state.counters["medianBlockMs"] = 1000.0 * times[times.size() / 2];
        state.counters["p999BlockMs"] = 1000.0 * times[std::min (times.size() - 1, times.size() * 999 / 1000)];
    }
};

void BM_RorevIriFourVoices (benchmark::State& state)
{
    Rig rig;
    size_t pos = 0;
    for (int b = 0; b < 400; ++b, pos = rig.next (pos))  // past the first analyses and the gain ramps
        rig.block (pos);
    Tally tally;
    for (auto _ : state)
    {
        const double wall = rig.block (pos);
        tally.add (state, wall, rig.cpu);
        pos = rig.next (pos);
    }
    tally.report (state);
}
BENCHMARK (BM_RorevIriFourVoices)->UseManualTime()->MinTime (3.0)->Unit (benchmark::kMicrosecond);

void BM_RorevIriFourSplices (benchmark::State& state)
{
    Rig rig;
    size_t pos = 0;
    for (int b = 0; b < 400; ++b, pos = rig.next (pos))
        rig.block (pos);
    Tally tally;
    for (auto _ : state)
    {
        // Every tap one sample from the end of its line, and the detector one sample from its
        // next analysis.
        for (auto& s : rig.harmoniser.shifter)
        {
            s.fading = false;
            s.readDelay = s.ratio > 1.0f ? s.minDelay + 1.0 : s.maxDelay - 1.0;
        }
        rig.harmoniser.detHop = 127;
        rig.harmoniser.detDecimPhase = 3;
        const double wall = rig.block (pos);
        tally.add (state, wall, rig.cpu);
        pos = rig.next (pos);
    }
    tally.report (state);
}
BENCHMARK (BM_RorevIriFourSplices)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
