#pragma once

#include <array>
#include <cstdint>

namespace vorn
{
class VornProcessor;

/** The one road from the state tree to the chain: reads the rig extras, version markers, orders
    and input setup of the processor's state (and the few parameters whose change needs work off
    the audio thread) and publishes them into the members the chain reads, each by one atomic
    exchange; the cabinets get their types, voices and tones. On the main instance chain B is
    routed and synced after chain A. Message thread only. */
class StateSync
{
public:
    StateSync() = delete;

    static void run (VornProcessor& p);

    /** A board order as one word: the unit at position i in bits 4i..4i+3. */
    static std::uint64_t packPedalOrder (const std::array<int, 13>& order) noexcept;
    /** A post-cab order as one word: the unit at position i in bits 2i..2i+1. */
    static std::uint16_t packPostOrder (const std::array<int, 4>& order) noexcept;
};

} // namespace vorn
