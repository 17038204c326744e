#pragma once

namespace vorn::dsp
{

/** The TEN ten-band EQ of the post stages (after the graphic EQ and the peak bands).

    Ten named bands work either as a graphic EQ on fixed frequencies (the bands narrow as they
    are pushed) or as a parametric EQ with free frequency and Q and optional shelves on the
    outer bands. A dynamic band applies its gain only as far as its own band level rises above
    its threshold (none at the threshold, all of it 12 dB above). A switchable high-pass and
    low-pass and an output gain complete it.

    Band values glide with a 12 ms time constant (gain and Q linearly, frequency on a log scale)
    and the sections are redesigned every 32 samples by a three-point analog magnitude match.
    The high-pass and low-pass switches crossfade between the cut and the uncut signal over
    20 ms; a cut that has faded out restarts from rest.
    Single-precision audio path, designs in double. Audio thread only after prepare(); nothing
    allocates. At most two channels. */
class TenEq
{
public:
    static constexpr int kBands = 10;
    static constexpr int kSubBlock = 32;

    /** Band centre frequencies in Hz, band 1 to band 10: the graphic-mode bands, and the
        defaults of the band frequency parameters. */
    static constexpr float kGraphicHz[kBands] = { 80.0f, 120.0f, 250.0f, 400.0f, 800.0f,
                                                  1600.0f, 2500.0f, 3600.0f, 6000.0f, 10000.0f };

    /** The bands' names on the EQ page. */
    static constexpr const char* kName[kBands] = { "THUMP", "BOOM", "MUD", "BOX", "HONK",
                                                   "CUT", "BITE", "HARSH", "FIZZ", "AIR" };

    /** Bands the EQ page marks as the usual offenders of a guitar tone. */
    static constexpr bool kOffender[kBands] = { false, true, true, true, false,
                                                false, false, true, true, false };

    /** Section shapes. */
    enum Kind : int
    {
        peak = 0,
        lowShelf = 1,
        highShelf = 2,
        lowPass = 3,
        highPass = 4
    };

    /** One designed section: b0, b1, b2, a1, a2 (a0 = 1), run in float transposed direct form II. */
    struct Co
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    TenEq() noexcept;

    /** Sample rate in Hz: clears every filter state, sets the 12 ms glide and makes the next
        update take the targets at once. */
    void prepare (double sampleRate) noexcept;

    /** Clears the band, high-pass, low-pass and detector filter states. */
    void clearStates() noexcept;

    /** Start from fully off: clears the band, high-pass and low-pass states, the detector
        envelopes and the current gains, so the bands glide in from 0 dB (the detector filters
        keep their state); the cuts take their switches at once, as the unit's own fade covers
        them. */
    void restartFromOff() noexcept;

    // Settings the chain copies in every block.
    void setOn (bool on) noexcept { isOn = on; }
    void setParametric (bool p) noexcept { parametric = p; }
    /** Band 0..9: frequency (Hz), gain (dB), Q, dynamic switch, threshold (dB). */
    void setBand (int band, float hz, float gainDb, float q, bool dynamic, float thresholdDb) noexcept;
    void setShelves (bool lowShelfOn, bool highShelfOn) noexcept;
    void setHighPass (bool on, float hz) noexcept;
    void setLowPass (bool on, float hz) noexcept;
    void setOutputDb (float db) noexcept { outputDb = db; }

    /** Processes n samples of nch channels (at most 2) in place; does nothing unless on. */
    void process (float* const* ch, int nch, int n) noexcept;

    /** Runs the detectors over samples offset..offset+len-1 of the input, moves the current
        values and designs the sections for one sub-block. */
    void updateCoefs (float* const* ch, int nch, int offset, int len) noexcept;

    /** Designs one section of the given kind at the unit's sample rate: poles mapped exactly,
        numerator matched to the analog magnitude at DC, Nyquist and the band frequency (held
        to 0.49 of the rate); the bilinear form when that match has no real solution. Also used
        by the EQ page's response curve. */
    void matched (Kind kind, float f, float gainDb, float q, Co& out) const noexcept;

    /** Squared magnitude of the kind's analog prototype at normalised frequency w (1 = the
        band frequency), A = 10^(gainDb / 40). */
    static double analogMag2 (Kind kind, double A, double q, double w) noexcept;

    // Read-outs for the EQ page and checks.
    bool isBandActive (int band) const noexcept { return bandActive[band]; }
    float currentGainDb (int band) const noexcept { return curGain[band]; }
    float currentFreqHz (int band) const noexcept { return curFreq[band]; }
    float currentQ (int band) const noexcept { return curQ[band]; }
    /** The band's detector level (linear) that a dynamic band follows. */
    float envelope (int band) const noexcept { return env[band]; }
    const Co& bandSection (int band) const noexcept { return bandCo[band]; }
    const Co& highPassSection() const noexcept { return hpCo; }
    const Co& lowPassSection() const noexcept { return lpCo; }
    /** How far the high-pass and the low-pass are in, 0..1 (their crossfade positions). */
    float highPassAmount() const noexcept { return hpMix; }
    float lowPassAmount() const noexcept { return lpMix; }
    double getSampleRate() const noexcept { return sampleRate; }

    // The settings as last set (not the gliding values): what the EQ page draws and hit-tests.
    bool isParametric() const noexcept { return parametric; }
    float bandHz (int band) const noexcept { return bands[band].freq; }
    float bandGainDb (int band) const noexcept { return bands[band].gain; }
    float bandQ (int band) const noexcept { return bands[band].q; }
    bool bandShelf (int band) const noexcept { return bands[band].shelf; }
    bool bandDynamic (int band) const noexcept { return bands[band].dynamic; }
    float bandThresholdDb (int band) const noexcept { return bands[band].threshold; }
    bool highPassOn() const noexcept { return hpOn; }
    float highPassHz() const noexcept { return hpHz; }
    bool lowPassOn() const noexcept { return lpOn; }
    float lowPassHz() const noexcept { return lpHz; }
    float outputGainDb() const noexcept { return outputDb; }

    /** Total magnitude response in dB at `hz` of the settings as set, every section designed by
        `matched` at the unit's rate and evaluated on the unit circle, plus the output gain.
        Gains count within +-15 dB, the high-pass within 20..1000 Hz, the low-pass within
        1..20 kHz; in graphic mode every band is a peak on its fixed frequency whose Q grows
        from 1 at 0 dB to 3 at +-15 dB. Dynamic bands count at their full gain. Message thread
        (the EQ page's own copy); allocates nothing. */
    float responseDb (float hz) const noexcept;

private:
    struct Band
    {
        float freq = 1000.0f, gain = 0.0f, q = 1.0f;
        bool shelf = false, dynamic = false;
        float threshold = -24.0f;
    };

    void guardStates() noexcept;

    bool isOn = false;
    bool parametric = false;
    Band bands[kBands];
    bool hpOn = false;
    float hpHz = 80.0f;
    bool lpOn = false;
    float lpHz = 9000.0f;
    float outputDb = 0.0f;
    float sampleRate = 48000.0f;
    float smoothing = 0.99f;
    bool snapNext = true;

    // Crossfade positions of the cuts (0 out, 1 in), the step per sample, and whether the
    // next block takes the switches without a fade (after preparation or a restart from off).
    float hpMix = 0.0f, lpMix = 0.0f;
    float cutStep = 1.0f / 960.0f;
    bool snapCuts = true;

    float bandZ[kBands][2][2] {};
    float hpZ[2][2] {}, lpZ[2][2] {};
    float detZ[kBands][2] {};
    Co bandCo[kBands];
    Co hpCo, lpCo;
    bool bandActive[kBands] {};
    float env[kBands] {};
    float curGain[kBands] {}, curFreq[kBands] {}, curQ[kBands] {};
};

} // namespace vorn::dsp
