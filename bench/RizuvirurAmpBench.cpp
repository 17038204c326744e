// Speed of the gain-ladder amp on one core, 48 kHz, blocks of 128, with the embedded BLAST 1 captures
// and the hiss limiter as the processor sets them up: the knob at rest (one capture) and the knob
// moving (two captures blending, a third kept warm on silence), each without and with the 2x capture
// oversampling these slots get by default. "xRealTime" is seconds of audio per second of computing.

#include "VornArt.h"
#include "engine/RizuvirurAmp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr int kBank = 3; // BLAST 1

/** The amp with one bank of embedded captures loaded and adopted; built once, shared by the runs. */
vorn::RizuvirurAmp& ampWithBank()
{
    static std::unique_ptr<vorn::RizuvirurAmp> amp = []
    {
        auto a = std::make_unique<vorn::RizuvirurAmp>();
        a->prepare (kRate, kBlock);
        const auto folder = juce::File::createTempFile ("rizuvirur-bench");
        folder.createDirectory();
        for (int i = 0; i < VornArt::namedResourceListSize; ++i)
        {
            const juce::String file (VornArt::originalFilenames[i]);
            int bank = -1, slot = -1;
            if (! file.endsWith (".nam") || ! vorn::parseRizuvirurModelName (file, bank, slot) || bank != kBank)
                continue;
            int size = 0;
            const char* data = VornArt::getNamedResource (VornArt::namedResourceList[i], size);
            const auto copy = folder.getChildFile (file);
            copy.replaceWithData (data, (size_t) size);
            if (a->slots[bank][slot].load (copy).isEmpty())
                a->loaded[bank][slot] = true;
        }
        folder.deleteRecursively();
        a->applyPending (true);
        return a;
    }();
    return *amp;
}

/** Decaying 110 Hz notes, so the captures see a playing level. */
std::vector<float> guitarInput (size_t n)
{
    std::vector<float> input (n);
    for (size_t i = 0; i < n; ++i)
        input[i] = 0.3f * std::exp (-(float) (i % 24000) / 12000.0f) * std::sin (2.0f * 3.14159265f * 110.0f * (float) i / (float) kRate);
    return input;
}

void run (benchmark::State& state, bool knobMoving, int oversampling)
{
    auto& amp = ampWithBank();
    for (auto& slot : amp.slots[kBank])
    {
        slot.osFactor = oversampling;
        slot.osPending = true;
    }
    const auto input = guitarInput ((size_t) kBlock * 750);
    std::vector<float> block ((size_t) kBlock);
    vorn::dsp::AmpSettings settings;
    settings.model = 3;

    // The knob moves in a 0.4 s triangle between 3 and 6: g025/g050 and g050/g075 blend in turn,
    // and the capture just left stays warm.
    long blockIndex = 0;
    auto knobAt = [&] (long b)
    {
        if (! knobMoving)
            return 5.0f;
        const double phase = std::fmod ((double) b * kBlock / kRate, 0.4) / 0.4;
        return (float) (3.0 + 3.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase));
    };
    for (int i = 0; i < 400; ++i, ++blockIndex) // settle: oversampling in place, weights and warm-keeping steady
    {
        std::copy (input.begin(), input.begin() + kBlock, block.begin());
        settings.gain = knobAt (blockIndex);
        amp.process (block.data(), kBlock, settings, kBank, true);
    }

    size_t pos = 0;
    for (auto _ : state)
    {
        std::copy (input.begin() + (long) pos, input.begin() + (long) pos + kBlock, block.begin());
        settings.gain = knobAt (blockIndex++);
        amp.process (block.data(), kBlock, settings, kBank, true);
        benchmark::DoNotOptimize (block.data());
        pos = (pos + kBlock) % input.size();
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
    state.counters["oversampled"] = amp.slots[kBank][3].osActive.load() ? 1 : 0;
}

void BM_Rizuvirur_AtRest (benchmark::State& s) { run (s, false, 0); }
void BM_Rizuvirur_AtRest_Os2x (benchmark::State& s) { run (s, false, 2); }
void BM_Rizuvirur_KnobMoving (benchmark::State& s) { run (s, true, 0); }
void BM_Rizuvirur_KnobMoving_Os2x (benchmark::State& s) { run (s, true, 2); }

} // namespace

BENCHMARK (BM_Rizuvirur_AtRest)->MinTime (2.0);
BENCHMARK (BM_Rizuvirur_AtRest_Os2x)->MinTime (2.0);
BENCHMARK (BM_Rizuvirur_KnobMoving)->MinTime (2.0);
BENCHMARK (BM_Rizuvirur_KnobMoving_Os2x)->MinTime (2.0);
