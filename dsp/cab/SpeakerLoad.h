#pragma once

#include <atomic>

namespace vorn::dsp
{

/** The load the amp's output tap sees from its cabinets, as the ratio of the load's nominal
    impedance to the tap's (1 = matched), and its glide towards a new value so a change of cabinet
    or wiring never steps the load stage. The processor owns one; the glide runs on the audio
    thread once per chunk. */
class SpeakerLoad
{
public:
    /** The parameters the ratio reads; null = absent. Values are the plain choice values. */
    struct Params
    {
        const std::atomic<float>* bassOn = nullptr;
        const std::atomic<float>* ampTap = nullptr;    // 0 4 ohm, 1 8 ohm, 2 16 ohm
        const std::atomic<float>* cabOhms = nullptr;   // cab A
        const std::atomic<float>* cabBOn = nullptr;
        const std::atomic<float>* cabBOhms = nullptr;
        const std::atomic<float>* cabWiring = nullptr; // above 0.5 series, else parallel
    };

    /** Ohms of an impedance choice: 4 at 0 and below, 8 at 1, else 16 (rounded first). */
    static int ohms (float choice) noexcept;

    /** Load over tap impedance: 1 in bass mode or without the tap or cab A impedance; cab A's
        impedance alone unless cab B is on with a known impedance, then the two in series or
        parallel. Reads parameter values only; any thread. */
    static float ratio (const Params& p) noexcept;

    /** Seeds the glide at the target for sampleRate Hz (no glide from a stale value). */
    void prepare (double sampleRate, float target) noexcept;

    /** Moves the glided ratio towards target over about 30 ms for a chunk of numSamples and
        returns it; reaches the target exactly within 0.001. Audio thread. */
    float glide (int numSamples, float target) noexcept;

    float current() const noexcept { return glided; }

private:
    double sampleRate = 48000.0;
    float glided = 1.0f;
};

} // namespace vorn::dsp
