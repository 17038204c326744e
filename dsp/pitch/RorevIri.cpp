/*
 * Adds four pitch-shifted voices to the audio in place, each moved by a number of scale steps from
 * the note heard on a separate detector input. `process` works in short pieces: it turns the last
 * held note into ratios, filter cutoffs and gains, renders the voices, then hands the detector
 * samples to `detect`. That low-passes and decimates them and periodically runs `analyse`, whose
 * note steers the next piece. `prepare` must run before audio, as it sets the rates and sizes the
 * shifters.
 */
#include "RorevIri.h"
#include "dsp/core/MathConstants.h"

#include "ScaleIntervals.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
constexpr int kGrid = 32;              // voice parameters move once per this many samples
constexpr int kHistory = 512;          // decimated samples an analysis looks at
constexpr int kDiffLength = 256;       // terms of each difference
constexpr int kHop = 128;              // decimated samples between analyses
constexpr float kSilentPower = 1.0e-6f;
constexpr float kPitchThreshold = 0.15f;

/** One detector low-pass section: the analog-matched design where the rule allows it, else
    the bilinear cookbook form. */
void designDetectorLowPass (Biquad& s, double sr, double f, double q) noexcept
{
    const double num[3] = { 0.0, 0.0, f * f };
    // The matched design is tried only for rates up to 36 kHz (1500 * 24); above that, or if it
    // reports failure, the bilinear coefficients below are used. Their gain at zero frequency is
    // exactly one.
    if (1500.0 >= sr / 24.0 && s.matched (sr, Biquad::lowPassForm, num, f, q))
        return;
    const double w = 2.0 * kPi * f / sr;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double cw = std::cos (w);
    s.b0 = s.b2 = (1.0 - cw) / (2.0 * a0);
    s.b1 = (1.0 - cw) / a0;
    s.a1 = -2.0 * cw / a0;
    s.a2 = (1.0 - alpha) / a0;
}
} // namespace

void RorevIri::prepare (double sr)
{
    scaleIntervals();  // built here, not on the audio thread's first use

    sampleRate = sr;
    for (auto& s : shifter)
        s.prepare (sr);

    detRate = sr;
    detDecimRate = 0.25 * sr;
    // The detector keeps one sample in four, so at 48 kHz it runs at 12 kHz and content above 6
    // kHz would fold back as false pitches. Two low-pass sections remove it first.
    const double f = std::min (0.49 * sr, 1500.0);
    designDetectorLowPass (detLp1, sr, f, 0.54);
    designDetectorLowPass (detLp2, sr, f, 1.31);

    detHistory.fill (0.0f);
    detFrame.fill (0.0f);
    detCmnd.fill (0.0f);
    detWrite = detDecimPhase = detHop = detFilled = 0;
    detNote = -1.0f;
    ratioSmooth.fill (1.0f);

    for (int v = 0; v < 4; ++v)
    {
        for (auto* ramp : { &gainL[(size_t) v], &gainR[(size_t) v] })
        {
            ramp->reset (sr, 0.03);
            ramp->setCurrentAndTargetValue (ramp->getTargetValue());
        }
    }
}

void RorevIri::reset() noexcept
{
    for (auto& s : shifter)
        s.clear();
    for (auto& hp : voiceHp)
        hp.ic1a = hp.ic2a = hp.ic1b = hp.ic2b = 0.0f;
    // Negative values mark "no value yet", so the next `process` adopts its targets instead of
    // gliding from stale ones. The grid position must restart with them, since cutoffs are adopted
    // only at a grid start. The held note, detector history and ratios survive.
    cutoffSmooth.fill (-1.0f);
    mixSmooth1 = mixSmooth2 = -1.0f;
    gridPos = 0;
}

// Semitones from the scale note at or below `pc` to the one `step` degrees away. In a set 0 2 4 5
// 7 9 11, `pc` 4 with step 2 goes from degree 2 to 4 and gives 7 - 4 = 3; step -3 reaches degree 6
// an octave down, 11 - 4 - 12 = -5. The set must ascend from 0.
int RorevIri::intervalSemitones (int pc, int scale, int step) noexcept
{
    const auto& scales = scaleIntervals();
    const auto& set = scales[(size_t) std::clamp (scale, 0, (int) scales.size() - 1)];
    if (set.empty())
        return step;  // chromatic: steps are semitones

    const int m = (int) set.size();
    int degree = 0;
    for (int i = 0; i < m; ++i)
        if (set[(size_t) i] <= pc)
            degree = i;
    const int target = degree + step;
    // Floor division, as C++ truncates toward zero: target -1 with seven notes must give octave -1
    // and index 6, not a negative index.
    const int octaves = target >= 0 ? target / m : -((-target + m - 1) / m);
    const int r = target - octaves * m;
    return set[(size_t) r] - set[(size_t) degree] + 12 * octaves;
}

// `detectorIn` should not share memory with `io`: each piece of `io` is overwritten before
// `detect` reads the same stretch.
void RorevIri::process (float* const* io, int numChannels, int numSamples, const float* detectorIn, int key,
                        int scale, const std::array<VoiceSettings, 4>& voices, float mix) noexcept
{
    const bool stereo = numChannels >= 2;
    int done = 0;
    while (done < numSamples)
    {
        // Pieces end on grid boundaries and the position carries over between calls, so parameters
        // move at a steady pace whatever the buffer size. From position 20, 100 samples split into
        // 12, 32, 32 and 24.
        const int length = std::min (kGrid - gridPos, numSamples - done);

        if (mixSmooth1 < 0.0f)
            mixSmooth1 = mixSmooth2 = mix;
        const float cMix = 1.0f - std::exp (-1.0f / (0.02f * (float) sampleRate));
        // One step covers a whole grid, so the 32 here has to follow `kGrid`. At 48 kHz it closes
        // about 4.3 % of the gap each time.
        const float cPar = 1.0f - std::exp (-32.0f / (0.015f * (float) sampleRate));

        // When no pitch is found the last note stays, so voices hold their interval through
        // silence and noise.
        if (detNote > 0.0f)
            heldNote = detNote;
        const int n = (int) std::lround (heldNote) - key;
        const int pc = ((n % 12) + 12) % 12;

        if (gridPos == 0)
        {
            const float heldHz = 440.0f * std::pow (2.0f, (heldNote - 69.0f) / 12.0f);
            for (size_t v = 0; v < 4; ++v)
            {
                const auto& voice = voices[v];
                const int semitones = intervalSemitones (pc, scale, voice.step);
                const float target = std::pow (2.0f, (float) semitones / 12.0f);
                ratioSmooth[v] += (target - ratioSmooth[v]) * cPar;
                shifter[v].ratio = ratioSmooth[v];

                // Keep the voice's own fundamental, lose what lies below it.
                float fc = heldHz * 0.6f * ratioSmooth[v];
                // A held 220 Hz with a voice an octave up gives 264 Hz, safely under that voice's
                // 440 Hz fundamental.
                fc = fc < 30.0f ? 30.0f : std::min (fc, 1000.0f);
                cutoffSmooth[v] = cutoffSmooth[v] < 0.0f ? fc : cutoffSmooth[v] + (fc - cutoffSmooth[v]) * cPar;

                const double g = cutoffSmooth[v] < 10.0f
                                     ? std::tan (10.0 * kPi / sampleRate)
                                     : std::tan (kPi * std::min (0.45 * sampleRate, (double) cutoffSmooth[v]) / sampleRate);
                auto& hp = voiceHp[v];
                // Both filter sections share `g` and differ only in damping, `k1` and `k2`.
                const double a1 = 1.0 / (1.0 + g * (g + hp.k1));
                const double b1 = 1.0 / (1.0 + g * (g + hp.k2));
                hp.g = (float) g;
                hp.a1 = (float) a1;
                hp.a2 = (float) (g * a1);
                hp.a3 = (float) (g * g * a1);
                hp.b1 = (float) b1;
                hp.b2 = (float) (g * b1);
                hp.b3 = (float) (g * g * b1);

                // Equal-power pan: -1 is left only, 0 gives both sides 0.707, 1 is right only. A
                // voice that is off gets target 0, so its gain ramps down instead of cutting.
                const float theta = (voice.pan + 1.0f) * (float) kPi / 4.0f;
                const float level = voice.on ? voice.level : 0.0f;
                gainL[v].setTargetValue (std::cos (theta) * level);
                gainR[v].setTargetValue (std::sin (theta) * level);
            }
        }

        float* left = io[0] + done;
        float* right = stereo ? io[1] + done : nullptr;
        for (int j = 0; j < length; ++j)
        {
            const float x = stereo ? (left[j] + right[j]) / 2.0f : left[j];
            float sumL = 0.0f, sumR = 0.0f;
            for (size_t v = 0; v < 4; ++v)
            {
                // Shifters and filters run whatever the gains, so a voice switched on again
                // is already in tune.
                const float gl = gainL[v].getNextValue();
                const float gr = gainR[v].getNextValue();
                const float h = voiceHp[v].process (shifter[v].process (x));
                sumL += gl * h;
                sumR += gr * h;
            }
            // Two smoothers in series let the mix start moving gently as well as settle gently. At
            // full mix the dry signal falls to 0.65.
            mixSmooth1 += (mix - mixSmooth1) * cMix;
            mixSmooth2 += (mixSmooth1 - mixSmooth2) * cMix;
            const float m = mixSmooth2;
            const float dry = 1.0f - 0.35f * m;
            if (stereo)
            {
                left[j] = left[j] * dry + m * sumL;
                right[j] = right[j] * dry + m * sumR;
            }
            else
            {
                left[j] = left[j] * dry + m * (sumL + sumR) / 2.0f;
            }
        }

        detect (detectorIn + done, length);
        gridPos = (gridPos + length) % kGrid;
        done += length;
    }
}

void RorevIri::detect (const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float y = (float) detLp2.process ((float) detLp1.process (x[i]));
        if (detDecimPhase < 3)
        {
            ++detDecimPhase;
            continue;
        }
        detDecimPhase = 0;

        // Each sample is stored twice, 512 apart, so the latest 512 can be copied as one unbroken
        // run wherever the write position stands.
        detHistory[(size_t) detWrite] = detHistory[(size_t) (detWrite + kHistory)] = y;
        detWrite = (detWrite + 1) % kHistory;
        detFilled = std::min (detFilled + 1, kHistory);
        const int hopBefore = detHop++;
        // The first analysis waits for a full history, 2048 input samples; later ones follow every
        // 128 decimated samples, or 512 at the input.
        if (detFilled >= kHistory && hopBefore >= kHop - 1)
        {
            detHop = 0;
            analyse();
        }
    }
}

// Finds the period as the lag at which the frame best repeats itself, and leaves `detNote` as a
// fractional note number, or -1 for silence or no clear pitch.
void RorevIri::analyse() noexcept
{
    std::copy (detHistory.begin() + detWrite, detHistory.begin() + detWrite + kHistory, detFrame.begin());
    const float* frame = detFrame.data();

    float power = 0.0f;
    for (int j = 0; j < kHistory; ++j)
        power += frame[j] * frame[j];
    if (power / (float) kHistory < kSilentPower)
    {
        detNote = -1.0f;
        return;
    }

    // At 48 kHz the lags run from 10 to 171. The cap of 255 keeps the 256-term difference inside
    // the 512-sample frame, as the last index read is 510.
    const int maxLag = std::min (255, (int) (detDecimRate / 70.0));
    const int minLag = (int) (detDecimRate / 1100.0);

    // Cumulative-mean-normalised difference: 1 at lag 0, dips toward 0 at the period.
    detCmnd[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        const float* b = frame + tau;
        double d0 = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
        for (int j = 0; j < kDiffLength; j += 4)
        {
            const float e0 = frame[j] - b[j], e1 = frame[j + 1] - b[j + 1];
            const float e2 = frame[j + 2] - b[j + 2], e3 = frame[j + 3] - b[j + 3];
            d0 += (double) (e0 * e0);
            d1 += (double) (e1 * e1);
            d2 += (double) (e2 * e2);
            d3 += (double) (e3 * e3);
        }
        const double d = (d0 + d1) + (d2 + d3);
        running += d;
        // Dividing by the mean difference so far makes the threshold independent of level. A
        // constant frame has no differences at all and gets 1, meaning no pitch.
        detCmnd[(size_t) tau] = running > 0.0 ? (float) (d * tau / running) : 1.0f;
    }

    int tau = -1;
    // The first dip under the threshold wins, not the deepest, because multiples of the period dip
    // too and would read as lower octaves. The loop after it walks down to the bottom of that dip.
    for (int t = minLag; t <= maxLag; ++t)
        if (detCmnd[(size_t) t] < kPitchThreshold)
        {
            tau = t;
            break;
        }
    if (tau < 0)
    {
        detNote = -1.0f;
        return;
    }
    while (tau < maxLag && detCmnd[(size_t) tau + 1] < detCmnd[(size_t) tau])
        ++tau;

    double period = tau;
    if (tau >= 2 && tau < maxLag)
    {
        // A parabola through three points finds the lag between samples: 0.12, 0.05, 0.08 around
        // lag 27 gives 27 + 0.5 * 0.04 / 0.10 = 27.2, or 441 Hz at a 12 kHz detector rate. A
        // nearly straight line keeps the whole lag.
        const double a = detCmnd[(size_t) tau - 1], b = detCmnd[(size_t) tau], c = detCmnd[(size_t) tau + 1];
        const double den = a - 2.0 * b + c;
        if (std::abs (den) > 1.0e-9)
            period = tau + 0.5 * (a - c) / den;
    }
    detHz = (float) (detDecimRate / period);
    detNote = 69.0f + 12.0f * std::log2 (detHz / 440.0f);
}

} // namespace vorn::dsp
