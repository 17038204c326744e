#pragma once

#include <atomic>

namespace vorn::dsp
{

/** Which BINARY doubler engine a chain asks for, published for the audio thread.

    `engine` is the rig's doubler version: 1 the CLASSIC engine, anything else the current one.
    `legacyEffects` is set while the rig predates the current effects (its effects version is
    below 2); the current engine then plays its legacy-effects variant. The non-realtime state
    sync, rig loading and the post-effects page write them (message thread); the doubler reads
    them once per chunk (audio thread). Defaults: the current engine, flag clear. */
struct BinaryVersion
{
    std::atomic<int> engine { 2 };
    std::atomic<bool> legacyEffects { false };

    /** The engine number in force: 1 when `engine` is 1, else 2. */
    int requestedEngine() const noexcept { return engine.load (std::memory_order_relaxed) == 1 ? 1 : 2; }
    bool legacy() const noexcept { return legacyEffects.load (std::memory_order_relaxed); }
};

} // namespace vorn::dsp
