#pragma once

namespace vorn::dsp
{

/** The gain taper of the built-in amp captures: how many dB the chain takes off a built-in
    capture's drive below each model's gain knee, so the lower half of the gain knob cleans
    up the way the parametric amps do. Indexed by model 0 VADUDA, 1 DOZO, 2 RIVAVOVORA. */
struct BuiltinGainTaper
{
    static constexpr float gainKnee[3] = { 3.4f, 5.0f, 4.5f };     // knob position of no cut
    static constexpr float gainCutDb[3] = { 0.0f, 24.0f, 36.0f };  // cut at knob 0 (power laws)
    static constexpr float gainTaperPow[3] = { 1.0f, 1.3f, 1.0f }; // shape of the power laws

    /** The cut in dB for `model` at gain knob `gain` (0..10). Pure; 0 for any other model, at
        or above the knee, and for a non-finite knob. */
    static float cutDb (int model, float gain) noexcept;
};

} // namespace vorn::dsp
