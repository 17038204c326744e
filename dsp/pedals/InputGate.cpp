/*
 * Two independent gates share one class, and process() runs one of them per block. The plain gate
 * compares a single power envelope with levels derived from its floor tracker. The tracking gate
 * sets its levels per group of 64 samples, then takes each sample through envelopes, onset
 * detection, a short note window and an ordered decision that yields a target gain. The smoothed
 * gain scales the output and also tells the trackers when the gate is closed, so learning and
 * gating depend on each other. prepare() must come before process(), as it sets the time
 * constants.
 */
#include "InputGate.h"

#include <algorithm>
#include <cmath>

namespace vorn::dsp
{

namespace
{
double coefficient (double seconds, double rate) { return std::exp (-1.0 / (seconds * rate)); }
// Envelopes here hold squared samples, so levels in dB are turned into power: -6 dB becomes about
// 0.251.
double power (double db) { return std::pow (10.0, db / 10.0); }   // D(db)^2
bool isMeasured (float db) { return db > -150.0f; }

void highPass (Biquad& section, double rate, double corner)
{
    const double f0 = std::min (corner, 0.49 * rate);
    constexpr double q = 0.70710678;
    const double numerator[3] = { 1.0, 0.0, 0.0 };
    // The matched design is tried when the corner reaches a 24th of the rate, which is 2000 Hz at
    // 48 kHz. There both the 150 and the 1500 Hz corner take the ordinary high-pass, which also
    // steps in if the matched design fails.
    if (! (f0 >= rate / 24.0 && section.matched (rate, 2, numerator, f0, q)))
        section.highPass (rate, f0, q);
    section.reset();
}

constexpr float kMinus36 = 0.0158489291f;
} // namespace

void InputGate::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    for (auto& s : band150)
        highPass (s, rate, 150.0);
    for (auto& s : band1500)
        highPass (s, rate, 1500.0);
    // The names do not share one scale: e005 is 5 ms but e005s is 50 ms, and e01 is 10 ms but e012
    // is 120 ms. Go by the seconds passed in.
    e0003 = coefficient (0.0003, rate);
    e0008 = coefficient (0.0008, rate);
    e001 = coefficient (0.001, rate);
    e002 = coefficient (0.002, rate);
    e005 = coefficient (0.005, rate);
    e006 = coefficient (0.006, rate);
    e01 = coefficient (0.01, rate);
    e005s = coefficient (0.05, rate);
    e008 = coefficient (0.08, rate);
    e012 = coefficient (0.12, rate);
    e02 = coefficient (0.2, rate);
    e03 = coefficient (0.3, rate);
    // At 48 kHz the window is 12 samples for the peak and 12 for what follows. The minimum of 1
    // keeps the later division by winB - winA valid at low rates.
    winA = std::max (1, (int) (0.00025 * rate));
    winB = 2 * winA;
    historyLength = std::min (1024, std::max (1, (int) (0.003 * rate)));
    // Comes last because reset() copies e02 into release and hands the new rate to the trackers.
    reset();
}

void InputGate::reset() noexcept
{
    plainGain = 1.0f;
    plainEnv = 0.0;
    plainAbove = 0;
    plainHold = 0.0;
    for (auto* s : { &band150[0], &band150[1], &band1500[0], &band1500[1] })
        s->reset();
    fast = peak = p10 = p2 = pk10 = pHigh = pRaw50 = 0.0;
    aboveCnt = belowCnt = confirmCnt = hold = 0.0;
    // A huge count stands for "long since open", so the first group already passes the 1.5 s test
    // and may adopt measured floors.
    ctr1 = ctr2 = 1.0e9;
    latched = confirming = measuring = strong = false;
    armedA = armedB = true;
    count = 0;
    peakRaw = sumRaw = peakBand = sumBand = 0.0;
    level = prevLevel = 0.0f;
    release = e02;
    trackGain = 0.0f;
    history.fill (0.0);
    historyIndex = 0;
    sampleCount = 0;
    for (auto* f : { &floorPlain, &floorBand, &floorRaw, &floorHigh })
        f->prepareToPlay (rate);
}

void InputGate::process (float* x, int n, float thresholdDb, bool tracking) noexcept
{
    // The mode that is not chosen stands still: its envelopes, gain and tracker resume where they
    // stopped.
    if (tracking)
        processTracking (x, n, thresholdDb);
    else
        processPlain (x, n, thresholdDb);
}

void InputGate::processPlain (float* x, int n, float t0) noexcept
{
    const float f = floorPlain.estimate, settled = floorPlain.confirmed;
    const float top = isMeasured (settled) && f >= settled - 3.0f ? t0 + 24.0f : t0 + 12.0f;
    // With t0 at -60, a floor of -62 opens at -53. A floor of -40 would ask for -31 and is capped
    // at -48, or at -36 once a confirmed floor backs it. An unmeasured floor falls back to t0.
    const float q = std::clamp (f + 9.0f, t0, top);
    const double open = power (q), close = power (q - 6.0);
    double gain = plainGain;
    for (int i = 0; i < n; ++i)
    {
        const double v = x[i];
        plainEnv = e005 * plainEnv + (1.0 - e005) * v * v;
        plainAbove = plainEnv > open ? plainAbove + 1 : 0;
        double target;
        // The factor is 24 dB in power. Anything that loud opens at once; lesser signals must stay
        // above the opening level for 2 ms, 96 samples at 48 kHz, which keeps short spikes out.
        if (plainEnv > 251.1887 * open || plainAbove >= 0.002 * rate)
        {
            target = 1.0;
            plainHold = 0.03 * rate;
        }
        else if (plainEnv < close && plainHold <= 0.0)
            target = 0.0;
        else
        {
            target = gain > 0.5 ? 1.0 : 0.0;
            plainHold -= 1.0;
        }
        const double c = gain < target ? e001 : e008;
        gain = c * gain + (1.0 - c) * target;
        if (gain < 1.0e-6)
            gain = 0.0;
        // Pushed before the next line overwrites the sample, so the tracker hears the ungated
        // input.
        floorPlain.push (x[i], gain < 0.01, true);
        x[i] = (float) (v * gain);
    }
    plainGain = (float) gain;
}

void InputGate::processTracking (float* x, int n, float t0) noexcept
{
    double gain = trackGain;
    int i = 0;
    while (i < n)
    {
        const int length = std::min (n - i, 64 - (int) (sampleCount % 64));

        // The thresholds of this block, from the learnt floors.
        floorBand.ceiling = floorRaw.ceiling = t0 - 10.0f;
        const float a = floorBand.estimate, b = floorRaw.estimate, c = floorHigh.estimate;
        float l;
        // After 1.5 s without an opening, whatever a closed gate hears is taken as the settled
        // floor, and the cap on the opening level widens from 12 to 24 dB above t0.
        if (ctr1 > 1.5 * rate)
        {
            if (gain < 0.01)
            {
                if (isMeasured (a))
                    floorBand.confirmed = a;
                if (isMeasured (b))
                    floorRaw.confirmed = b;
            }
            l = t0 + 24.0f;
        }
        else
            l = isMeasured (floorBand.confirmed) && a >= floorBand.confirmed - 3.0f ? t0 + 24.0f : t0 + 12.0f;
        const float aSettled = floorBand.confirmed, bSettled = floorRaw.confirmed;

        float vOpen = a + 12.0f < t0 ? t0 : std::min (l, a + 12.0f);
        const bool agree = isMeasured (c) && c >= a - 8.0f;
        // When most of the floor is high hiss, the opening level may pass the cap, up to -30 dB.
        // With t0 at -70 and a at -45, the cap alone gives -46 and this lifts it to -33.
        if (agree && isMeasured (aSettled) && a >= aSettled - 3.0f)
            vOpen = std::max (std::min (a + 12.0f, -30.0f), vOpen);
        openDb = vOpen;

        const float xDb = t0 - 6.0f;
        float iClose;
        // With t0 at -60, xDb is -66. A raw floor of -70 closes at -65 and one of -75 at -66.
        // Below -78 the other branch applies, its margin shrinking from 12 to 6 dB as the floor
        // drops, so -80 closes at -69 and -90 at -84. Both branches meet at -66.
        if (b + 12.0f >= xDb)
        {
            const float j = ctr1 > 1.5 * rate ? 24.0f : (isMeasured (bSettled) && b >= bSettled - 3.0f ? 24.0f : 12.0f);
            iClose = b + 5.0f < xDb ? xDb : std::min (xDb + j, b + 5.0f);
        }
        else
        {
            const float z = std::clamp (0.5f * (b - (t0 - 30.0f)) + 6.0f, 6.0f, 12.0f);
            iClose = std::max (b + z, t0 - 36.0f);
        }
        if (agree && isMeasured (bSettled) && b >= bSettled - 3.0f)
            iClose = std::max (std::min (b + 5.0f, -36.0f), iClose);

        const double pOpen = power (vOpen), pOpen6 = pOpen * 1.99526238 * 1.99526238, pLow = power (vOpen - 6.0f);
        const double pClose = power (iClose);
        double pArm, pFast, pOnset, pLoud;
        // Without a measured floor the gate asks for more: with t0 at -60 the four levels are -48,
        // -42, -36 and -24 dB. With one, they start from the opening level and add 0, 0, 6 and 24
        // dB.
        if (isMeasured (a))
            pArm = pFast = pOpen, pOnset = pOpen6, pLoud = pOpen * 15.8489332 * 15.8489332;
        else
        {
            pArm = power (t0 + 12.0f);
            pFast = power (t0 + 18.0f);
            pOnset = pFast * 1.99526238 * 1.99526238;
            pLoud = power (t0 + 36.0f);
        }
        double pRawHit, pQuiet, pBelow;
        if (isMeasured (b))
        {
            pRawHit = power (std::max (b + 24.0f, t0 + 6.0f));
            pQuiet = power (std::min (b + 16.0f, t0 + 6.0f));
            pBelow = power (std::min (b + 6.0f, iClose));
        }
        else
        {
            pRawHit = power (t0 + 24.0f);
            pQuiet = power (t0 + 6.0f);
            pBelow = pClose;
        }
        // The product is -12 dB in power. The raw trigger re-arms after p2 has dropped that far
        // below its hit level, so one ringing note does not fire it repeatedly.
        const double pRawArm = pRawHit * 0.251188636 * 0.251188636;
        // A floor that pushed the opening level up by 12 dB or more doubles the proof needed, from
        // 96 to 192 samples at 48 kHz.
        const double nAbove = (vOpen >= t0 + 12.0f ? 0.004 : 0.002) * rate;

        for (int k = i; k < i + length; ++k)
        {
            const double v = x[k];
            // 1.-2. Envelopes of the 150 Hz band and of the raw input.
            const double bandValue = band150[1].process (band150[0].process (v));
            const double b2 = bandValue * bandValue;
            fast = e001 * fast + (1.0 - e001) * b2;
            // Both peak followers rise in 5 ms and fall in 120 ms, leaving a memory of the recent
            // note that the decay tests below compare against.
            const double cp = b2 > peak ? e005 : e012;
            peak = cp * peak + (1.0 - cp) * b2;
            const double r2 = v * v;
            p10 = e01 * p10 + (1.0 - e01) * r2;
            p2 = e002 * p2 + (1.0 - e002) * r2;
            const double ck = p10 > pk10 ? e005 : e012;
            pk10 = ck * pk10 + (1.0 - ck) * p10;

            // 3.-7. Counters, the delayed envelope and the onset.
            belowCnt = latched && pBelow > p10 ? belowCnt + 1.0 : 0.0;
            const double thr = latched && isMeasured (a) ? pOpen6 : pFast;
            aboveCnt = fast > thr ? aboveCnt + 1.0 : 0.0;
            // Read before the slot is overwritten, so the value is historyLength samples old,
            // about 3 ms.
            const double delayed = history[(size_t) historyIndex];
            history[(size_t) historyIndex] = fast;
            historyIndex = (historyIndex + 1) % historyLength;
            if (pArm > fast)
                armedA = true;
            if (pRawArm > p2)
                armedB = true;
            // An onset is a fourfold rise in power within that delay while above the arming level,
            // or a single band sample beyond pOnset. Steady noise above the level lacks the rise.
            const bool onset = armedA && ((pArm < fast && 4.0 * delayed < fast) || b2 > pOnset);

            // 8. The note window: a pick's first fraction of a millisecond against what follows.
            bool confirmedNow = false;
            if (! confirming && ! measuring)
            {
                const bool rawHit = armedB && r2 > pRawHit;
                if ((onset || rawHit) && (gain < 0.5 || latched))
                {
                    // A hit seen in the raw signal but not as a band onset is marked, and the
                    // window then skips its band test. Disarming both triggers ties one pick to
                    // one window.
                    strong = rawHit && ! onset;
                    armedA = armedB = false;
                    measuring = true;
                    count = 0;
                    peakRaw = r2;
                    sumRaw = 0.0;
                    peakBand = b2;
                    sumBand = 0.0;
                }
            }
            if (measuring)
            {
                if (count < winA)
                {
                    peakRaw = std::max (peakRaw, r2);
                    peakBand = std::max (peakBand, b2);
                }
                else
                {
                    sumRaw += r2;
                    sumBand += b2;
                }
                if (++count >= winB)
                {
                    measuring = false;
                    const double m = winB - winA;
                    // What follows must keep at least 0.126 of the peak power, about -9 dB. With a
                    // peak of 1.0, a mean of 0.2 passes as a note, while a click that has sunk to
                    // 0.05 fails and the triggers re-arm at once.
                    confirmedNow = sumRaw / m >= 0.126 * peakRaw
                                && (strong || sumBand / m >= 0.126 * peakBand || sumBand / m > pArm)
                                && (gain < 0.5 || latched);
                    if (! confirmedNow)
                        armedA = armedB = true;
                }
            }

            // 9. Counters and the quiet test.
            ctr1 += 1.0;
            ctr2 += 1.0;
            const bool settled = p2 < pQuiet && p10 < pk10 / 16.0;
            // Quiet needs the band 6 dB below the opening level, plus either a raw level under the
            // closing level or a fall of 24 dB from the recent peak with the raw envelopes
            // settled.
            const bool quiet = pLow > fast && (pClose > p10 || (fast < peak / 256.0 && settled));
            confirmCnt = confirming ? confirmCnt + 1.0 : 0.0;

            // 10. Decision.
            double target = 0.0;
            bool fastAttack = false, levelCheck = false;
            // The order of these branches is the priority. A loud or lasting signal wins over
            // everything, ends a trial opening and releases the latch.
            if (fast > pLoud || aboveCnt >= nAbove)
            {
                hold = 0.15 * rate;
                release = e02;
                latched = false;
                ctr1 = 0.0;
                confirming = false;
                target = 1.0;
            }
            else if (confirmedNow)
            {
                // Opening on a confirmed window is provisional, so the level to fall back to is
                // noted first.
                if (! confirming)
                    level = latched ? prevLevel : (gain > 0.5 ? 1.0f : 0.0f);
                release = e02;
                latched = false;
                ctr1 = 0.0;
                confirming = true;
                target = 1.0;
                fastAttack = true;
            }
            else if (confirming)
            {
                // The trial lasts 8 ms, or longer while the band stays above its level, and quiet
                // ends it early. Failing it, the gate returns to the noted level in 6 ms; lasting
                // signals leave through the first branch instead.
                if (! quiet && (aboveCnt > 0.0 || confirmCnt < 0.008 * rate))
                {
                    target = 1.0;
                    fastAttack = true;
                    levelCheck = latched;
                }
                else
                {
                    confirming = false;
                    latched = true;
                    prevLevel = level;
                    release = e006;
                    hold = 0.0;
                    target = level;
                    levelCheck = true;
                }
            }
            else if (latched || quiet)
            {
                // The hold bridges short dips after a note, but is skipped when the band is 12 dB
                // below its peak and the raw level has settled, since the note has then gone.
                if (hold > 0.0 && ! (pLow > fast && peak / 16.0 > fast && settled))
                {
                    hold -= 1.0;
                    target = 1.0;
                    fastAttack = true;
                    levelCheck = latched;
                }
                else if (quiet && latched)
                {
                    hold = 0.0;
                    target = prevLevel;
                    levelCheck = true;
                }
                else if (quiet)
                {
                    // Closing: first to -36 dB, to silence when the note has clearly gone.
                    const bool gone = peak / 16.0 > fast && settled;
                    // A clear ending drops to silence in 6 ms. Otherwise the fall to -36 dB takes
                    // 200 ms, or 300 ms if the recent peak was more than 6 dB above pLow, so a
                    // fading tail is not cut short.
                    release = gone ? e006 : (4.0 * pLow < peak ? e03 : e02);
                    prevLevel = gone || ctr2 > 4.0 * rate ? 0.0f : kMinus36;
                    latched = true;
                    hold = 0.0;
                    target = prevLevel;
                    levelCheck = true;
                }
                else
                {
                    // A latched gate does not reopen just because the quiet ended; that takes the
                    // loud or lasting test, or a confirmed window.
                    target = prevLevel;
                    levelCheck = true;
                }
            }
            else if (gain > 0.5 || hold > 0.0)
            {
                // An open gate that is not quiet refills its hold on each sample, so the 150 ms
                // run from the last sign of playing.
                hold = 0.15 * rate;
                target = 1.0;
                fastAttack = true;
            }

            // 11. A level held too long below the close threshold gives way to silence.
            if (levelCheck && prevLevel > 0.0f && (belowCnt > 0.3 * rate || ctr2 > 4.0 * rate))
            {
                // Clearing prevLevel as well as the target makes the silence last, because later
                // latched samples aim for prevLevel.
                prevLevel = 0.0f;
                release = e02;
                target = 0.0;
            }

            // 12. Gain.
            double coeff;
            // Opening starts with the 0.8 ms constant and switches to 0.3 ms past half gain,
            // unless a branch asked for the fast one. Going down, the stretch below -36 dB takes 6
            // ms whatever release says.
            if (gain < target)
                coeff = gain < 0.5 && ! fastAttack ? e0008 : e0003;
            else
                coeff = target == 0.0 && gain < kMinus36 ? e006 : release;
            gain = coeff * gain + (1.0 - coeff) * target;
            if (gain < 1.0e-6)
                gain = 0.0;
            // ctr2 thus counts the samples since the gate was last properly open, which the 4 s
            // limits above rely on.
            if (gain > 0.5 && ! levelCheck)
                ctr2 = 0.0;

            // 13. The trackers learn the floor while the gate is closed.
            const double high = band1500[1].process (band1500[0].process (v));
            pHigh = e005s * pHigh + (1.0 - e005s) * high * high;
            pRaw50 = e005s * pRaw50 + (1.0 - e005s) * r2;
            const bool bandFlag = pHigh >= 0.158 * pRaw50;
            // Taken after the gain update, so the trackers learn by this sample's state. All three
            // get the same flags, and bandFlag uses the -8 dB share that `agree` tests on the
            // floors.
            const bool closed = gain < 0.01;
            floorHigh.push ((float) high, closed, bandFlag);
            floorBand.push ((float) bandValue, closed, bandFlag);
            floorRaw.push ((float) v, closed, bandFlag);

            // 14.
            x[k] = (float) (v * gain);
        }
        sampleCount += length;
        i += length;
    }
    trackGain = (float) gain;
}

} // namespace vorn::dsp
