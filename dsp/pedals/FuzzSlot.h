#pragma once

#include "Durevudavev.h"
#include "Plasma.h"

#include <vector>

namespace vorn::dsp
{

/** The board's fuzz slot: one position that plays PLASMA while `fzOn` is on, else
    DUREVUDAVEV while `syOn` is on, with the slot's own 15 ms on/off crossfade against the dry
    signal and the engines' start-up resets.

    - Switching the slot on from fully bypassed resets the engine that starts (PLASMA's two
      voicings, or DUREVUDAVEV).
    - A change of the rig's "fuzzV" marker resets PLASMA; a marker below 2 picks its first
      voicing.
    - While the slot fades out, the engine that was playing keeps playing until the fade
      reaches 0, so switching PLASMA off never plays a stale DUREVUDAVEV.

    Audio thread only after prepare(); process() allocates, locks and logs nothing. */
class FuzzSlot
{
public:
    /** The raw parameter values of one chunk. */
    struct Controls
    {
        bool fzOn = false, syOn = false;
        int fuzzV = 2;   // the rig marker, from the state sync
        float fzFuzz = 0.65f, fzTone = 0.6f, fzLevel = 0.5f, fzStarve = 0.0f;
        bool fzBass = false;
        float syCircuit = 2.0f, syFuzz = 0.7f, syTone = 0.5f, syLevel = 0.5f, syBias = 0.38f,
              syTemp = 0.3f, syGate = 0.0f;
    };

    enum class Engine
    {
        none,
        plasma,
        durevudavev
    };

    /** Prepares both engines at the host rate in Hz and sizes the dry copy for chunks of up
        to maxBlock samples; the slot starts fully bypassed. Allocates: message thread. */
    void prepare (double sampleRate, int maxBlock);

    /** Runs one chunk of the mono pedal buffer in place. */
    void process (float* x, int n, const Controls& c) noexcept;

    /** The crossfade position, 0 bypassed .. 1 fully on. */
    float fade() const noexcept { return position; }

    /** The engine that played the last chunk (none while fully bypassed). */
    Engine playing() const noexcept { return engine; }

    Durevudavev& durevudavev() noexcept { return sing; }
    Plasma& plasma() noexcept { return plasmaEngine; }

private:
    void runEngine (float* x, int n, const Controls& c) noexcept;

    Durevudavev sing;
    Plasma plasmaEngine;
    std::vector<float> dry;
    float position = 0.0f, fadeStep = 0.0f;
    Engine engine = Engine::none;
    int lastFuzzV = 2;
};

} // namespace vorn::dsp
