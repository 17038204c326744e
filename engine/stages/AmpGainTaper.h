#pragma once

namespace vorn
{

/** The gain curves of the capture amps, which the amp knobs steer around a capture that has only
    one gain of its own: the bright cap's treble amount, the cut below the gain knee and the drive
    the gain knob asks for. Pure functions; any thread. */
struct AmpGainTaper
{
    /** The bright cap's treble amount (dB) for the capture amps: 10 at gain 0, 1 at 10. */
    static float brightAmountDb (float gain) noexcept;
    /** The capture amp's gain cut (dB) below the knee: cutMax at gain 0, 0 from the knee on. */
    static float captureCutDb (float gain, float knee, float cutMax) noexcept;
    /** The capture amp's drive (dB) for the gain knob under a taper (below 2: one slope). */
    static float captureDriveDb (float gain, float taper) noexcept;
};

} // namespace vorn
