/*
 * Runs one or two channels through a modulated feedback comb, sample by sample. Each sample
 * advances the mode fade and the knob smoothers, turns each channel's LFO value into a delay, a
 * feedback amount and a loudness factor, then reads the delay line, filters the tap and writes
 * input plus feedback back through a saturator. The per-channel work is split into several short
 * loops so that the powers and tanh of both channels can be taken as pairs. prepare must come
 * before process, as it sizes the lines; requested, active and fade carry a mode change across
 * calls.
 */
#include "Magnetar.h"
#include "LfoMath.h"
#include "dsp/core/MathConstants.h"
#include "dsp/core/PairPow.h"
#include "dsp/core/PairTanh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::dsp
{
namespace
{
constexpr float kPresenceDb = 4.5f;

} // namespace

void Magnetar::prepare (double sampleRate)
{
    sr = sampleRate;
    // At 48 kHz this asks for 1932 samples, against a longest delay of 1680 (35 ms) in process;
    // raising maxDelay there means raising this too.
    for (auto& l : line)
        l.setSize ((int) (0.04 * sr) + 12);
    reset();
}

void Magnetar::designPresence() noexcept
{
    for (auto& p : presence)
        p.peak (sr, 6500.0, 0.9, kPresenceDb);
    // Records the gain the filters were built for; process compares it with the constant and
    // redesigns on a difference.
    presenceGain = kPresenceDb;
}

// Uses sr, so the rate must be set first. The mode, the manual, depth, mix and width smoothers and
// the random generator keep their values, so a switch-on carries on from the last settings.
void Magnetar::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        line[c].clear();
        delaySmooth[c] = (float) (0.002 * sr);
        feedbackSmooth[c] = feedbackLow[c] = 0.0f;
        dryEnergy[c] = outEnergy[c] = 0.0f;
        levelMatch[c] = 1.0f;
        lfo1[c] = lfo2[c] = 0.5f;
        damp1[c] = damp2[c] = dcIn[c] = dcOut[c] = 0.0f;
        refDamp1[c] = refDamp2[c] = refDcIn[c] = refDcOut[c] = 0.0f;
        dampSmooth[c] = 0.5f;
        presence[c].reset();
    }
    phase = 0.0;
    fade = 1.0f;
    regenSmooth = 0.0f;
    sideHigh.highPass (sr, 160.0, 0.7071);
    sideHigh.reset();
    designPresence();
}

float Magnetar::rateHz (float rateKnob, bool sync, double tempoBpm) noexcept
{
    // Exponential knob law: 0 gives 0.03 Hz, 0.5 about 0.52 Hz and 1 gives 9 Hz.
    if (! sync)
        return 0.03f * std::pow (300.0f, rateKnob);

    constexpr float beats[7] = { 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f };
    // Truncation makes seven nearly equal knob zones, and 6.99 keeps knob 1 on the last index.
    // Knob 0.5 gives index 3, 4 beats, which is 0.5 Hz at 120 BPM.
    const int k = std::clamp ((int) (6.99f * rateKnob), 0, 6);
    return (float) (tempoBpm / 60.0) / beats[k];
}

void Magnetar::process (float* const* ch, int nch, int n, float rate, float depth, float manual, float regen,
                        bool neg, float mix, float width, int mode, int shape) noexcept
{
    // A new mode is just noted here; the loop below fades out before adopting it. Going back to
    // the playing mode during the fade-out makes the fade rise again from where it stands.
    if (mode != requested)
        requested = mode;
    if (presenceGain != kPresenceDb)
        designPresence();

    const float r = std::clamp (rate, 0.01f, 20.0f);
    // The two LFO smoothing poles sit at six times the rate, so they round the corners of the
    // shape about equally at any speed above 0.05 Hz, where the 0.3 Hz floor takes over.
    const float lfoA = corner (std::max (6.0f * r, 0.3f), sr);
    const float dc = (float) std::exp (-kTwoPi * 40.0 / sr);
    const float throughZeroDamp = (float) std::exp (-kTwoPi * std::min (0.45 * sr, 12000.0) / sr);
    const float fbA = follow (0.001, sr);
    const float paramA = follow (0.025, sr);
    const float delayA = follow (0.0006, sr);
    const float energyA = follow (0.1, sr);
    const float fadeStep = (float) (1.0 / (0.04 * sr));

    // Glide time of the random shape: 30 ms at 5 Hz, held at 60 ms below 2.5 Hz.
    const float randomMs = std::clamp (150.0f / std::max (rate, 0.05f), 2.0f, 60.0f);
    const float randomPole = (float) std::exp (-1.0 / (sr * randomMs * 0.001));

    const float reference = (float) (0.006 * sr);
    const float minDelay = std::max ((float) (0.00006 * sr), 3.0f);
    const float maxDelay = (float) (0.035 * sr);
    const float regenTarget = std::clamp (0.95f * regen, -0.95f, 0.95f) * (neg ? -1.0f : 1.0f);

    const bool normalCall = active == normal;  // fixed for the whole call
    const float outGain = normalCall ? 0.9772372f : 1.0f;
    const float ceiling = normalCall ? 0.94f : 0.93f;
    const float topHz = (float) std::min (0.45 * sr, 16000.0);
    // Limits MANUAL to its full travel in no less than 0.8 s.
    const float manualMaxStep = (float) (1.0 / (0.8 * sr));

    const int channels = nch >= 2 ? 2 : 1;
    float shown = 0.0f;

    // Once the MANUAL glides and a channel's damping corner settle, their arguments repeat
    // exactly from sample to sample, and so do the powers and exponentials taken of them.
    struct Memo
    {
        // NaN compares unequal to everything, so the first lookup computes its value.
        float seen = std::numeric_limits<float>::quiet_NaN(), value = 0.0f;
    };
    // One memo per argument stream: manual1 and manual2 differ while gliding and would evict each
    // other from a shared one. The function passed must depend on x alone, apart from things fixed
    // during the call.
    Memo pow48Of1, pow48Of2, dampOf[2];
    const auto remembered = [] (Memo& m, float x, auto&& f) noexcept
    {
        if (x != m.seen)
        {
            m.seen = x;
            m.value = f (x);
        }
        return m.value;
    };
    const auto pow48 = [&] (Memo& m, float x) noexcept { return remembered (m, x, [] (float v) { return std::pow (48.0f, v); }); };

    for (int i = 0; i < n; ++i)
    {
        // 1. Mode switching: out over 40 ms, switch at silence of the effect, in over 80 ms.
        bool switchSample = false;
        bool fadingOut = false;
        if (requested == active)
        {
            // Half the fade-out step, hence 80 ms in against 40 ms out.
            fade = std::min (1.0f, fade + 0.5f * fadeStep);
        }
        else
        {
            fadingOut = true;
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                fade = 0.0f;
                // Must be worked out before active is overwritten: true when exactly one of the
                // two modes is FILTER MATRIX.
                matrixSwitch = (active == filterMatrix) != (requested == filterMatrix);
                active = requested;
                // The effect's gain is 0 on this sample, so delay, feedback and damping may jump
                // to the new mode's values without being heard.
                switchSample = true;
            }
        }

        // 2. MANUAL glides slowly enough that the comb never zips (about 0.015 samples a sample).
        {
            // The delay is 0.25 * 48^manual ms, and its slope is ln 48 = 3.871 times itself, so
            // dividing by both turns a limit in delay samples into a knob step. At 48 kHz, manual
            // 1 (576 samples) allows about 6.7e-6 a sample; at manual 0 (12 samples) the 0.8 s
            // limit of 2.6e-5 is the smaller one.
            const float limit = std::min (0.015f / (0.25f * pow48 (pow48Of1, manual1) * 0.001f * (float) sr * 3.871f),
                                          manualMaxStep);
            manual1 += std::clamp (paramA * (manual - manual1), -limit, limit);
            // The negative start value means not yet started: the second smoother then adopts the
            // first instead of gliding up from -1.
            if (manual2 < 0.0f)
                manual2 = manual1;
            else
                manual2 += paramA * (manual1 - manual2);
        }

        // 3, 4.
        depthSmooth += paramA * (depth - depthSmooth);
        mixSmooth += paramA * (mix - mixSmooth);
        widthSmooth += paramA * (width - widthSmooth);
        regenSmooth += paramA * (regenTarget - regenSmooth);
        if (active != filterMatrix)
        {
            // The phase stands still in FILTER MATRIX and resumes from there afterwards.
            phase += (double) r / sr;
            if (phase >= 1.0)
                phase -= 1.0;
        }

        // 5.
        const float rho = regenSmooth;
        const float R = std::abs (rho);
        // The top-of-sweep resonance fades in with the regeneration and is complete from 0.3 on;
        // it is 0 outside NORMAL.
        const float J = active == normal ? std::min (1.0f, R / 0.3f) : 0.0f;
        // Signed distance to the ceiling: rho 0.5 gives 0.44, so the feedback tops out at 0.94,
        // while rho -0.15 gives -0.395 and reaches -0.545. The max keeps a regeneration already
        // above the ceiling from being pulled down.
        const float boost = J * (rho < 0.0f ? -1.0f : (rho > 0.0f ? 1.0f : 0.0f)) * std::max (0.0f, ceiling - R);
        const float m = mixSmooth;

        float input[2] {}, wet[2] {}, ref[2] {}, k[2] {}, saturate[2] {};
        float sweep0 = 0.5f;
        // The channels' powers are independent of one another: each channel runs up to the
        // power it needs, then both powers are taken as a pair (a mono call pairs with 1).
        float sweep[2] { 0.5f, 0.5f };
        for (int j = 0; j < channels; ++j)
        {
            input[j] = ch[j][i];

            // a, b. The channel's LFO.
            double cp = phase + (j == 1 ? 0.5 * (double) widthSmooth : 0.0);
            // Wraps to 0..1; at full width the second channel runs half a cycle away from the
            // first.
            cp -= std::floor (cp);
            float D;
            if (shape == random)
            {
                // A phase lower than the last one means the cycle wrapped, which draws the next
                // random target.
                if (cp < previousPhase[j])
                {
                    randomState = 1664525u * randomState + 1013904223u;
                    // The upper 24 bits fit a float exactly, so the result stays below 1.
                    randomHold[j] = (float) (randomState >> 8) * (1.0f / 16777216.0f);
                }
                randomValue[j] = randomHold[j] + randomPole * (randomValue[j] - randomHold[j]);
                D = randomValue[j];
            }
            else if (shape == sine)
            {
                D = 0.5f - 0.5f * (float) std::cos (kTwoPi * cp);
            }
            else
            {
                D = 1.0f - std::abs (2.0f * (float) cp - 1.0f);
            }
            previousPhase[j] = cp;
            if (active == filterMatrix)
                D = 0.5f;

            // c.
            float s;
            // Entering or leaving FILTER MATRIX jumps between the fixed 0.5 and the running shape,
            // so the smoothers are set outright. NORMAL and THROUGH-ZERO share a running LFO and
            // need no jump.
            if (switchSample && matrixSwitch)
            {
                lfo1[j] = lfo2[j] = D;
                s = D;
            }
            else
            {
                lfo1[j] += lfoA * (D - lfo1[j]);
                lfo2[j] += lfoA * (lfo1[j] - lfo2[j]);
                s = lfo2[j];
            }

            sweep[j] = s;
        }

        // d. NORMAL spends longer near the top of the sweep, where the resonance rises.
        if (normalCall)
        {
            double held[2];
            // Computes 1 - (1 - s)^1.7, which keeps 0 and 1 in place and lifts the middle: 0.5
            // becomes about 0.69.
            PairPow::run (1.0f - sweep[0], 1.7f, 1.0f - sweep[1], 1.7f, held[0], held[1]);
            for (int j = 0; j < channels; ++j)
                sweep[j] = 1.0f - (float) held[j];
        }

        float delayNow[2] {}, top[2] {}, feedbackNow[2] {}, shortness[2] { 1.0f, 1.0f };
        for (int j = 0; j < channels; ++j)
        {
            const float s = sweep[j];
            if (j == 0)
                sweep0 = s;

            // e. Delay in samples.
            float E;
            if (active == throughZero)
            {
                // Linear sweep around the reference: at 48 kHz with MANUAL centred and full depth
                // it runs from about 6 to 570 samples, crossing 288 halfway.
                E = reference * (1.0f + 0.25f * (manual2 - 0.5f) + 0.98f * depthSmooth * (2.0f * s - 1.0f));
            }
            else
            {
                const float baseMs = 0.25f * pow48 (pow48Of2, manual2);
                float octaves = active == filterMatrix ? 0.0f : (2.0f * s - 1.0f) * 2.6f * depthSmooth;
                if (normalCall)
                {
                    const float c = std::clamp (2.0f * s - 1.0f, 0.0f, 1.0f);
                    // Adds up to 0.6 octave in the upper half of the sweep. With MANUAL at 0.5
                    // (1.73 ms) and full depth, the top is 2.6 + 0.6 = 3.2 octaves up, about 15.9
                    // ms.
                    octaves += smoothstep (c) * 0.6f * depthSmooth;
                }
                E = std::exp2 (octaves) * baseMs * (j == 1 ? 1.0f + 0.06f * widthSmooth : 1.0f) * 0.001f * (float) sr;
            }
            // Needed because the laws above can leave the line's range: MANUAL 1 at full depth
            // asks for about 110 ms in NORMAL.
            E = std::clamp (E, minDelay, maxDelay);

            // f.
            if (! switchSample)
            {
                float next = delaySmooth[j] + delayA * (E - delaySmooth[j]);
                // Limits the moving tap to 3 % of pitch change, about half a semitone.
                if (normalCall)
                    next = delaySmooth[j] + std::clamp (next - delaySmooth[j], -0.03f, 0.03f);
                E = next;
            }
            delaySmooth[j] = E;

            // g. Feedback, with the resonance boost at the top of the sweep.
            const float a = smoothstep (std::clamp ((s - 0.6f) / 0.4f, 0.0f, 1.0f));
            // Below sweep 0.6 the feedback is the plain regeneration; at 0.8 half the boost is
            // added, at 1 all of it.
            float fb = rho + a * boost;
            if (switchSample)
                feedbackSmooth[j] = fb;
            else
                fb = feedbackSmooth[j] += fbA * (fb - feedbackSmooth[j]);
            // A power-like measure of the feedback, 70 % of the way from the plain to the boosted
            // square. Both squares are at most 0.9025, so 1 - 0.88q below stays positive.
            float q = rho * rho + 0.7f * (fb * fb - rho * rho);
            if (normalCall)
                q *= 1.0f - J * a * 0.26f * (1.0f + 1.5f * R * R);

            // h. Loudness normaliser for the mix and the comb's resonance.
            const float t = active == throughZero ? 0.9f : 0.0f;
            // Inverse square root of the estimated power of dry, cross and wet parts; the cross
            // term counts in THROUGH-ZERO, where both parts come from the same line. Mix 0 gives
            // 1; mix 0.5 without feedback gives about 1.45, or 1.19 in THROUGH-ZERO. The 0.2 floor
            // caps the gain at about 2.24.
            k[j] = 1.0f / std::sqrt (std::max (0.2f, (1.0f - m) * (1.0f - m) + (1.0f - m) * m * t
                                                        + m * m * 0.906f / (1.0f - 0.88f * q)));

            if (active != throughZero)
            {
                const float dMs = 1000.0f * E / (float) sr;
                shortness[j] = 0.6f / std::max (dMs, 0.05f);
            }
            delayNow[j] = E;
            top[j] = a;
            feedbackNow[j] = fb;
        }

        // The damping's and the feedback corner's powers, both channels' at once.
        double shortPower[2] { 1.0, 1.0 }, cornerPower[2] { 1.0, 1.0 };
        if (active != throughZero)
            PairPow::run (shortness[0], 0.4f, shortness[1], 0.4f, shortPower[0], shortPower[1]);
        // Raising this ratio to 0..1 moves the feedback corner geometrically from topHz down to
        // 1800 Hz: with topHz at 16 kHz, an exponent of 0.5 gives about 5.4 kHz.
        const float cornerBase = std::min (topHz, 1800.0f) / topHz;
        if (normalCall)
            PairPow::run (cornerBase, top[0] * J, cornerBase, top[1] * J, cornerPower[0], cornerPower[1]);

        for (int j = 0; j < channels; ++j)
        {
            const float E = delayNow[j], fb = feedbackNow[j];

            // i. Damping: short delays (high comb teeth) are darkened less.
            float F;
            if (active == throughZero)
            {
                F = throughZeroDamp;
            }
            else
            {
                // A 0.6 ms delay gives 16 kHz; 6 ms would give about 6.4 kHz and is held at 7 kHz.
                const float f = 16000.0f * (float) shortPower[j];
                const float fUsed = f < 7000.0f ? 7000.0f : std::min (f, topHz);
                F = remembered (dampOf[j], fUsed, [this] (float v) { return (float) std::exp (-kTwoPi * v / sr); });
            }
            if (switchSample)
                dampSmooth[j] = F;
            else
                dampSmooth[j] += 0.002f * (F - dampSmooth[j]);
            F = dampSmooth[j];

            // j. Main tap, read before this sample is written: exactly E samples late.
            const float tap = line[j].read ((double) E);
            damp1[j] = F * (damp1[j] - tap) + tap;
            damp2[j] = F * (damp2[j] - damp1[j]) + damp1[j];
            // First-order high pass at 40 Hz inside the loop, so an offset cannot build up through
            // the feedback.
            const float w = dc * (damp2[j] + dcOut[j] - dcIn[j]);
            dcIn[j] = damp2[j];
            dcOut[j] = w;
            wet[j] = w;

            // k. Reference tap of THROUGH-ZERO.
            if (active == throughZero)
            {
                // Same line, damping and DC blocking as the main tap but with separate state, so
                // the two differ just by their delay and can cancel where the sweep crosses the
                // reference.
                const float rt = line[j].read ((double) reference);
                refDamp1[j] = F * (refDamp1[j] - rt) + rt;
                refDamp2[j] = F * (refDamp2[j] - refDamp1[j]) + refDamp1[j];
                const float rw = dc * (refDamp2[j] + refDcOut[j] - refDcIn[j]);
                refDcIn[j] = refDamp2[j];
                refDcOut[j] = rw;
                ref[j] = rw;
            }
            else
            {
                ref[j] = input[j];
            }

            // l. Feedback path, darker at the top of a resonant NORMAL sweep.
            float feedbackSignal = wet[j];
            if (normalCall)
            {
                const float cornerHz = topHz * (float) cornerPower[j];
                feedbackLow[j] += corner (cornerHz, sr) * (wet[j] - feedbackLow[j]);
                feedbackSignal = feedbackLow[j];
            }
            // Written once both channels have read their taps: their saturations run as a pair.
            saturate[j] = 1.25f * (input[j] + feedbackSignal * fb);

            // m.
            const float shaped = (float) presence[j].process (wet[j]);
            if (normalCall)
                wet[j] = shaped;
        }

        {
            float saturated[2];
            PairTanh::run (saturate[0], saturate[1], saturated[0], saturated[1]);
            for (int j = 0; j < channels; ++j)
                line[j].write (0.8f * saturated[j]);
        }

        // 7. The wet image is mono in the lows.
        if (channels == 2 && active != throughZero)
        {
            const float mid = 0.5f * (wet[0] + wet[1]);
            const float side = (float) sideHigh.process (0.5f * (wet[0] - wet[1]));
            wet[0] = mid + side;
            wet[1] = mid - side;
        }

        // 8, 9.
        const float g = smoothstep (fade);
        for (int j = 0; j < channels; ++j)
        {
            // Inverting the wet against the reference turns the crossing point from a sum into a
            // cancellation.
            const float w = (neg && active == throughZero) ? -wet[j] : wet[j];
            const float effect = outGain * k[j] * ((1.0f - m) * ref[j] + m * w);
            float dry = input[j];

            // Energies are tracked while the effect plays fully, so a fade cannot distort them.
            if (fade >= 1.0f && requested == active)
            {
                dryEnergy[j] += energyA * (dry * dry - dryEnergy[j]);
                outEnergy[j] += energyA * (effect * effect - outEnergy[j]);
            }
            // True on the first sample of a fade-out from full level, where fade is 1 - fadeStep;
            // the next sample already falls below the limit. The match can lower the dry signal
            // but not raise it, and silence keeps the previous value.
            if (fadingOut && fade >= 1.0f - 1.5f * fadeStep && dryEnergy[j] > 1.0e-12f)
                levelMatch[j] = std::clamp (std::sqrt (outEnergy[j] / dryEnergy[j]), 0.25f, 1.0f);
            if (fade < 1.0f)
                dry *= levelMatch[j];

            // At g = 1 the dry part drops out completely, so ending the level match at fade 1
            // makes no step.
            ch[j][i] = dry + g * (effect - dry);
        }

        shown = active == filterMatrix ? manual1 : sweep0;
    }

    // 10. One store a block: the page shows the last sample's position.
    if (n > 0)
        published.store (shown, std::memory_order_relaxed);
}

} // namespace vorn::dsp
