// Speed of the modulation units on one core at 48 kHz in blocks of 128 samples, at their
// default knob settings, as the chain runs them: the loop pedals per channel in stereo, the
// post-cabinet units on the stereo pair. "xRealTime" is seconds of audio per second of
// computing; the goal is 20 for each unit and 5 for each group of three together.

#include "dsp/modulation/Cepheid.h"
#include "dsp/modulation/Eclipse.h"
#include "dsp/modulation/Magnetar.h"
#include "dsp/modulation/Mira.h"
#include "dsp/modulation/OrbitVoices.h"
#include "dsp/modulation/SpinarFx.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// Input source shared by the benchmarks below: 65,536 samples of noise per channel, handed out
// block by block through the buffers a and b, so the stored noise is never altered by the units.
struct Stereo
{
    std::vector<float> l, r;
    size_t pos = 0;
    float a[kBlock] {}, b[kBlock] {};
    // These point into this object's own arrays, so a copied Stereo would still hand out the
    // buffers of the one it was copied from; each benchmark builds its own in place.
    float* ch[2] = { a, b };

    Stereo() : l (1 << 16), r (1 << 16)
    {
        // The fixed seed gives each run the same noise. Left and right take alternate draws, so
        // the two channels differ.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = dist (rng);
            r[i] = dist (rng);
        }
    }

    // The next block of the looped input, copied so every block processes fresh audio.
    float* const* next()
    {
        for (int i = 0; i < kBlock; ++i)
        {
            a[i] = l[pos + (size_t) i];
            b[i] = r[pos + (size_t) i];
        }
        // The length is exactly 512 blocks of 128, so pos comes back to 0 after the last block.
        // With a block size that doesn't divide 65,536, the reads at pos + i would run past the
        // end before the wrap.
        pos = (pos + kBlock) % l.size();
        return ch;
    }
};

void setRealTimeCounter (benchmark::State& state)
{
    // kIsRate divides the value by the measured time: 7,500 iterations are 960,000 samples, or 20
    // s of audio, which reads as 20 if they took one second. Call it after the loop, when
    // iterations() holds the full count.
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}

// Crescent and Cepheid process one channel per call, hence an object for each side with its own
// state; the single orbit object takes both channels at once.
struct LoopPedals
{
    vorn::dsp::OrbitVoices orbit;
    vorn::dsp::Eclipse crescent[2];
    vorn::dsp::Cepheid cepheid[2];

    LoopPedals()
    {
        orbit.prepare (kRate, kBlock);
        for (auto& c : crescent)
            c.prepare (kRate);
        for (auto& c : cepheid)
            c.prepare (kRate);
    }

    void orbitBlock (float* const* ch, int voice) { orbit.process (voice, ch, 2, kBlock, 0.35f, 0.45f, 0.35f); }
    void crescentBlock (float* const* ch)
    {
        for (int c = 0; c < 2; ++c)
            crescent[c].process (ch[c], kBlock, 0.35f, false);
    }
    void cepheidBlock (float* const* ch)
    {
        for (int c = 0; c < 2; ++c)
            cepheid[c].process (ch[c], kBlock, 0.35f, 0.928f, 0.75f, false, false, 0.0f);
    }
};

struct PostUnits
{
    vorn::dsp::Magnetar magnetar;
    vorn::dsp::Mira mira;
    vorn::dsp::SpinarFx spinar;

    PostUnits()
    {
        magnetar.prepare (kRate);
        mira.prepare (kRate);
        spinar.prepare (kRate);
    }

    void magnetarBlock (float* const* ch)
    {
        // The rate conversion sits in the per-block call, so it belongs to the timed work.
        magnetar.process (ch, 2, kBlock, vorn::dsp::Magnetar::rateHz (0.3f, false, 120.0), 0.6f, 0.45f, 0.5f, false,
                          0.5f, 0.5f, 0, 0);
    }
    void miraBlock (float* const* ch)
    {
        mira.process (ch, 2, kBlock, 0, vorn::dsp::Mira::rateHz (0.62f, false, 6, 120.0), 0.5f, 0.2f, false, -1.0);
    }
    void spinarBlock (float* const* ch) { spinar.process (ch, 2, kBlock, false, 0.0f, 0.5f, 1.0f, 1.0f); }
};

void BM_Orbit (benchmark::State& state)
{
    LoopPedals p;
    Stereo in;
    // next() runs inside the timed loop, so copying 256 samples counts towards the figure.
    for (auto _ : state)
        p.orbitBlock (in.next(), (int) state.range (0));
    setRealTimeCounter (state);
}
BENCHMARK (BM_Orbit)->Arg (0)->Arg (1)->Arg (2)->ArgName ("voice");

void BM_Crescent (benchmark::State& state)
{
    LoopPedals p;
    Stereo in;
    for (auto _ : state)
        p.crescentBlock (in.next());
    setRealTimeCounter (state);
}
BENCHMARK (BM_Crescent);

void BM_Cepheid (benchmark::State& state)
{
    LoopPedals p;
    Stereo in;
    for (auto _ : state)
        p.cepheidBlock (in.next());
    setRealTimeCounter (state);
}
BENCHMARK (BM_Cepheid);

void BM_LoopPedalsTogether (benchmark::State& state)
{
    LoopPedals p;
    Stereo in;
    for (auto _ : state)
    {
        // Fetched once per iteration so the three pedals run in series on the same buffers;
        // another next() between them would overwrite the previous pedal's output with new input.
        auto* ch = in.next();
        p.crescentBlock (ch);
        p.orbitBlock (ch, 0);
        p.cepheidBlock (ch);
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_LoopPedalsTogether);

void BM_Magnetar (benchmark::State& state)
{
    PostUnits p;
    Stereo in;
    for (auto _ : state)
        p.magnetarBlock (in.next());
    setRealTimeCounter (state);
}
BENCHMARK (BM_Magnetar);

void BM_Mira (benchmark::State& state)
{
    PostUnits p;
    Stereo in;
    for (auto _ : state)
        p.miraBlock (in.next());
    setRealTimeCounter (state);
}
BENCHMARK (BM_Mira);

void BM_Spinar (benchmark::State& state)
{
    PostUnits p;
    Stereo in;
    for (auto _ : state)
        p.spinarBlock (in.next());
    setRealTimeCounter (state);
}
BENCHMARK (BM_Spinar);

void BM_PostUnitsTogether (benchmark::State& state)
{
    PostUnits p;
    Stereo in;
    for (auto _ : state)
    {
        // One copy serves all three units here, whereas each single benchmark pays for its own.
        auto* ch = in.next();
        p.magnetarBlock (ch);
        p.miraBlock (ch);
        p.spinarBlock (ch);
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_PostUnitsTogether);

} // namespace
