// Speed on one core at 48 kHz in blocks of 128 samples of TIME LAB in ping-pong with full
// modulation and feedback (its dearest setting), and of the slow-down player at 75 % speed (the
// time stretcher running, with an A/B loop jumping back). "xRealTime" is seconds of audio per
// second of computing; the goals are 200 for TIME LAB and 100 for the player.

#include "dsp/time/Player.h"
#include "dsp/time/TimeLab.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}

void TimeLabPingPongModulated (benchmark::State& state)
{
    vorn::dsp::TimeLab lab;
    lab.prepare (kRate);
    lab.balanceTarget = 1.0f;
    std::vector<float> l (1 << 16), r (1 << 16);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = dist (rng), r[i] = dist (rng);
    float a[kBlock], b[kBlock];
    float* ch[2] { a, b };
    size_t pos = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            a[i] = l[pos + (size_t) i], b[i] = r[pos + (size_t) i];
        pos = (pos + kBlock) % l.size();
        lab.process (ch, 2, kBlock, 375.0f, 0.6f, 0.5f, 1.0f, 6000.0f, 120.0f, true, 0.7f);
        benchmark::DoNotOptimize (a[0]);
    }
    setRealTimeCounter (state);
}
BENCHMARK (TimeLabPingPongModulated);

void PlayerAt75Percent (benchmark::State& state)
{
    vorn::dsp::Player player;
    player.prepare (kRate);
    auto track = std::make_shared<vorn::dsp::PlayerTrack>();
    const int length = (int) (20 * kRate);
    track->trackBuffer.setSize (2, length);
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-0.05f, 0.05f);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)   // a chord with a little noise: peaks all over the spectrum
            track->trackBuffer.setSample (c, i, 0.2f * (float) (std::sin (0.0577 * i) + std::sin (0.0727 * i + c)
                                                              + std::sin (0.0865 * i)) + dist (rng));
    player.setTrack (track);
    player.loopA = 1.0f;
    player.loopB = 9.0f;
    player.command = vorn::dsp::Player::playPause;
    float a[kBlock], b[kBlock];
    float* ch[2] { a, b };
    for (auto _ : state)
    {
        std::fill (a, a + kBlock, 0.0f);
        std::fill (b, b + kBlock, 0.0f);
        player.process (ch, 2, kBlock, 75.0f, -6.0f);
        benchmark::DoNotOptimize (a[0]);
    }
    setRealTimeCounter (state);
}
BENCHMARK (PlayerAt75Percent);

} // namespace
