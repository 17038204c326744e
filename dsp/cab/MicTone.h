#pragma once

#include <cstdint>

namespace vorn::dsp
{

/** One microphone's tone settings as the cabinet bakes them into its impulse response: mic
    distance and off-axis angle, the IR EQ, a speaker swap and the electrical load the amp sees.
    Plain data; equality decides whether a new bake is needed. */
struct MicTone
{
    float distIn = 1.0f;        // inches from the grille, 0..12; 1 = as the IR was taken
    float proximity = 0.5f;     // proximity-effect factor of the mic's polar pattern
    bool eqOn = true;           // IR EQ switch
    float lowCutHz = 20.0f;
    float lowDb = 0.0f;
    float midDb = 0.0f;
    float midHz = 1200.0f;
    float highDb = 0.0f;
    float highCutHz = 20000.0f;
    float lowHz = 120.0f;
    float highHz = 4500.0f;
    float midQ = 0.9f;
    float angleDeg = 0.0f;      // off-axis angle, 0..90 degrees
    int32_t speaker = 0;        // chosen speaker: 0 stock, else speaker-table row + 1
    int32_t irSpeaker = 1;      // speaker code of the IR itself (row, -1 unknown, -2 bass cab, blend)
    int32_t ampTapOhms = 8;     // amp output tap: 4, 8 or 16
    int32_t cabOhms = 8;        // this cabinet's impedance
    int32_t ampZoutPct = 100;   // amp output impedance, percent of the tap
    int32_t otherCabOhms = 0;   // other cabinet on the same amp, 0 = none
    int32_t otherCabRow = 1;    // speaker-table row of the other cabinet
    bool seriesWiring = false;  // the two cabinets in series (else parallel)

    /** The IR EQ changes the sound: switched on with at least one band away from neutral. */
    bool eqActive() const noexcept;
    /** A speaker other than the IR's own is chosen and the IR's speaker is known. */
    bool swapActive() const noexcept;
    /** The amp sees a mismatched or shared load, and the IR is not of a bass cabinet. */
    bool loadActive() const noexcept;
    /** Anything to bake at all; a tone that needs none leaves the IR unchanged. */
    bool needsBake() const noexcept;
    /** Speaker-table row the load model uses. */
    int loadRow() const noexcept;

    /** Same baked sound: fields without effect (an inactive swap or load) are ignored,
        `proximity` never counts, floats compare exactly (NaN never equals). */
    bool operator== (const MicTone& other) const noexcept;
    bool operator!= (const MicTone& other) const noexcept { return ! (*this == other); }
};

} // namespace vorn::dsp
