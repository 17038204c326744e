#pragma once

namespace vorn
{

class VornProcessor;
namespace dsp { class Vodove; }

/** The VODOVE octave stage: drives a Vodove unit in fixed 16-sample grids (so its output does
    not depend on how the host cuts blocks), runs the pitch detector every fourth grid, glides
    the unit's tuning toward the detected pitch by at most 12 % per grid, and applies VODOVE's
    level trim. It plays ahead of the board in bass mode, at VODOVE's board position otherwise,
    and one unit per channel behind the amp when the FX loop is on. Audio thread; allocates,
    locks and waits for nothing. */
struct VodoveStage
{
    /** -2.4 dB: VODOVE's trim when "pedU" asks for it. */
    static constexpr float kTrim = 0.758577585f;

    /** Copies the rig extras into the three units and sets their sub generator: the front unit
        takes the grid generator unless bass mode plays (the keys pass always takes it); the
        loop units take it unless the classic flip-flop is asked for. Once per board run. */
    static void configure (VornProcessor& p, bool keysPass) noexcept;

    /** The grid loop on one unit: n samples of x in place at the three level knobs (0..1). */
    static void runUnit (dsp::Vodove& unit, float* x, int n, float sub, float up, float dry) noexcept;

    /** The mono stage on the front unit (board position, bass mode), with the trim. */
    static void run (VornProcessor& p, float* x, int n) noexcept;

    /** The FX-loop stage: channel c on loop unit c (at most two), then the trim on every channel. */
    static void runLoop (VornProcessor& p, float* const* ch, int numChannels, int n) noexcept;

    /** Bass mode, first pass: VODOVE plays on the input ahead of the board and the bass split,
        under its board crossfade; the board then skips it. */
    static void runBassFront (VornProcessor& p, float* x, int n) noexcept;

    /** VODOVE's level trim (shared by its three places): glides toward -2.4 dB when bit value 4
        of `flags` is set, else toward unity, over a 30 ms time scale per chunk, landing exactly. */
    static void trim (float& gain, int flags, double sampleRate, float* const* ch, int numChannels, int n) noexcept;
};

} // namespace vorn
