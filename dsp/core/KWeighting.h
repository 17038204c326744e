#pragma once

#include "Biquad.h"

namespace vorn::dsp
{

/** The K-weighting of loudness metering (ITU-R BS.1770): a high shelf of about +4 dB above
    1.7 kHz (the head's pre-filter) followed by the RLB high-pass near 38 Hz. Designed for any
    rate from the analog prototype; at 48 kHz the coefficients are the standard's own table.
    Double precision; allocation-free, so it may run on the audio thread after prepare(). */
class KWeighting
{
public:
    /** Designs the pre-filter shelf and the RLB high-pass for sample rate fs Hz. The high-pass
        keeps the standard's numerator 1, -2, 1. Writes coefficients only, never the states. */
    static void design (double fs, Biquad& shelf, Biquad& highPass) noexcept;

    /** Designs both sections for sample rate fs Hz and clears their states. */
    void prepare (double fs) noexcept;

    /** Clears the filter states; the design stays. */
    void reset() noexcept;

    /** One sample through the shelf and then the high-pass. */
    double process (double x) noexcept { return highPass.process (shelf.process (x)); }

private:
    Biquad shelf, highPass;
};

} // namespace vorn::dsp
