#pragma once

namespace vorn::dsp
{

/** Keeps the perceived loudness of a mid/side pair constant while its stereo width changes.

    Mid and side are K-weighted (the two-stage weighting of ITU-R BS.1770) and their mean
    squares followed over 0.8 s; the gain returned makes the loudness of mid + width x side equal
    to that of mid + reference x side. With the mono flag set the width fades to 0 over about
    30 ms and the gain restores the loudness of the reference width. Float sections, audio
    thread only after prepare(); nothing allocates. */
class WidthComp
{
public:
    /** One float second-order section in transposed direct form II. */
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        inline float process (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
        void clear() noexcept { s1 = s2 = 0.0f; }
        /** Sets states below 1e-20 in magnitude to 0. */
        void flushTiny() noexcept;
    };

    /** The K-weighting pair at sample rate fs (KWeighting's design, run in float): the
        high-shelf pre-filter and the high-pass. */
    static void designKWeighting (double fs, Section& shelf, Section& highPass) noexcept;

    /** Sample rate in Hz: designs the weighting and the two time constants, then reset(). */
    void prepare (double fs) noexcept;

    /** Clears the filter states, the mean squares and the mono fade; gain back to 1. */
    void reset() noexcept;

    /** Per sample: the gain that keeps the K-weighted loudness of mid + width x side equal to
        that of mid + reference x side. mono is the stereo-off flag. The width to apply with it
        is effectiveWidth(). */
    float gain (bool mono, float mid, float side, float width, float reference) noexcept;

    /** The width after the mono fade of the last gain() call: width x (1 - mono fade). */
    float effectiveWidth() const noexcept { return lastWidth; }
    /** The gain of the last gain() call (1 after reset). */
    float lastGain() const noexcept { return gainNow; }

    /** End of a chunk: states below 1e-20 and mean squares below 1e-30 become 0. */
    void flushTiny() noexcept;

private:
    Section midShelf, midHighPass, sideShelf, sideHighPass;
    double midPower = 0.0, sidePower = 0.0;
    float powerCoeff = 0.0f;  // 0.8 s
    float flagCoeff = 0.0f;   // 30 ms
    float monoFade = 0.0f;
    float gainNow = 1.0f;
    float lastWidth = 1.0f;
};

} // namespace vorn::dsp
