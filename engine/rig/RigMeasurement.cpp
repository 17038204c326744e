#include "RigMeasurement.h"

#include "engine/VornProcessor.h"
#include "engine/rig/VarNumber.h"
#include "store/PlayedDi.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vorn
{
namespace
{
constexpr double kRate = RigLoudness::kSampleRate;
constexpr int kBlock = RigLoudness::kBlockSize;
// A tone bake takes well under a second; a cabinet still busy after this long (a convolver that
// never got its response) is measured as it is rather than waited for without end.
constexpr double kSettleLimitMs = 15000.0;
// The fade-in after a preparation lasts tens of milliseconds; two seconds of silence is plenty.
constexpr int kFadeInLimitBlocks = (int) (2.0 * kRate) / kBlock;

double now() noexcept { return juce::Time::getMillisecondCounterHiRes(); }

bool on (const VornProcessor& p, const char* id)
{
    const auto* value = p.apvts.getRawParameterValue (id);
    return value != nullptr && value->load() > 0.5f;
}

/** No tone waiting for its bake and every convolver idle, in cab A and, while it runs, cab B. */
bool cabinetsRest (const VornProcessor& chain)
{
    const bool cabBRuns = on (chain, "cabBOn");
    for (const auto* cab : { &chain.cabA, &chain.cabB.cab })
    {
        if (cab != &chain.cabA && ! cabBRuns)
            continue; // cab B swaps only while it plays
        // The request flags first: a bake hands its response to a convolver before the flag drops.
        if (cab->toneWorkPending())
            return false;
        for (const auto& conv : cab->toneConv)
            if (conv.state.load() != dsp::ToneConv::kIdle)
                return false;
    }
    return true;
}

/** The chain's output is neither fading nor held silent around a model swap. */
bool swapDone (const VornProcessor& p) { return p.swapGain >= 1.0f && ! p.swapFading; }
} // namespace

RigMeasurement::RigMeasurement (const juce::ValueTree& rig)
{
    auto start = now();
    processor = std::make_unique<VornProcessor> (VornProcessor::Options { false, false });
    auto& p = *processor;
    p.setPlayConfigDetails (2, 2, kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);
    timings.startupMs = now() - start;

    start = now();
    p.applyRigTree (rig);
    p.runDeferredWork();
    p.dispatchPendingMessages(); // the apply's change notice, to nobody: nothing left posted

    // The rig plays below its own level and without a match trim of its own.
    auto& state = p.apvts.state;
    state.setProperty ("matchOn", false, nullptr);
    state.setProperty ("rigTrimDb", doubleOr (state.getProperty ("rigTrimDb"), 0.0) - RigLoudness::kLevelShiftDb, nullptr);
    p.syncNonRealtimeState();
    timings.applyMs = now() - start;
}

RigMeasurement::~RigMeasurement() = default;

bool RigMeasurement::atRest() const
{
    return atRest (*processor);
}

bool RigMeasurement::atRest (const VornProcessor& p)
{
    if (! cabinetsRest (p) || ! swapDone (p) || p.rizuvirur.anyPending())
        return false;
    // Chain B plays, and so bakes and swaps, only in the dual rig.
    return p.chainB == nullptr || ! on (p, "dualOn") || cabinetsRest (*p.chainB);
}

void RigMeasurement::playSilence (int blocks)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
}

bool RigMeasurement::settle (const ShouldStop& stop) { return settle (*processor, stop, timings); }

bool RigMeasurement::settle (VornProcessor& p, const ShouldStop& stop, Timings& timings)
{
    auto start = now();
    // The loader turns 2 when done, or back to 0 when its thread could not start.
    while (p.rizuvirurLoader.state() == 1)
    {
        if (stop())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    timings.waitMs += now() - start;

    // Silence moves the swaps along (their crossfades run on the audio side) while the tone
    // threads bake; a short sleep leaves them the core when there is only one.
    start = now();
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    while (! atRest (p) && now() - start < kSettleLimitMs)
    {
        if (stop())
            return false;
        buffer.clear();
        p.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    timings.settleMs += now() - start;
    return true;
}

bool RigMeasurement::restart() { return restart (*processor, timings); }

bool RigMeasurement::restart (VornProcessor& p, Timings& timings)
{
    const auto start = now();
    p.prepareToPlay (kRate, kBlock);
    // The doubler's drift runs on across preparations (a device that starts again does not
    // restart it), so the measurement starts it from its seeds: a doubled rig then hears the same
    // drift whatever was rendered through the processor before.
    p.doubler.restart();
    if (p.chainB != nullptr)
        p.chainB->doubler.restart();
    timings.settleMs += now() - start;
    // A preparation completes every convolver's swap at once; it must not have asked for a bake.
    return cabinetsRest (p) && (p.chainB == nullptr || ! on (p, "dualOn") || cabinetsRest (*p.chainB));
}

bool RigMeasurement::fadeIn (VornProcessor& p, const ShouldStop& stop, Timings& timings)
{
    // The preparation fades the chain in (after fading out and holding what played before);
    // that takes the same number of samples every time, so the DI starts at the same point.
    const auto start = now();
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    for (int i = 0; i < kFadeInLimitBlocks && ! swapDone (p); ++i)
    {
        if (stop())
            return false;
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    timings.settleMs += now() - start;
    return true;
}

void RigMeasurement::bringToRest (VornProcessor& p, Timings& timings)
{
    const auto never = [] { return false; };
    // A restart that asked for more baking settles again; the third try goes on with whatever rests.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (settle (p, never, timings) && restart (p, timings))
            break;
}

bool RigMeasurement::render (const ShouldStop& stop)
{
    auto& p = *processor;
    if (! fadeIn (p, stop, timings))
        return false;

    auto start = now();
    juce::MidiBuffer midi;
    const bool bass = RigLoudness::isBassRig (p);
    const auto di = bass ? loud::makePlayedBassDi (kRate) : loud::makePlayedDi (kRate);
    const int length = di.getNumSamples();
    timings.diMs = now() - start;

    // The DI on the left input, silence on the right; each block is rendered in place in the result.
    start = now();
    juce::AudioBuffer<float> result (2, length);
    result.copyFrom (0, 0, di, 0, 0, length);
    result.clear (1, 0, length);
    for (int first = 0; first < length; first += kBlock)
    {
        if (stop())
            return false;
        juce::AudioBuffer<float> block (result.getArrayOfWritePointers(), 2, first, std::min (kBlock, length - first));
        midi.clear();
        p.processBlock (block, midi);
    }
    timings.renderMs = now() - start;

    start = now();
    const auto shift = RigLoudness::kLevelShiftDb;
    loudness = RigLoudness::integratedLoudness (result.getReadPointer (0), result.getReadPointer (1), length, shift);
    peakDb = RigLoudness::samplePeakDb (result.getReadPointer (0), result.getReadPointer (1), length, (float) shift);
    trimDb = RigLoudness::trimDb (loudness, peakDb, bass);
    timings.loudnessMs = now() - start;
    return true;
}

float RigMeasurement::measure (const juce::ValueTree& rig, double* loudness, float* peak, Timings* timings)
{
    auto m = std::make_unique<RigMeasurement> (rig);
    bringToRest (*m->processor, m->timings);
    m->render ([] { return false; });

    if (loudness != nullptr)
        *loudness = m->loudness;
    if (peak != nullptr)
        *peak = m->peakDb;
    const float trim = RigLoudness::roundToHundredth (m->trimDb);
    const auto parts = m->timings;
    const auto start = now();
    m.reset();
    if (timings != nullptr)
    {
        *timings = parts;
        timings->teardownMs = now() - start;
    }
    return trim;
}

} // namespace vorn
