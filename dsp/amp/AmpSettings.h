#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::dsp
{

/** The amp control snapshot: filled by the chain from the amp parameters once per chunk and
    handed by const reference to every amp processor. Plain copyable record.

    Processors that cache the settings they were designed from compare with `==`, field by
    field with exact float equality, so a NaN knob never compares equal and is redesigned. */
struct AmpSettings
{
    std::int32_t model = 0;  // 0 VADUDA, 1 DOZO, 2 RIVAVOVORA, 3 CAPTURE, 4 DIVEZI DO
    float gain = 5.0f;       // 0..10
    float bass = 5.0f;       // 0..10, 5 = flat
    float mid = 5.0f;        // 0..10, 5 = flat
    float treble = 5.0f;     // 0..10, 5 = flat
    float master = 5.0f;     // 0..10
    float presence = 5.0f;   // 0..10, 5 = flat
    bool bright = false;     // bright switch

    bool operator== (const AmpSettings& o) const noexcept
    {
        return model == o.model && gain == o.gain && bass == o.bass && mid == o.mid
            && treble == o.treble && master == o.master && presence == o.presence
            && bright == o.bright;
    }

    bool operator!= (const AmpSettings& o) const noexcept { return ! (*this == o); }

    /** A knob value safe to design filters and gains from: the 0..10 range of the controls,
        with a non-finite value read as the flat middle position. A knob far outside its range
        would otherwise overflow a dB-to-gain law to infinity, and infinity times silence is NaN. */
    static float designKnob (float v) noexcept
    {
        return std::isfinite (v) ? std::clamp (v, 0.0f, 10.0f) : 5.0f;
    }
};

} // namespace vorn::dsp
