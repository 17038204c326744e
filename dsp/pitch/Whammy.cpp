/*
 * Bends the pitch of a mono signal by reading its recent history at a speed g other than one. For
 * each sample, process updates the history, a quarter-rate copy and the onset envelopes, turns the
 * smoothed treadle into g, and calls twoTap or grains. Both take their splice sizes from period,
 * which detectPeriod leaves behind. They share the primed flag: restart clears it, as does the end
 * of a wet fade, and the next shifted sample then sets its shifter up anew.
 */
#include "Whammy.h"
#include "dsp/core/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::dsp
{

namespace
{
}

Whammy::Whammy() : line ((size_t) kLine, 0.0f) {}

float Whammy::semis (int interval) noexcept
{
    static constexpr float table[7] { 12.0f, 24.0f, -12.0f, -24.0f, 7.0f, 5.0f, -7.0f };
    return table[std::clamp (interval, 0, 6)];
}

const char* Whammy::name (int interval) noexcept
{
    static constexpr const char* names[8] { "+1 OCT", "+2 OCT", "-1 OCT", "DIVE", "+5TH", "+4TH", "-5TH", "DETUNE" };
    return names[std::clamp (interval, 0, 7)];
}

// The treadle scales semitones, not the ratio, so half travel on +1 OCT gives 6 semitones. DETUNE
// falls to 0 near the heel, which lets process fade back to the dry signal.
float Whammy::semitones (int interval, float t) noexcept
{
    const int i = std::clamp (interval, 0, 7);
    if (i == 7)
        return t > 0.002f ? 0.2f * t + 0.05f : 0.0f; // 5 to 25 cents of chorus-like detune
    return t * semis (i);
}

// At 48 kHz minDelay is 48 samples, maxDelay 192 and corrLen 288. restart comes last because it
// derives window from the new limits.
void Whammy::prepare (double sr) noexcept
{
    sampleRate = sr;
    sync.setRate (sr);
    sync.clear();
    minDelay = 0.001 * sr;
    maxDelay = 0.004 * sr;
    rangeMin = (int) (0.004 * sr);
    corrLen = (int) (0.006 * sr);
    restart();
}

void Whammy::restart() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    writeCount = 0;
    period = 0.0;
    window = maxDelay - minDelay;
    // Neither taps nor sync is touched here; the cleared flag makes twoTap or grains set them up
    // on the next call.
    primed = false;
    std::fill (std::begin (decRing), std::end (decRing), 0.0f);
    decCount = 0;
    decSum = 0.0f;
    decPhase = 0;
    wet = onsetFast = onsetSlow = prevIn = hp = 0.0f;
    holdoff = 0;
    treadleSmooth = harmonySmooth = -1.0f;
}

// Compares the last 256 quarter-rate samples with the same stretch j samples earlier and divides
// each squared difference by the running mean over the shorter lags. At 48 kHz, lags 12 to 172
// span 1000 Hz down to about 70 Hz. Silence or a poor match leaves the former period standing.
void Whammy::detectPeriod() noexcept
{
    auto y = [this] (std::int64_t i) { return decRing[(size_t) (i & 1023)]; };
    const std::int64_t end = decCount;
    double energy = 0.0;
    for (std::int64_t i = end - 256; i < end; ++i)
        energy += (double) y (i) * y (i);
    if (energy < 1e-7)
        return;

    double running = 0.0, prev = 1.0, smallest = 1e30;
    int smallestLag = 0, lag = 0;
    for (int j = 1; j <= 172; ++j)
    {
        double d = 0.0;
        for (std::int64_t i = end - 256; i < end; ++i)
        {
            const double diff = (double) y (i) - (double) y (i - j);
            d += diff * diff;
        }
        running += d;
        const double norm = j * d / std::max (running, 1e-12);
        if (j >= 12)
        {
            if (norm < smallest)
            {
                smallest = norm;
                smallestLag = j;
            }
            // Stopping at the first dip under 0.15, once the curve rises again, avoids settling on
            // a multiple of the period. A dip at lag 30 is noticed at j = 31 and gives a period of
            // 120 input samples.
            if (j != 12 && j != 172 && norm < 0.15 && norm > prev)
            {
                lag = j - 1;
                break;
            }
        }
        prev = norm;
    }
    if (lag == 0)
        lag = smallestLag; // no clean first dip: the deepest one, if deep enough
    if (lag > 0 && smallest < 0.4)
        period = 4.0 * lag;
}

float Whammy::readLine (double delay) const noexcept
{
    // Catmull-Rom between the two samples around writeCount - delay.
    const double pos = (double) writeCount - delay;
    const double fl = std::floor (pos);
    const auto i = (std::int64_t) fl;
    const float f = (float) (pos - fl);
    const float p0 = lineAt (i - 1), p1 = lineAt (i), p2 = lineAt (i + 1), p3 = lineAt (i + 2);
    return p1 + 0.5f * f * (p2 - p0 + f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + f * (3.0f * (p1 - p2) + p3 - p0)));
}

// Moves tap t to the delay that best matches what the other tap is playing, so the crossfade joins
// similar waveforms. Rising shifts start a window further back because their delay shrinks. With a
// period of 120 at 48 kHz and g above 1, window is 180 and the search runs from 228 to 354.
void Whammy::replace (int t, double g) noexcept
{
    const double sr = sampleRate;
    window = std::clamp (1.5 * period, maxDelay - minDelay, std::max (maxDelay - minDelay, 0.012 * sr));
    const double range = std::max (0.5 * rangeMin, std::min (1.05 * period, 0.006 * sr));
    const double base = g > 1.0 ? minDelay + window : minDelay;

    // The other tap's recent signal, read where it plays (every third sample of corrLen).
    const double other = taps[1 - t].delay;
    double a[(kMaxCorr + 2) / 3];
    double aa = 0.0;
    int m = 0;
    for (int k = 0; k < corrLen && m < (int) std::size (a); k += 3, ++m)
    {
        a[m] = readLine (other + k);
        aa += a[m] * a[m];
    }
    double top = -2.0, best = base;
    for (double d = base; d <= base + range; d += 2.0)
    {
        double ab = 0.0, bb = 0.0;
        for (int j = 0; j < m; ++j)
        {
            const double b = readLine (d + 3 * j);
            ab += a[j] * b;
            bb += b * b;
        }
        const double c = aa * bb > 1e-14 ? ab / std::sqrt (aa * bb) : 0.0;
        if (c > top)
        {
            top = c;
            best = d;
        }
    }
    // Phase 0 has a sine gain of zero, so the tap enters at its new place unheard.
    taps[t] = { best, 0.0 };
}

float Whammy::twoTap (double g, bool attack) noexcept
{
    if (! primed)
    {
        taps[0] = { g >= 1.0 ? maxDelay : minDelay, 0.0 };
        taps[1] = { 0.5 * (minDelay + maxDelay), 0.5 };
        primed = true;
    }
    // Both taps move first, so a re-placed tap is matched against where the other one reads now.
    for (auto& tap : taps)
    {
        tap.delay += 1.0 - g;
        tap.phase += std::abs (1.0 - g) / window;
    }
    for (int t = 0; t < 2; ++t)
    {
        const auto& tap = taps[t];
        // The last test catches a tap that nears the write position before its phase completes,
        // which can happen when re-placing the other tap changes the shared window.
        if (tap.phase >= 1.0 || (t == 0 && attack && g < 1.0) || tap.delay < 0.5 * minDelay)
            replace (t, g);
    }
    double sum = 0.0, gains = 0.0;
    for (const auto& tap : taps)
    {
        const double gain = tap.phase < 0.0 ? 0.0 : std::sin (kPi * tap.phase);
        sum += gain * readLine (tap.delay);
        gains += gain;
    }
    return gains > 0.001 ? (float) (sum / gains) : 0.0f;
}

// Voices play at speed g and fall behind the input until a splice jumps forward. With a period of
// 120 at 48 kHz, grain rounds up from 288 to three periods, 360; at -1 OCT the lag grows by half a
// sample per sample, so a fresh voice is due for its splice after about 720.
float Whammy::grains (float x, double g, bool attack) noexcept
{
    const double sr = sampleRate;
    if (! primed)
    {
        sync.clear();
        primed = true;
    }
    sync.write (x);
    const double now = (double) sync.count;
    const double r = std::max (std::abs (1.0 - g), 0.0001);
    const double lead = std::max (0.0006 * sr, 14.0);
    double grain = 0.006 * sr;
    if (period >= 8.0)
        grain = std::ceil (grain / period) * period;

    if (sync.current < 0 || attack)
    {
        double fade = 0.75 * grain / r;
        if (attack)
        {
            sync.fadeOutAll ((float) (1.0 / std::max (0.0015 * sr, 1.0)));
            fade = 0.0015 * sr;
        }
        sync.start (now - lead, fade);
        sync.lastForced = attack;
    }
    else
    {
        auto& c = sync.voices[(size_t) sync.current];
        const double behind = now - c.pos;
        double threshold = lead + grain;
        if (sync.lastForced)
            threshold = std::max (threshold, 0.012 * sr);
        if (behind >= threshold)
        {
            const double jump = sync.jump (c.pos, behind - lead, period, +1);
            const double fade = std::max (0.75 * jump / r, 0.0015 * sr);
            c.target = 0.0f;
            c.step = (float) (1.0 / fade);
            sync.start (c.pos + jump, fade);
            sync.lastForced = false;
        }
    }

    float w = 0.0f;
    for (auto& v : sync.voices)
    {
        if (! v.active)
            continue;
        const float gain = ShiftSync::advanceFade (v);
        // Within 13 samples of the newest one, the plain input stands in for the interpolated
        // read; lead is at least 14, so new voices start outside that zone.
        const float value = now - v.pos >= 13.0 ? sync.readF (v.pos) : x;
        w += gain * value;
        v.pos += g;
        if (v.target == 0.0f && v.fade <= 0.0f)
            v.active = false;
    }
    ++sync.count;
    return w;
}

void Whammy::process (float* x, int n, int interval, float treadle, bool harmony) noexcept
{
    const double sr = sampleRate;
    // The ramp moves once per block: with riseMs at 250 and 48 kHz, 480 samples add 0.04. The 1 ms
    // floor avoids dividing by zero.
    if (mode == 1 || mode == 2)
    {
        const bool engaged = mode == 1 ? pressed : latched;
        if (engaged)
            ramp = std::min (1.0f, ramp + (float) (n / (std::max (riseMs, 1.0f) * 0.001 * sr)));
        else
            ramp = std::max (0.0f, ramp - (float) (n / (std::max (fallMs, 1.0f) * 0.001 * sr)));
        treadle *= ramp;
    }
    if (treadleSmooth < 0.0f)
    {
        treadleSmooth = treadle;
        harmonySmooth = harmony ? 1.0f : 0.0f;
    }

    const int which = std::clamp (interval, 0, 7);
    const bool grainShift = ! legacy && (which == 2 || which == 3 || which == 6);
    const float kTreadle = (float) (1.0 - std::exp (-1.0 / (0.012 * sr)));
    const float kHarmony = (float) (1.0 - std::exp (-1.0 / (0.020 * sr)));
    const float wetStep = (float) (1.0 / (0.020 * sr));
    const float harmonyTarget = harmony ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        treadleSmooth += (treadle - treadleSmooth) * kTreadle;
        harmonySmooth += (harmonyTarget - harmonySmooth) * kHarmony;
        const double g = std::exp2 ((double) semitones (which, treadleSmooth) / 12.0);
        const bool shifting = std::abs (g - 1.0) > 0.0001;

        line[(size_t) (writeCount & (kLine - 1))] = in;
        ++writeCount;
        decSum += in;
        if (++decPhase == 4)
        {
            decRing[(size_t) (decCount & 1023)] = decSum * 0.25f;
            ++decCount;
            decSum = 0.0f;
            decPhase = 0;
        }
        if ((writeCount & 1023) == 0)
            detectPeriod();

        hp = 0.995f * hp + (in - prevIn);
        prevIn = in;
        onsetFast += 0.05f * (std::abs (hp) - onsetFast);
        onsetSlow += 0.0015f * (std::abs (hp) - onsetSlow);
        bool onset = false;
        // An onset needs the fast envelope above three times the slow one, and the 60 ms pause
        // afterwards keeps one pluck from triggering repeatedly.
        if (holdoff > 0)
            --holdoff;
        else if (onsetFast > 0.001f && onsetFast > 3.0f * onsetSlow)
        {
            onset = true;
            holdoff = (int) (0.06 * sr);
        }
        const bool attack = onset && g < 1.0;

        float w = in;
        // The shifter runs on after the treadle returns to zero, so the 20 ms fade still has a
        // shifted signal to fade from.
        if (shifting || wet > 0.0f)
            w = grainShift ? grains (in, g, attack) : twoTap (g, attack);

        if (shifting)
            wet = std::min (1.0f, wet + wetStep);
        else if (wet > 0.0f)
        {
            wet = std::max (0.0f, wet - wetStep);
            if (wet <= 0.0f)
                primed = false; // the next shift starts from fresh taps or grains
        }

        float y = in + wet * (w - in);
        if (harmony || harmonySmooth > 0.0f)
            y = (y + wet * harmonySmooth * in) / (1.0f + 0.5f * wet * harmonySmooth);
        x[i] = y;
    }
}

} // namespace vorn::dsp
