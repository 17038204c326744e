// Tone baking: curve filters, speaker swaps and loads, the IR EQ and the speaker names of the cabinet simulator.

#include "CabSim.h"

#include "BakeScratch.h"
#include "CabFft.h"
#include "SpeakerTable.h"
#include "dsp/core/MathConstants.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vorn::dsp
{

namespace
{
constexpr int kCurvePoints = 32768;       // log-spectrum size of a curve filter
constexpr double kCurveStep = 0.083119380712; // octaves between speaker-table points

void runSections (Biquad* sections, int count, std::vector<double>& x) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        auto& s = sections[k];
        s.reset();
        for (auto& v : x)
            v = s.process (v);
    }
}

void scaleToLoudness (std::vector<double>& x, double reference, double sampleRate)
{
    const double now = pinkOf (x, sampleRate);
    if (reference > 1e-30 && now > 1e-30)
    {
        const double g = std::sqrt (reference / now);
        for (auto& v : x)
            v *= g;
    }
}

// The speaker-swap curve: the difference of the two speakers' responses, limited to +-12 dB and
// faded out below 40 Hz and above 12 kHz where the table has no data.
double swapCurveDb (int from, int to, double hz)
{
    double d = juce::jlimit (-12.0, 12.0, CabSim::speakerCurveDb (to, hz) - CabSim::speakerCurveDb (from, hz));
    if (hz < 40.0)
        d *= juce::jlimit (0.0, 1.0, std::log (hz / 25.0) / std::log (1.6));
    else if (hz > 12000.0)
        d *= juce::jlimit (0.0, 1.0, std::log (18000.0 / hz) / std::log (1.5));
    return d;
}

bool swapIsIdentity (int from, int to) noexcept
{
    return from < 0 || to < 0 || from == to || to > 14 || (from >= 15 && from < 1000);
}

// Electrical impedance of a speaker-table driver mounted in its cabinet (resonance raised and
// damped by the box), with a lossy voice-coil inductance at a fixed 54 degree phase.
std::complex<double> speakerImpedance (int row, double f)
{
    const auto& t = tsOf (row);
    const double fs = 1.35 * t.fs;
    const double qm = t.qms / 3.0;
    const std::complex<double> zm = (qm * t.re / t.qes) / std::complex<double> (1.0, qm * (f / fs - fs / f));
    const double zl = 2.0 * kPi * 1000.0 * 1.25 * t.le * std::pow (f / 1000.0, 0.6);
    const std::complex<double> coil = zl * std::complex<double> (0.5877852522924731, 0.8090169943749475);
    return t.re + coil + zm;
}

// Voltage ratio of the load model at f; 0 when the load is matched (a 0 dB curve).
double loadRatio (int row, int tapOhms, int cabOhms, double zoutFactor, double f, int otherRow, int otherOhms,
                  bool series)
{
    using C = std::complex<double>;
    const double zout = zoutFactor * (double) tapOhms;
    const C zs = speakerImpedance (row, f);
    const C zr = ((double) tapOhms / 8.0) * zs;
    const double reference = std::abs (zr / (zr + zout));
    if (otherOhms < 1)
    {
        const C z = ((double) cabOhms / 8.0) * zs;
        return std::abs (z / (z + zout)) / reference;
    }
    const C za = ((double) cabOhms / 8.0) * zs;
    const C zb = ((double) otherOhms / 8.0) * speakerImpedance (otherRow, f);
    C v;
    if (series)
        v = za / (za + zb + zout);
    else
    {
        const C zp = za * zb / (za + zb);
        v = zp / (zp + zout);
    }
    return std::abs (v) / reference;
}

/** The curve's minimum-phase filter, 40 ms of it with its last quarter faded: the folded real
    cepstrum of its log magnitude, three transforms of kCurvePoints complex points. */
std::vector<double> curveTaps (double sr, const std::function<double (double)>& curveDb)
{
    constexpr int m = kCurvePoints, half = kCurvePoints / 2;
    auto& v = bakeScratch().cepstrum;
    v.resize ((size_t) m);
    for (int i = 0; i <= half; ++i)
    {
        const double f = std::max ((double) i * sr / (double) m, 1.0);
        v[(size_t) i] = curveDb (f) / 20.0 * std::log (10.0);
    }
    for (int i = 1; i < half; ++i)
        v[(size_t) (m - i)] = v[(size_t) i];

    cfft (v, true);
    for (int i = 1; i < half; ++i)
        v[(size_t) i] *= 2.0;
    for (int i = half + 1; i < m; ++i)
        v[(size_t) i] = 0.0;
    cfft (v, false);
    for (auto& c : v)
        c = std::exp (c);
    cfft (v, true);

    // 40 ms of it, the last quarter faded by a half cosine.
    const int taps = std::min ((int) (0.04 * sr), m);
    const int fade = std::max (taps / 4, 1);
    std::vector<double> h ((size_t) taps);
    for (int k = 0; k < taps; ++k)
    {
        h[(size_t) k] = v[(size_t) k].real();
        if (k >= taps - fade)
            h[(size_t) k] *= 0.5 * (1.0 + std::cos (kPi * (double) (k - (taps - fade)) / (double) fade));
    }
    return h;
}

/** What shapes one curve filter: the curve's kind and its figures, and the rate. */
using CurveKey = std::array<double, 9>;

/** The last filters the bakes made, by what shaped them. A cabinet bakes the same curve again
    and again: each mic's IR and built-in voicing on every rig load, session restore, cabinet and
    tone change, on both chains and their two cabinets, and the filter alone (not the IR it is
    applied to) is nearly all of a bake's time. Tone threads and the message thread; the mutex
    guards the list. */
struct CurveMemo
{
    static constexpr size_t kSize = 16; // a rig's cabinets and voicings with room to spare
    std::mutex lock;
    std::vector<std::pair<CurveKey, std::shared_ptr<const std::vector<double>>>> filters;
};

CurveMemo& curveMemo()
{
    // Never destroyed: a cabinet's tone thread may still be baking while static objects are torn
    // down at exit, when whoever owns the processor leaves it to the process's end.
    static auto& memo = *new CurveMemo;
    return memo;
}

std::shared_ptr<const std::vector<double>> memoCurveTaps (const CurveKey& key, const std::function<double (double)>& curveDb)
{
    auto& memo = curveMemo();
    {
        const std::lock_guard<std::mutex> guard (memo.lock);
        for (const auto& [k, taps] : memo.filters)
            if (k == key)
                return taps;
    }
    auto taps = std::make_shared<const std::vector<double>> (curveTaps (key.back(), curveDb));
    const std::lock_guard<std::mutex> guard (memo.lock);
    if (memo.filters.size() >= CurveMemo::kSize)
        memo.filters.erase (memo.filters.begin()); // the oldest goes
    memo.filters.emplace_back (key, taps);
    return taps;
}

/** Filters x in place by h (linear convolution by one real FFT, cut to x's length) and restores
    x's pink-weighted loudness. */
void applyTaps (std::vector<double>& x, double sr, const std::vector<double>& h)
{
    const int taps = (int) h.size();
    const double before = pinkOf (x, sr);

    // Linear convolution by one real FFT, cut to x's length.
    const int len = (int) x.size();
    int order = 4;
    while ((1 << order) < len + taps)
        ++order;
    const int n = 1 << order;
    auto& scratch = bakeScratch();
    auto& a = scratch.spectrum[0];
    auto& b = scratch.spectrum[1];
    realSpectrum (order, x, a);
    realSpectrum (order, h, b);
    for (int j = 0; j <= n / 2; ++j)
    {
        const std::complex<float> p (a[(size_t) j * 2], a[(size_t) j * 2 + 1]);
        const std::complex<float> q (b[(size_t) j * 2], b[(size_t) j * 2 + 1]);
        const auto r = p * q;
        a[(size_t) j * 2] = r.real();
        a[(size_t) j * 2 + 1] = r.imag();
    }
    scratch.fft (order).performRealOnlyInverseTransform (a.data()); // scaled by 1/n: an impulse comes back unchanged
    for (int i = 0; i < len; ++i)
        x[(size_t) i] = (double) a[(size_t) i];

    scaleToLoudness (x, before, sr);
}
} // namespace

void CabSim::applyCurve (std::vector<double>& x, double sr, const std::function<double (double)>& curveDb)
{
    if (x.empty())
        return;
    applyTaps (x, sr, curveTaps (sr, curveDb));
}

void CabSim::applySpeaker (std::vector<double>& x, double sr, int fromCode, int toRow)
{
    if (swapIsIdentity (fromCode, toRow) || x.empty())
        return; // a 0 dB curve: its filter is the unit impulse
    const CurveKey key { 1.0, (double) fromCode, (double) toRow, 0.0, 0.0, 0.0, 0.0, 0.0, sr };
    applyTaps (x, sr, *memoCurveTaps (key, [fromCode, toRow] (double hz) { return swapCurveDb (fromCode, toRow, hz); }));
}

double CabSim::impedanceDeltaDb2 (int row, int tapOhms, int cabOhms, double zoutFactor, double hz, int otherRow,
                                  int otherOhms, bool series)
{
    if (tapOhms < 1 || cabOhms < 1 || (otherOhms < 1 && tapOhms == cabOhms))
        return 0.0;
    row = juce::jlimit (0, 14, row);
    otherRow = juce::jlimit (0, 14, otherRow);
    const double r = loadRatio (row, tapOhms, cabOhms, zoutFactor, hz, otherRow, otherOhms, series);
    const double r400 = loadRatio (row, tapOhms, cabOhms, zoutFactor, 400.0, otherRow, otherOhms, series);
    return 20.0 * std::log10 (r / r400);
}

juce::AudioBuffer<float> CabSim::bakeTone (const juce::AudioBuffer<float>& ir, double sr, const MicTone& tone)
{
    juce::AudioBuffer<float> result;
    if (! tone.needsBake() || ir.getNumSamples() == 0)
    {
        result.makeCopyOf (ir);
        return result;
    }

    // 40 ms of room after the IR for the tails the tone filters add.
    const int n = ir.getNumSamples();
    const int total = n + (int) (0.04 * sr);
    const float* in = ir.getReadPointer (0);
    std::vector<double> x ((size_t) total, 0.0);
    std::copy (in, in + n, x.begin());
    const std::vector<double> reference (in, in + n);

    if (tone.loadActive())
    {
        const int row = tone.loadRow();
        const CurveKey key { 2.0, (double) row, (double) tone.ampTapOhms, (double) tone.cabOhms, (double) tone.ampZoutPct,
                             (double) tone.otherCabRow, (double) tone.otherCabOhms, tone.seriesWiring ? 1.0 : 0.0, sr };
        applyTaps (x, sr, *memoCurveTaps (key, [&tone, row] (double hz) {
            return impedanceDeltaDb2 (row, tone.ampTapOhms, tone.cabOhms, tone.ampZoutPct / 100.0, hz,
                                      tone.otherCabRow, tone.otherCabOhms, tone.seriesWiring);
        }));
    }

    if (tone.swapActive())
        applySpeaker (x, sr, tone.irSpeaker, tone.speaker - 1);

    if (std::abs (tone.distIn - 1.0f) > 0.001f)
    {
        const double d = juce::jlimit (0.0, 12.0, (double) tone.distIn);
        const double k = tone.proximity;
        Biquad sections[2];
        int count = 0;

        // Proximity effect: bass lift up close, loss further out, relative to the distance the
        // reference capsule sits at (about 3 in including the grille).
        const double fRef = k * 343.0 / (2.0 * kPi * 0.0804);
        if (fRef > 0.5)
        {
            const double fd = k * 343.0 / (2.0 * kPi * (0.0254 * d + 0.055));
            const double td = std::tan (kPi * std::min (0.45 * sr, fd) / sr);
            const double tr = std::tan (kPi * std::min (0.45 * sr, fRef) / sr);
            auto& s = sections[count++];
            s.b0 = (td + 1.0) / (tr + 1.0);
            s.b1 = (td - 1.0) / (tr + 1.0);
            s.b2 = 0.0;
            s.a1 = (tr - 1.0) / (tr + 1.0);
            s.a2 = 0.0;
        }

        // Air: a far mic hears more of the cone's top end against its bass.
        const double g = 2.93 * std::log2 ((std::max (25.4 * d, 25.0) + 10.0) / 35.4);
        if (std::abs (g) > 0.0001)
            sections[count++].highShelf (sr, std::min (6700.0, 0.49 * sr), g, 0.6);

        runSections (sections, count, x);
        scaleToLoudness (x, pinkOf (reference, sr), sr);
    }

    if (tone.eqActive())
    {
        std::vector<Biquad> eq;
        designEq (tone, sr, eq);
        runSections (eq.data(), (int) eq.size(), x);
    }

    if (tone.angleDeg >= 0.05f)
    {
        // Off axis the cone's top octaves fall away; 45 degrees is the reference shape.
        const double a = std::min ((double) tone.angleDeg, 90.0);
        const double s = std::sin (a * kPi / 180.0) / 0.707106781;
        const double p1 = std::pow (s, 2.105), p2 = std::pow (s, 6.809);
        Biquad sections[3];
        sections[0].highShelf (sr, std::min (0.4 * sr, 6500.0), -2.553 * p1, 0.8);
        sections[1].peak (sr, std::min (0.45 * sr, 11500.0), 1.5, -3.466 * p1);
        sections[2].peak (sr, 4153.0, 1.0, -0.34 * p2);
        runSections (sections, 3, x);
    }

    // Fade the tail to zero over the last 10 ms.
    const int fade = (int) (0.01 * sr);
    for (int i = 0; i < std::min (fade, total); ++i)
        x[(size_t) (total - 1 - i)] *= (double) i / (double) fade;

    result.setSize (1, total);
    float* out = result.getWritePointer (0);
    for (int i = 0; i < total; ++i)
        out[i] = (float) x[(size_t) i];
    releaseLargeScratch();
    return result;
}

void CabSim::designEq (const MicTone& t, double sr, std::vector<Biquad>& out)
{
    out.clear();
    if (! t.eqOn)
        return;

    Biquad s;
    if (t.lowCutHz > 20.5f)
    {
        s.highPass (sr, t.lowCutHz, 0.7071);
        out.push_back (s);
    }
    if (std::abs (t.lowDb) >= 0.05f)
    {
        s.lowShelf (sr, t.lowHz, t.lowDb, 0.7);
        out.push_back (s);
    }
    if (std::abs (t.midDb) >= 0.05f)
    {
        // The default Q as the exact decimal, not its nearest float.
        s.peak (sr, t.midHz, t.midQ == 0.9f ? 0.9 : (double) t.midQ, t.midDb);
        out.push_back (s);
    }
    if (std::abs (t.highDb) >= 0.05f)
    {
        s.highShelf (sr, t.highHz == 4500.0f ? 4500.0 : std::min (0.45 * sr, (double) t.highHz), t.highDb, 0.7);
        out.push_back (s);
    }
    if (t.highCutHz < 19950.0f)
    {
        s.lowPass (sr, t.highCutHz, 0.7071);
        out.push_back (s);
    }
}

double CabSim::eqResponseDb (const MicTone& tone, double hz)
{
    std::vector<Biquad> sections;
    designEq (tone, 48000.0, sections);
    const double w = 2.0 * kPi * hz / 48000.0;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    double db = 0.0;
    for (const auto& s : sections)
        db += 20.0 * std::log10 (std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)) + 1e-12);
    return db;
}

int CabSim::speakerSourceFor (const juce::String& name)
{
    const auto s = name.toUpperCase();
    if (s.contains ("B4X10") || s.contains ("BASS") || s.contains ("8X10") || s.contains ("BP102"))
        return -2;
    if (s.contains ("SILVER WOLF"))
        return 8;
    if (s.contains ("EMERALD") || s.contains ("GREENBACK"))
        return 0;

    struct Found
    {
        int pos, row;
    };
    Found found[3];
    int count = 0;
    const std::pair<const char*, int> tokens[] = { { "ROCKDRIVER", 10 }, { "DV-77", 9 }, { "V30", 1 } };
    for (const auto& [token, row] : tokens)
    {
        const int pos = s.indexOf (token);
        if (pos >= 0)
            found[count++] = { pos, row };
    }
    // Order by position, then row (three entries at most).
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0; --j)
        {
            const auto& x = found[j - 1];
            const auto& y = found[j];
            if (y.pos < x.pos || (y.pos == x.pos && y.row < x.row))
                std::swap (found[j - 1], found[j]);
        }

    if (count == 1)
        return found[0].row;
    if (count >= 2)
        return 1000 + 32 * found[0].row + found[1].row;
    return s.contains ("RECTO") ? 1 : -1;
}

juce::String CabSim::sourceLabel (int code)
{
    if (code == -2)
        return "BASS CAB";
    if (code < 0)
        return "UNKNOWN";
    if (code < kNumSpeakerRows)
        return kSpkRows[code].name;
    if (code < 1000)
        return {};
    const int d = code - 1000;
    const juce::String first = d <= 479 ? juce::String (kSpkRows[d / 32].name) : juce::String();
    const juce::String second = d % 32 <= 14 ? juce::String (kSpkRows[d % 32].name) : juce::String();
    return first + " + " + second;
}

double CabSim::speakerCurveDb (int code, double hz)
{
    const double x = std::log2 (std::max (hz, 1.0) / 40.0) / kCurveStep;
    auto rowDb = [x] (int row) -> double {
        if (row < 0 || row >= kNumSpeakerRows)
            return 0.0;
        const float* db = kSpkRows[row].dB;
        if (x <= 0.0)
            return db[0];
        if (x >= 99.0)
            return db[99];
        const int k = (int) std::floor (x);
        const double t = x - k;
        return db[k] * (1.0 - t) + db[k + 1] * t;
    };
    if (code >= 1000)
        return 0.5 * (rowDb ((code - 1000) / 32) + rowDb ((code - 1000) % 32));
    if (code < 0 || code >= kNumSpeakerRows)
        return 0.0;
    return rowDb (code);
}

} // namespace vorn::dsp
