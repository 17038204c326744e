#pragma once

#include <array>
#include <cstdint>

namespace vorn
{

class VornProcessor;

/** The pre-effect pedal board: the thirteen board units on the mono working signal in the order
    the player arranged them, each under its own on/off crossfade, with the level trims that
    match some pedals to their bypassed level, the Palm Tight / hiss tamer / synth stage after
    the later of HORIZON and NEUTRON, and the duck that hides a change of order. Audio thread;
    allocates, locks and waits for nothing (capture slots are only try-locked). */
struct PedalBoardStage
{
    /** Board unit ids as the packed order stores them. */
    enum UnitId : int
    {
        horizonId = 0, neutronId, pulsarId, vodoveId, crescentId, orbitId, cepheidId,
        capture1Id, capture2Id, capture3Id, capture4Id, zazozuveId, fuzzId,
        numUnits
    };

    /** Entries of VornProcessor::pedalTrim. */
    enum TrimIndex : int { trimNeutron = 0, trimCepheid, trimVodove, trimOrbit, trimCrescent };

    /** Runs the board on x (n samples) in place. `keysPass`: the board plays for the keys signal
        (every pedal that is on stays on the board, the synth stage returns at once). */
    static void run (VornProcessor& p, float* x, int n, bool keysPass) noexcept;

    /** The 13 unit ids of a packed order, entry 0 first (ids above 12 leave a position empty). */
    static std::array<int, 13> unpack (std::uint64_t code) noexcept;

    /** The position after which the Palm Tight / hiss tamer / synth stage runs: the last
        position holding HORIZON or NEUTRON, -1 (before the board) when neither is there. */
    static int stagePosition (const std::array<int, 13>& ids) noexcept;

    /** Glides a pedal's level trim toward `target` over a 30 ms time scale per chunk, landing
        exactly, and applies it to x. */
    static void applyTrim (VornProcessor& p, int index, float target, float* x, int n) noexcept;

    /** NEUTRON's trim target for the trim flags ("pedU") and the classic switch. */
    static float neutronTrimTarget (int flags, bool classic) noexcept;

    /** The order duck after the walk: falls 10 ms on the old order, holds 20 ms of silence once
        the new order is adopted, rises 40 ms on the new one. */
    static void orderDuck (VornProcessor& p, float* x, int n) noexcept;
};

} // namespace vorn
