// Cost of the two cabinets of the dual cab as a multiple of real time at 48 kHz in blocks of 128
// (the "xRealTime" counter): cab A and cab B, two mics each with 300 ms user IRs and baked tones
// (load of two cabinets, speaker swap, distance, angle), stereo. The blend of the two and the
// output analysis come on top in the chain. Goal for the whole stage: 10x real time.

#include "dsp/cab/DualCab.h"

#include "IrFileFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

std::vector<float> decayingNoise (int n, unsigned seed) { return benchir::decayingNoise (n, seed, kRate); }

/** A 300 ms IR written to a private temporary file, removed afterwards. */
struct IrFile : benchir::IrFile
{
    explicit IrFile (unsigned seed) : benchir::IrFile (seed, kRate) {}
};

struct Rig
{
    Rig()
    {
        vorn::dsp::MicTone tone;
        tone.ampTapOhms = 8;
        tone.otherCabOhms = 8;
        tone.speaker = 1;
        tone.distIn = 3.0f;
        tone.angleDeg = 20.0f;
        vorn::dsp::CabSim* cabs[2] { &cabA, &dual.cab };
        for (int c = 0; c < 2; ++c)
        {
            cabs[c]->prepare (kRate, kBlock);
            for (int m = 0; m < 2; ++m)
            {
                cabs[c]->loadIr (m, files[2 * c + m].file.getFile());
                cabs[c]->setTone (m, tone);
            }
        }
        input = decayingNoise ((int) kRate, 7);
        for (auto& x : input)
            x *= 0.3f;
        // Let the loads and bakes come into use before timing.
        for (int i = 0; i < 1500; ++i)
        {
            block (0);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    void block (size_t pos)
    {
        std::copy (input.begin() + (long) pos, input.begin() + (long) pos + kBlock, aLeft.begin());
        std::copy (aLeft.begin(), aLeft.end(), bLeft.begin());
        cabA.process (aLeft.data(), kBlock, micOn, levelDb, position, irOn, 0.5f, aRight.data(), true, &extras);
        dual.cab.process (bLeft.data(), kBlock, micOn, levelDb, position, irOn, 0.5f, bRight.data(), true, &extras);
    }

    IrFile files[4] { IrFile { 1 }, IrFile { 2 }, IrFile { 3 }, IrFile { 4 } };
    vorn::dsp::CabSim cabA;
    vorn::dsp::DualCab dual;
    std::vector<float> input;
    std::vector<float> aLeft = std::vector<float> (kBlock), aRight = aLeft, bLeft = aLeft, bRight = aLeft;
    bool micOn[2] { true, true };
    float levelDb[2] { 0.0f, -3.0f };
    float position[2] { 0.3f, 0.6f };
    bool irOn[2] { true, true };
    vorn::dsp::CabSim::MicExtras extras;
};

void BM_TwoCabinetsTwoMicsStereo (benchmark::State& state)
{
    Rig rig;
    size_t pos = 0;
    for (auto _ : state)
    {
        rig.block (pos);
        benchmark::DoNotOptimize (rig.aLeft.data());
        benchmark::DoNotOptimize (rig.bLeft.data());
        pos = (pos + kBlock + kBlock <= rig.input.size()) ? pos + kBlock : 0;
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                      benchmark::Counter::kIsRate);
    state.counters["tonesBaked"] = (double) (rig.cabA.toneRebuilds.load() + rig.dual.cab.toneRebuilds.load());
}
BENCHMARK (BM_TwoCabinetsTwoMicsStereo)->Unit (benchmark::kMicrosecond);
} // namespace
