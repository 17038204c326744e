#pragma once

// What must hold after any chunk was handed to the session restore, however damaged: the
// session-restore fuzz target and its replay test in the ordinary build check the same things.

#include "engine/rig/SessionReader.h"
#include "engine/rig/SessionRestore.h"
#include "support/AppliedRigChecks.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vorntest
{
/** Stands in for the loudness match's background re-measurement of an older session: gives up at
    once, so no rig is rendered on the pool thread while the next chunk is restored. */
inline std::optional<float> noRemeasure (const juce::ValueTree&, const vorn::RigMatch::Job&)
{
    return std::nullopt;
}

/** Every parameter's normalised value, chain A's then chain B's. */
inline std::vector<float> bothChainsParameters (const vorn::VornProcessor& p)
{
    std::vector<float> values;
    for (const vorn::VornProcessor* chain : { &p, static_cast<const vorn::VornProcessor*> (p.chainB.get()) })
        if (chain != nullptr)
            for (auto* param : chain->getParameters())
                values.push_back (param->getValue());
    return values;
}

/** The processor's own chunk whose round trip (saved, read back, restored) the fuzzer made last,
    and how many times in a row. Twice means restoring it gave a state that saves the same bytes
    again: a state with this chunk has been checked, and a chunk the reader refuses leaves it so. */
struct RoundTripMemo
{
    juce::MemoryBlock chunk;
    int times = 0;

    bool settled() const noexcept { return times >= 2; }
};

/** Restores `data` into `p` as the host's setStateInformation does (the re-measurement stood in
    for), then checks: every parameter of both chains finite and inside 0..1, one block of a quiet
    tone played finite, and the processor's own chunk read back and restored into it again with
    every parameter of both chains as it was. The first failure as text; empty when all hold.
    With a `memo` (the fuzzer's), an own chunk byte for byte the one whose round trip was made
    the last two times in a row is not restored once more. `read`, when given, is what
    SessionReader::read made of `data`, restored as it is instead of reading the bytes again. */
inline juce::String restoredSessionProblem (vorn::VornProcessor& p, const void* data, int size,
                                            juce::AudioBuffer<float>& buffer, double sampleRate, double& phase,
                                            RoundTripMemo* memo = nullptr,
                                            std::optional<vorn::SessionReader::Contents> read = std::nullopt)
{
    if (read.has_value())
        vorn::SessionRestore::restore (p, std::move (*read), size, noRemeasure);
    else
        vorn::SessionRestore::restore (p, data, size, noRemeasure);
    if (auto problem = parameterProblem (p); problem.isNotEmpty())
        return problem;
    if (p.chainB != nullptr)
        if (auto problem = parameterProblem (*p.chainB); problem.isNotEmpty())
            return problem;
    if (auto problem = playedBlockProblem (p, buffer, sampleRate, phase); problem.isNotEmpty())
        return problem;

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (memo != nullptr && memo->settled() && saved == memo->chunk)
        return {};
    auto own = vorn::SessionReader::read (saved.getData(), (int) saved.getSize());
    if (! own.has_value())
        return "the processor's own chunk does not read back";
    const auto before = bothChainsParameters (p);
    // The capture amp with no capture is kept by a chunk that names no files (the files stay as
    // they were), but a chunk naming an empty capture switches it to the closest built-in amp
    // with a notice: that one change, on either chain, is the restore doing its job.
    const int countA = p.getParameters().size();
    struct EmptyCaptureAmp { const vorn::VornProcessor* chain; int index; };
    std::vector<EmptyCaptureAmp> emptyCaptureAmps;
    for (const auto* chain : { &p, p.chainB.get() })
        if (chain != nullptr)
            if (auto* ampModel = chain->apvts.getParameter ("ampModel");
                ampModel != nullptr && chain->ampCapturePath.isEmpty()
                && juce::roundToInt (chain->apvts.getRawParameterValue ("ampModel")->load()) == 3)
                emptyCaptureAmps.push_back ({ chain, ampModel->getParameterIndex() + (chain == &p ? 0 : countA) });
    vorn::SessionRestore::restore (p, std::move (*own), (int) saved.getSize(), noRemeasure);
    const auto after = bothChainsParameters (p);
    if (after.size() != before.size())
        return "restoring the processor's own chunk changed its parameter count";
    for (size_t i = 0; i < before.size(); ++i)
        if (after[i] != before[i])
        {
            const auto switchedAway = [&] (const EmptyCaptureAmp& a)
            {
                return a.index == (int) i && juce::roundToInt (a.chain->apvts.getRawParameterValue ("ampModel")->load()) != 3
                       && a.chain->pendingNotice.startsWith ("Capture not found: (no file).");
            };
            if (std::any_of (emptyCaptureAmps.begin(), emptyCaptureAmps.end(), switchedAway))
                continue;
            const bool onA = (int) i < countA;
            const auto& chain = onA ? p : *p.chainB;
            return juce::String (onA ? "chain A " : "chain B ") + "parameter "
                   + chain.getParameters()[onA ? (int) i : (int) i - countA]->getName (64) + " went from "
                   + juce::String (before[i]) + " to " + juce::String (after[i]) + " through its own chunk";
        }
    if (memo != nullptr)
    {
        if (saved == memo->chunk)
            ++memo->times;
        else
        {
            memo->chunk = std::move (saved);
            memo->times = 1;
        }
    }
    return {};
}

/** The lighter check for a chunk the session reader refuses, for a processor whose state a
    settled RoundTripMemo holds: the restore returns before it takes anything from such a chunk,
    so every parameter of both chains must stay as it was, and one block of a quiet tone must play
    finite. The round trip of the processor's own chunk is not made again: it is the memo's. The
    first failure as text; empty when all hold. */
inline juce::String refusedSessionProblem (vorn::VornProcessor& p, const void* data, int size,
                                           juce::AudioBuffer<float>& buffer, double sampleRate, double& phase)
{
    const auto before = bothChainsParameters (p);
    vorn::SessionRestore::restore (p, data, size, noRemeasure);
    if (bothChainsParameters (p) != before)
        return "a chunk the session reader refuses changed a parameter";
    return playedBlockProblem (p, buffer, sampleRate, phase);
}
} // namespace vorntest
