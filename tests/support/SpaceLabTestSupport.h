#pragma once

// Access to the reverb engine's running state for its tests, and small drivers that play
// buffers through it in chunks as the chain does.

#include "dsp/reverb/Legacy174SpaceLab.h"
#include "dsp/reverb/SpaceLab.h"

#include <algorithm>
#include <vector>

namespace vorn::dsp
{
struct SpaceLabInspector
{
    static SpaceLab::NetState& net (SpaceLab& s) { return s.net; }
    static SpaceFreeze& freeze (SpaceLab& s) { return s.spectralFreeze; }
    static bool inputOpen (const SpaceLab& s) { return s.inputOpen; }
    static bool twinActive (const SpaceLab& s) { return s.twinActive; }
    static bool hasTwin (const SpaceLab& s) { return s.twin != nullptr; }
    static int xfadeSamples (const SpaceLab& s) { return s.xfadeSamples; }
    static int commitAfter (const SpaceLab& s) { return s.commitAfter; }
    // The older engine's loop hold and string tank.
    static float holdGain (const SpaceLab& s) { return s.holdGain; }
    static float tankGate (const SpaceLab& s) { return s.tankGate; }
    static float tankEnvHold (const SpaceLab& s) { return s.tankEnvHold; }
    static float stringTankOut (const SpaceLab& s) { return s.tankA.shimmerOut; }
};

namespace legacy174
{
struct LegacySpaceLabInspector
{
    static dsp::SpaceLab& engine (SpaceLab& s) { return s; }
};
} // namespace legacy174
} // namespace vorn::dsp

namespace vorntest
{
using Inspect = vorn::dsp::SpaceLabInspector;

/** Plays left/right through the engine in place, in chunks of `block` samples. */
inline void playStereo (vorn::dsp::SpaceLab& lab, std::vector<float>& left, std::vector<float>& right,
                        const vorn::dsp::ReverbSettings& s, int block = 128)
{
    for (size_t pos = 0; pos < left.size(); pos += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, left.size() - pos);
        float* ch[2] { left.data() + pos, right.data() + pos };
        lab.process (ch, 2, n, s);
    }
}
} // namespace vorntest
