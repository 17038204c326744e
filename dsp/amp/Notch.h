#pragma once

namespace vorn::dsp
{

/** One notch of the whistle trap's bank: an RBJ notch whose width is fixed in hertz (so every
    notch of the bank is equally narrow whatever its frequency), mixed into the signal rather than
    switched, as x + depth * guardGain * (y - x).

    `depth` ramps between 0 and 1 over 300 ms so a notch never clicks in or out. The guard lifts
    the notch within 10 ms while the player's own note falls into its band: it compares the power
    the notch removes with the power it removed while the player was silent.

    A plain record: the owning trap decides when a notch is engaged, retuned or released (it
    writes `target`, `seen`, `misses` and `bandEnergy` itself); the record does the rest sample by
    sample. Audio thread only, except reset(), which the owner's preparation also calls. Filter
    state and mixing are in double precision. */
struct Notch
{
    /** What the owning bank shares with all of its notches; the owner fills it in. */
    struct Context
    {
        double sampleRate = 48000.0;        // Hz
        double bandwidthHz = 4.0;           // notch width in Hz; must be above 0
        double powerCoeff = 0.002;          // 10 ms one-pole smoother of the removed power
        double guardOnRatio = 2.512;        // removed power over the quiet reference that trips the guard
        double guardOffRatio = 1.585;       // ... and below which the guard comes back to rest
        double rampStep = 1.0 / 14400.0;    // depth and guard recovery per sample: full swing in 300 ms
        double fadeStep = 1.0 / 480.0;      // guard lift per sample: full swing in 10 ms
        bool guardEnabled = true;
        bool inputAboveCeiling = false;     // the player is playing (slot input above the trap's ceiling)
    };

    bool active = false;        // idle records are skipped
    double freqHz = 0.0;        // centre frequency; 0 when idle
    double b0 = 1.0;            // also used as b2 (a notch's numerator is symmetric)
    double b1 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;  // transposed direct form II state
    double depth = 0.0;         // current mix 0..1
    double target = 0.0;        // 1 while engaged, 0 while releasing
    int misses = 0;             // consecutive trap updates without a matching peak
    bool seen = false;          // matched in the trap's current update
    double guardGain = 1.0;     // 0..1
    double bandEnergy = 0.0;    // energy of the removed signal since the trap's last hop boundary
    double bandPower = 0.0;     // removed power, smoothed over 10 ms
    double refPower = 0.0;      // removed power per sample in quiet hops; 0 until measured
    bool guardTripped = false;  // the guard is lifting the notch
    int framesHeld = 0;         // quiet analysed hops counted while the guard was at rest

    /** Makes the record idle: it passes its input unchanged. */
    void reset() noexcept;

    /** Computes the coefficients for a centre of hz Hz (Q = hz / bandwidth); state untouched. */
    void design (double hz, const Context& bank) noexcept;

    /** Starts a fresh notch at hz Hz: depth 0 heading for 1, marked seen. */
    void engage (double hz, const Context& bank) noexcept;

    /** Moves the centre to hz Hz; state, depth, target and guard stay as they are. */
    void retune (double hz, const Context& bank) noexcept;

    /** Runs one sample through the notch and returns what goes on to the next one. An idle
        record returns x. A releasing notch becomes idle on the sample its depth reaches 0. */
    double runSample (double x, const Context& bank) noexcept;

    /** Learns, at the end of a quiet analysed hop of hopSize samples, how much this notch
        removes while the player is silent (the guard's reference). */
    void updateReference (int hopSize) noexcept;

    /** Zeroes state that has decayed to denormal size; called at the end of every block. */
    void flush() noexcept;
};

} // namespace vorn::dsp
