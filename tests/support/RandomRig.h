#pragma once

// Seeded random rigs made the way a player makes them: every rig parameter moved through the
// host's setter, capture and IR files loaded through the processor's loaders, board orders and
// rig extras set. Used by the rig round-trip test, which also writes its rigs as fuzz seeds.

#include "AppliedRigChecks.h"
#include "CabSimTestSupport.h"
#include "engine/Params.h"
#include "engine/VornProcessor.h"
#include "engine/factory/RigParamClasses.h"
#include "engine/rig/RigTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace vorntest
{
/** Capture and IR files for random rigs (writeRigFiles) in a folder of their own, under names no
    capture search takes for a test file. */
struct RandomRigFiles
{
    RandomRigFiles()
    {
        writeRigFiles (folder.dir, juce::File (VORN_TESTDATA_DIR));
        for (int n = 1; n <= 3; ++n)
            captures.add (folder.dir.getChildFile ("capture-" + juce::String (n) + ".nam"));
        for (int n = 1; n <= 4; ++n)
            irs.add (folder.dir.getChildFile ("ir-" + juce::String (n) + ".wav"));
    }

    cabtest::TempDir folder;
    juce::Array<juce::File> captures, irs;
};

/** Values a rig apply would change on its way in (migrations of older rigs, files the rig does
    not name): a random rig keeps clear of them so that it reads back exactly. */
inline bool changedOnApply (const juce::String& id)
{
    return id == "anOn"            // the multi-capture amp's bass and keys hand-over
           || id == "orShimOn"     // the octave pedal's old shimmer moves to the reverb
           || id == "dualLink";    // mirrors chain A onto chain B from a timer
}

/** Moves the processor (chain A, and chain B where `chainB`) to a random rig for `seed`, through
    the same setters a player's edits go through. Message thread, before any block is played. */
inline void makeRandomRig (vorn::VornProcessor& p, const RandomRigFiles& files, unsigned seed)
{
    std::mt19937 rng (seed);
    const auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    const auto chance = [&rng] { return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng); };

    const bool withCapture = pick (2) == 0;
    std::array<bool, 4> withPedal {};
    for (auto& on : withPedal)
        on = pick (3) == 0;

    auto randomise = [&] (vorn::VornProcessor& chain)
    {
        for (auto* raw : chain.getParameters())
        {
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (raw);
            if (param == nullptr)
                continue;
            const auto id = param->getParameterID();
            if (vorn::RigTree::isSessionOnly (id) || vorn::isPresetGlobal (id) || changedOnApply (id)
                || (chain.isChainB && vorn::isChainBForced (id)))
                continue;
            float value = param->convertTo0to1 (param->convertFrom0to1 (chance()));
            if (id == "ampModel" && ! chain.isChainB)
            {
                // Without its file the CAPTURE amp falls back to a built-in one on apply.
                const int model = withCapture ? pick (4) : pick (3);
                value = param->convertTo0to1 ((float) (model == 3 && ! withCapture ? 0 : model));
            }
            // A capture pedal without its file is switched off on apply (chain B gets none here).
            for (int n = 0; n < 4; ++n)
                if (id == vorn::pid::pcap (n, "On") && (chain.isChainB || ! withPedal[(size_t) n]))
                    value = 0.0f;
            param->beginChangeGesture();
            param->setValueNotifyingHost (value);
            param->endChangeGesture();
        }
    };

    if (withCapture)
        p.loadAmpCapture (files.captures[pick (files.captures.size())], true);
    for (int n = 0; n < 4; ++n)
        if (withPedal[(size_t) n])
            p.loadPedalCapture (n, files.captures[pick (files.captures.size())]);
    for (int mic = 0; mic < 2; ++mic)
        if (pick (2) == 0)
            p.loadIr (mic, files.irs[pick (files.irs.size())]);
    for (int mic = 0; mic < 2; ++mic)
        if (pick (2) == 0)
            p.loadIrB (files.irs[pick (files.irs.size())], mic);
    if (pick (2) == 0)
        p.loadSpaceIr (files.irs[pick (files.irs.size())]);

    randomise (p);
    if (p.chainB != nullptr)
    {
        randomise (*p.chainB);
        p.forceChainBRouting();
    }
    // Tempo and rig extras on a 0.01 grid: the rig file keeps numbers to 15 significant digits,
    // so an arbitrary double comes back a few units in the last place apart.
    const auto grid = [] (double v) { return std::round (v * 100.0) / 100.0; };
    p.tempoBpm = grid (30.0 + 270.0 * chance());

    std::array<int, 13> order {};
    for (int i = 0; i < 13; ++i)
        order[(size_t) i] = i;
    std::shuffle (order.begin(), order.end(), rng);
    p.setPedalOrder (order);
    p.setRigMatchDb ((float) grid (-6.0 + 12.0 * chance()));

    auto& state = p.apvts.state;
    static const char* const postOrders[] = { "sd,mg,mi,sg", "mi,sg,sd,mg", "sg,mi,mg,sd" };
    state.setProperty ("postOrder", postOrders[pick (3)], nullptr);
    for (const auto* key : { "cabCleanLows", "cabMirrorA", "tlBalance", "quClassic", "puComp", "cabVoice",
                             "headroomGuard", "cabSumLows", "quOc2" })
        state.setProperty (key, pick (2) == 0, nullptr);
    static const int shimmerStyles[] = { 0, 6, 9 };
    state.setProperty ("shimStyle", (double) shimmerStyles[pick (3)], nullptr);
    for (const auto* key : { "rigTrimDb", "lrTrim", "slWetLoDb", "quSubDrive", "capTrim" })
        state.setProperty (key, grid (-3.0 + 6.0 * chance()), nullptr);
    state.setProperty ("pedU", pick (32), nullptr);
    state.setProperty ("hgVoice", pick (3), nullptr);
    state.setProperty ("pmTight", chance() < 0.5f ? 0.0 : grid (1.0 + 9.0 * chance()), nullptr);
    p.syncNonRealtimeState();
}
} // namespace vorntest
