// Synthesises the violin sample bank ("AVLN", version 1) that the synth's violin voice plays.
//
//     vorn_gen_violin OUTPUT.bin
//
// 28 zones: two dynamic layers (0 soft, 1 loud) of 14 bowed notes, MIDI 55 to 94 in steps of three
// semitones. Every zone holds two renditions of one length (run B right after run A, B with its
// own vibrato and bow noise), zones follow each other from sample 0, and each run loops from
// 35040 (0.73 s, past the bow's attack) to length - 8, cross-faded so the loop has no seam.
// Run lengths lie between 89,898 and 90,457 samples and add up to 5,054,140 samples in all.
//
// The tone is a bowed string as a sawtooth (the string's stick-slip motion) through a violin
// body: a bank of resonators at the air and wood modes and the bridge hill around 2.5 kHz,
// with bow noise, a slow bow-pressure wander and a vibrato that starts after the attack.
// Deterministic: a fixed-seed generator of our own, no library noise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kZones = 28;
constexpr int kNotes = 14;
constexpr int kRate = 48000;
constexpr int kLoopStart = 35040;
constexpr int kLoopTail = 8;
constexpr int kCrossfade = 4800;   // 100 ms blend into the loop start
constexpr double kPi = 3.14159265358979323846;

struct Rng
{
    std::uint64_t s;
    double uniform()   // -1 .. 1
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (double) (s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

struct Resonator   // two-pole band-pass, unit gain at its centre
{
    double b0 = 0, a1 = 0, a2 = 0, y1 = 0, y2 = 0, x1 = 0;
    void design (double hz, double q)
    {
        const double r = std::exp (-kPi * hz / (q * kRate));
        a1 = -2.0 * r * std::cos (2.0 * kPi * hz / kRate);
        a2 = r * r;
        b0 = (1.0 - r);
    }
    double process (double x)
    {
        const double y = b0 * (x - x1) - a1 * y1 - a2 * y2;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

double polyBlep (double t, double dt)
{
    if (t < dt) { t /= dt; return t + t - t * t - 1.0; }
    if (t > 1.0 - dt) { t = (t - 1.0) / dt; return t * t + t + t + 1.0; }
    return 0.0;
}

int runLength (int zone)
{
    // Lengths spread over the 560-sample range; the last one takes up the rest of the fixed total.
    if (zone < kZones - 1)
        return 89898 + (zone * 276) % 560;
    int sum = 0;
    for (int z = 0; z < kZones - 1; ++z)
        sum += runLength (z);
    return 2527070 - sum;
}

void renderRun (std::vector<float>& out, int length, int rootNote, int layer, std::uint64_t seed)
{
    Rng rng { seed };
    const double f0 = 440.0 * std::pow (2.0, (rootNote - 69) / 12.0);
    const double loud = layer == 0 ? 0.32 : 0.62;
    const double bright = layer == 0 ? 0.55 : 1.0;

    // Body modes of a violin: air (A0), the two main wood modes, the bridge hill and the upper
    // plate modes. Gains in linear amplitude relative to the string.
    const double modes[][3] = { { 275, 8, 1.2 }, { 460, 10, 1.5 }, { 540, 12, 1.0 }, { 1050, 9, 0.7 },
                                { 2400, 5, 1.6 * bright }, { 3100, 6, 1.1 * bright }, { 4800, 6, 0.4 * bright } };
    Resonator body[7];
    for (int i = 0; i < 7; ++i)
        body[i].design (modes[i][0], modes[i][1]);

    double phase = rng.uniform() * 0.5 + 0.5;
    double lp = 0.0, wander = 0.0, noiseLp = 0.0;
    const double vibRate = 5.3 + 0.4 * rng.uniform();
    const double vibDepth = 0.0035 + 0.001 * rng.uniform();   // about 6 cents
    double vibPhase = rng.uniform() * kPi;
    const double lpCoef = 1.0 - std::exp (-2.0 * kPi * (2500.0 + 4500.0 * bright) / kRate);

    std::vector<double> x ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        const double t = (double) n / kRate;
        const double attack = 1.0 - std::exp (-t / (layer == 0 ? 0.09 : 0.05));
        const double vibOn = t < 0.35 ? 0.0 : std::min (1.0, (t - 0.35) / 0.4);
        vibPhase += 2.0 * kPi * vibRate / kRate;
        wander += (rng.uniform() * 0.02 - wander) * 0.0005;   // slow bow-pressure drift
        const double f = f0 * (1.0 + vibDepth * vibOn * std::sin (vibPhase));
        const double dt = f / kRate;
        phase += dt;
        if (phase >= 1.0)
            phase -= 1.0;
        const double saw = 2.0 * phase - 1.0 - polyBlep (phase, dt);
        noiseLp += (rng.uniform() - noiseLp) * 0.3;
        const double string = saw * (1.0 + 4.0 * wander) + noiseLp * (0.05 + 0.12 * (1.0 - attack));
        lp += (string - lp) * lpCoef;
        double y = 0.35 * lp;
        for (int i = 0; i < 7; ++i)
            y += modes[i][2] * body[i].process (lp);
        x[(size_t) n] = y * attack * loud;
    }

    // Seamless loop: the end of the loop fades into a copy of what precedes the loop start, so
    // that jumping from loopEnd back to loopStart continues the same waveform.
    const int loopEnd = length - kLoopTail;
    for (int k = 0; k < kCrossfade; ++k)
    {
        const double w = 0.5 - 0.5 * std::cos (kPi * (k + 1) / kCrossfade);
        const int dst = loopEnd - kCrossfade + k;
        const int src = kLoopStart - kCrossfade + k;
        x[(size_t) dst] = (1.0 - w) * x[(size_t) dst] + w * x[(size_t) src];
    }

    double peak = 1e-9;
    for (double v : x)
        peak = std::max (peak, std::abs (v));
    const double scale = loud * 1.3 / peak;
    for (double v : x)
        out.push_back ((float) (v * scale));
}

void put32 (std::vector<unsigned char>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((unsigned char) (v >> (8 * i)));
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.bin\n", argv[0]);
        return 2;
    }

    std::vector<float> samples;
    std::vector<unsigned char> bank;
    put32 (bank, 0x4E4C5641u);   // "AVLN"
    put32 (bank, 1);
    put32 (bank, kZones);
    put32 (bank, kRate);

    int start = 0;
    for (int z = 0; z < kZones; ++z)
    {
        const int layer = z / kNotes;
        const int root = 55 + 3 * (z % kNotes);
        const int length = runLength (z);
        bank.push_back ((unsigned char) layer);
        bank.push_back ((unsigned char) root);
        bank.push_back (0);
        bank.push_back (0);
        put32 (bank, (std::uint32_t) start);
        put32 (bank, (std::uint32_t) (start + length));
        put32 (bank, kLoopStart);
        put32 (bank, (std::uint32_t) (length - kLoopTail));
        put32 (bank, (std::uint32_t) length);
        renderRun (samples, length, root, layer, 0x5EED0000ull + 2u * (unsigned) z);
        renderRun (samples, length, root, layer, 0x5EED0000ull + 2u * (unsigned) z + 1u);
        start += 2 * length;
    }

    if (samples.size() != 5054140u)
    {
        std::fprintf (stderr, "violin bank: %zu samples, expected 5054140\n", samples.size());
        return 1;
    }

    for (float s : samples)
    {
        const long v = std::lround (std::max (-1.0f, std::min (1.0f, s)) * 32767.0f);
        bank.push_back ((unsigned char) (v & 0xff));
        bank.push_back ((unsigned char) ((v >> 8) & 0xff));
    }

    FILE* f = std::fopen (argv[1], "wb");
    if (f == nullptr || std::fwrite (bank.data(), 1, bank.size(), f) != bank.size() || std::fclose (f) != 0)
    {
        std::fprintf (stderr, "violin bank: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
