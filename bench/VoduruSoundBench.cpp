// Cost of the synth's sound per factory patch as a multiple of real time ("xRealTime") at 48 kHz
// in blocks of 128: a four-note chord struck every 2 s for 6 s, Glide off. "voicesSounding": the
// most voices heard at once (the bench fails a patch whose allowed voices do not all sound).
// "slowestBlockShare": the slowest block of a pass as a share of the block's 2.67 ms, the median
// over five passes, timed in thread CPU time. On a busy machine a constant amount of work per
// block still shows single blocks several times slower than the rest (the thread is disturbed by
// others), so that figure carries the machine's noise. "steadySlowestBlockShare" takes, block by
// block, the least time over the passes (disturbance only ever adds time) and reports the
// slowest of those: the synth's own worst block.

#include "BenchChords.h"
#include "dsp/synth/VoduruEngine.h"
#include "VornArt.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
} // namespace

static void BM_VoduruSound (benchmark::State& state)
{
    static const std::vector<float> input = vornbench::strummedChords (kRate, true);
    // The processor's audio callback flushes denormals to zero; so does this bench.
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr | 0x8040);
    const int patch = (int) state.range (0);
    vorn::dsp::voduru::Engine engine;
    vorn::dsp::voduru::loadViolinBank (engine.violin, VornArt::voduru_violin_bin, (size_t) VornArt::voduru_violin_binSize);
    engine.setPatch (patch);
    engine.prepare (kRate);
    std::vector<float> left (kBlock), right (kBlock);
    std::vector<double> slowest;
    std::vector<double> leastPerBlock (input.size() / kBlock, 1e9);
    long blocks = 0;
    int mostVoices = 0;
    double energy = 0.0;
    for (auto _ : state)
    {
        engine.reset();
        double worst = 0.0;
        for (size_t pos = 0; pos + kBlock <= input.size(); pos += kBlock)
        {
            const double t0 = vornbench::threadSeconds();
            engine.process (input.data() + pos, left.data(), right.data(), kBlock);
            const double seconds = vornbench::threadSeconds() - t0;
            worst = std::max (worst, seconds);
            auto& least = leastPerBlock[pos / kBlock];
            least = std::min (least, seconds);
            ++blocks;
            int sounding = 0;
            for (const auto& v : engine.voices)
                sounding += v.sounding() ? 1 : 0;
            mostVoices = std::max (mostVoices, sounding);
            energy += (double) left[0] * left[0];
        }
        benchmark::DoNotOptimize (left.data());
        slowest.push_back (worst);
    }
    const bool violin = engine.patch.name == std::string ("SOLO VIOLIN");
    const int allowed = violin ? 0 : std::min (1 + engine.patch.chordVoices, (int) vorn::dsp::voduru::Engine::kVoices);
    if (mostVoices < allowed || ! (energy > 0.0))
    {
        static std::string message;
        message = "the voices the patch allows do not all sound: " + std::to_string (mostVoices) + " of " + std::to_string (allowed);
        state.SkipWithError (message.c_str());
    }
    _mm_setcsr (savedCsr);
    std::sort (slowest.begin(), slowest.end());
    state.SetLabel (engine.patch.name);
    state.counters["voicesSounding"] = mostVoices;
    state.counters["xRealTime"] = benchmark::Counter ((double) blocks * kBlock / kRate, benchmark::Counter::kIsRate);
    state.counters["slowestBlockShare"] = slowest.empty() ? 0.0 : slowest[slowest.size() / 2] / (kBlock / kRate);
    state.counters["steadySlowestBlockShare"] = *std::max_element (leastPerBlock.begin(), leastPerBlock.end()) / (kBlock / kRate);
}
BENCHMARK (BM_VoduruSound)->DenseRange (0, 13)->Unit (benchmark::kMillisecond)->Iterations (5);
