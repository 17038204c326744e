#!/usr/bin/env python3
"""Designs the two prototype low-pass filters of the capture oversampler (dsp/amp/NamOs.h) and
writes them, as float tables, to dsp/amp/NamOsTables.cpp.

Usage: design_namos.py [out.cpp]       (default: dsp/amp/NamOsTables.cpp of this checkout)

Each prototype runs at the oversampled rate and serves both the interpolator and the
decimator of its factor. Frequencies below are in cycles per oversampled sample; fN is the
Nyquist frequency of the base (run) rate, 0.5 / factor.

Method, for factor F and N taps:

1. The power response G = |H|^2 is designed as a cosine polynomial of degree N - 1 written
   G = |C|^2 G', with C(z) = 1 + z^-1 + ... + z^-(F-1). C has its zeros exactly at the
   oversampled images of DC (k / F for k = 1 .. F-1), so every polyphase branch of the final
   filter sums to exactly 1/F: a constant into the interpolator comes out of every phase
   unchanged, and the decimator lets no image fold onto DC.
2. G' comes from a linear programme (HiGHS dual simplex): minimise t subject to
   |G - 1| <= t * passRipple up to 0.8 fN, G <= t * nearStop from the stop edge to 1.1 fN,
   G <= t * farStop above, G' >= 0 from the transition on, G(0) = 1 and three points that
   pin the shape of the transition band (the -3 dB point among them).
3. A small constant is added to G' before the factorisation. It keeps G' strictly positive
   (the logarithm below needs that) and raises the floor of the stop band a little; since a
   minimum-phase filter's delay grows with its stop-band depth, it is the knob that sets the
   DC group delay: bisection finds the constant that gives the target delay, as long as the
   stop band stays within its limits.
4. The minimum-phase spectral factor of G' by the cepstral (homomorphic) method on a 2^20
   point grid; times C; scaled to unity gain at DC.
5. Rounding to float keeps each branch's sum (in double) at 1/F: taps are nudged by one float
   step where that brings the branch sum closest.
6. Every figure is measured on the float taps; the tool stops with an error when a required
   one is missed and prints the table of figures otherwise.

The output depends only on numpy/scipy arithmetic, so re-running the tool reproduces the file.
"""
import math
import os
import sys

import numpy as np
from scipy.optimize import brentq, linprog


def db_to_power(db):
    return 10.0 ** (db / 10.0)


# Per factor: tap count, the design targets fed to the programme (with a few dB of margin on
# the required stop band) and the figures the result must meet.
DESIGNS = [
    dict(name="kNamOsH", factor=2, taps=96,
         stopEdge=1.08,                       # x fN: below -80 dB from here
         passRipple=1.2e-5,                   # of |H|^2, i.e. about 6e-6 of |H|
         nearStopDb=-83.0, farStopDb=-96.0,   # design levels; required -80 and -93
         shape=[(0.90, -0.14), (0.95, -3.0103), (1.00, -13.7)],
         delay=3.5,                           # DC group delay, oversampled samples
         required=dict(flat=1e-5, nearStopDb=-80.0, farStopDb=-93.0)),
    dict(name="kNamOs4H", factor=4, taps=256,
         stopEdge=1.06,
         passRipple=1.2e-5,
         nearStopDb=-83.0, farStopDb=-86.0,   # required -80 and -82
         shape=[(0.90, -0.01), (0.96, -3.0103), (1.00, -17.2)],
         delay=8.1,
         required=dict(flat=1e-5, nearStopDb=-80.0, farStopDb=-82.0)),
]

GRID_PER_COEFF = 8   # LP grid points per cosine coefficient over 0 .. 0.5
NFFT = 1 << 20       # cepstral grid
STOP_MARGIN_DB = 1.0 # the delay search never lets the stop band come closer to its limit


def comb(factor):
    return np.ones(factor)


def comb_power(factor, f):
    return np.abs(np.polyval(comb(factor), np.exp(2j * np.pi * np.asarray(f)))) ** 2


def design_power(d):
    """Cosine coefficients a of G'(w) = sum a_k cos(k w) from the linear programme."""
    F, N = d["factor"], d["taps"]
    fN = 0.5 / F
    K = N - F + 1
    f = np.linspace(0.0, 0.5, GRID_PER_COEFF * K + 1)
    f = np.unique(np.concatenate([f, [0.8 * fN, d["stopEdge"] * fN, 1.1 * fN]]))
    w = 2 * np.pi * f
    basis = np.cos(np.outer(w, np.arange(K)))
    power = basis * comb_power(F, f)[:, None]

    ripple = d["passRipple"]
    s1, s2 = db_to_power(d["nearStopDb"]), db_to_power(d["farStopDb"])
    eps = 1e-15
    passBand = f <= 0.8 * fN + eps
    nearStop = (f >= d["stopEdge"] * fN - eps) & (f < 1.1 * fN)
    farStop = f >= 1.1 * fN - eps
    nonNeg = f >= 0.95 * fN

    def rows(matrix, scale, tCoeff):
        return np.hstack([matrix * scale, np.full((matrix.shape[0], 1), tCoeff)])

    # Variables: a_0 .. a_{K-1}, t. Each row family is scaled to order one.
    A = np.vstack([rows(power[passBand], 1 / ripple, -1.0),
                   rows(-power[passBand], 1 / ripple, -1.0),
                   rows(power[nearStop], 1 / s1, -1.0),
                   rows(power[farStop], 1 / s2, -1.0),
                   rows(-basis[nonNeg], 1 / s2, 0.0)])
    b = np.concatenate([np.full(passBand.sum(), 1 / ripple), np.full(passBand.sum(), -1 / ripple),
                        np.zeros(nearStop.sum()), np.zeros(farStop.sum()), np.zeros(nonNeg.sum())])
    eqRows, eqValues = [np.append(power[0], 0.0)], [1.0]
    for ratio, level in d["shape"]:
        fi = ratio * fN
        eqRows.append(np.append(np.cos(2 * np.pi * fi * np.arange(K)) * comb_power(F, fi), 0.0))
        eqValues.append(db_to_power(level))
    cost = np.zeros(K + 1)
    cost[-1] = 1.0
    res = linprog(cost, A_ub=A, b_ub=b, A_eq=np.array(eqRows), b_eq=np.array(eqValues),
                  bounds=[(None, None)] * (K + 1), method="highs-ds",
                  options=dict(primal_feasibility_tolerance=1e-9, dual_feasibility_tolerance=1e-9))
    if res.status != 0:
        sys.exit("%s: the linear programme failed: %s" % (d["name"], res.message))
    if res.x[-1] > 1.0:
        sys.exit("%s: the design targets cannot be met (t = %g)" % (d["name"], res.x[-1]))
    return res.x[:K], res.x[-1]


def power_on_grid(a):
    """G'(w) on the NFFT-point grid."""
    m = len(a) - 1
    taps = np.zeros(2 * m + 1)
    taps[m] = a[0]
    taps[m + 1:] = a[1:] / 2
    taps[:m] = a[1:][::-1] / 2
    return np.real(np.fft.fft(taps, NFFT) * np.exp(2j * np.pi * np.arange(NFFT) / NFFT * m))


def min_phase(powerGrid, offset, factor, length):
    """Minimum-phase FIR whose power response is powerGrid + offset, times C, unity at DC."""
    cep = np.fft.ifft(0.5 * np.log(powerGrid + offset)).real
    fold = np.zeros(NFFT)
    fold[0] = 1.0
    fold[1:NFFT // 2] = 2.0
    fold[NFFT // 2] = 1.0
    factorTaps = np.fft.ifft(np.exp(np.fft.fft(cep * fold))).real
    tail = np.abs(factorTaps[length - factor + 1:]).max()
    h = np.convolve(factorTaps[:length - factor + 1], comb(factor))
    return h / h.sum(), tail


def response(h, f):
    return np.exp(-2j * np.pi * np.outer(np.atleast_1d(f), np.arange(len(h)))) @ np.asarray(h, dtype=np.float64)


def dc_delay(h):
    n = np.arange(len(h))
    h = np.asarray(h, dtype=np.float64)
    return float(np.dot(n, h) / h.sum())


def measure(h, d):
    F = d["factor"]
    fN = 0.5 / F
    h = np.asarray(h, dtype=np.float64)
    f = np.linspace(0.0, 0.5, 40001)
    mag = np.abs(response(h, f))
    levelDb = lambda ratio: 20 * math.log10(abs(response(h, ratio * fN)[0]))
    return dict(
        tableSum=abs(math.fsum(h) - 1.0),
        branchSum=max(abs(math.fsum(h[k::F]) - 1.0 / F) for k in range(F)),
        flat=float(np.abs(mag[f <= 0.8 * fN] - 1.0).max()),
        at09=levelDb(0.9),
        half=brentq(lambda r: levelDb(r) + 10 * math.log10(2.0), 0.85, 1.0),
        atN=levelDb(1.0),
        nearStopDb=20 * math.log10(mag[f >= d["stopEdge"] * fN].max()),
        farStopDb=20 * math.log10(mag[f >= 1.1 * fN].max()),
        peak=int(np.argmax(np.abs(h))),
        delay=dc_delay(h),
    )


def design(d):
    F, N = d["factor"], d["taps"]
    a, t = design_power(d)
    grid = power_on_grid(a)
    floor = max(0.0, -grid.min()) * 1.5 + 1e-16
    req = d["required"]

    def build(offset):
        return min_phase(grid, floor + offset, F, N)

    def stop_ok(h):
        m = measure(h, d)
        return (m["nearStopDb"] <= req["nearStopDb"] - STOP_MARGIN_DB
                and m["farStopDb"] <= req["farStopDb"] - STOP_MARGIN_DB)

    # The delay falls as the offset grows; search in log(offset).
    lo, hi = -16.0, -6.0
    if dc_delay(build(0.0)[0]) <= d["delay"]:
        hi = lo
    for _ in range(40):
        mid = 0.5 * (lo + hi)
        h, _ = build(10.0 ** mid)
        if dc_delay(h) > d["delay"] and stop_ok(h):
            lo = mid
        else:
            hi = mid
    h, tail = build(10.0 ** lo)
    return h, dict(lpMargin=t, offset=floor + 10.0 ** lo, tail=tail)


def round_to_float(h, factor):
    """float32 taps whose branch sums, added in double, stay at 1/factor."""
    h32 = h.astype(np.float32)
    for k in range(factor):
        idx = np.arange(k, len(h), factor)
        for _ in range(10000):
            r = 1.0 / factor - math.fsum(h32[idx].astype(np.float64))
            if r == 0.0:
                break
            direction = np.float32(np.inf if r > 0 else -np.inf)
            steps = np.nextafter(h32[idx], direction).astype(np.float64) - h32[idx].astype(np.float64)
            harm = np.abs(np.nextafter(h32[idx], direction).astype(np.float64) - h[idx])
            gain = np.abs(r) - np.abs(r - steps)
            best = np.argmax(gain - 1e-3 * harm)
            if gain[best] <= 0.0:
                break
            h32[idx[best]] = np.nextafter(h32[idx[best]], direction)
    return h32


def format_table(name, h32):
    lines = ["const float %s[%d] = {" % (name, len(h32))]
    for row in range(0, len(h32), 4):
        cells = []
        for v in h32[row:row + 4]:
            text = "%.9e" % float(v)
            assert np.float32(float(text)) == v
            cells.append(text + "f")
        lines.append("    " + ", ".join(cells) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "dsp", "amp", "NamOsTables.cpp")

    blocks, summary = [], []
    for d in DESIGNS:
        h, info = design(d)
        h32 = round_to_float(h, d["factor"])
        m = measure(h32, d)
        req = d["required"]
        failures = [k for k, ok in [
            ("table sum", m["tableSum"] <= 1e-8),
            ("branch sums", m["branchSum"] <= 2e-5),
            ("flatness", m["flat"] <= req["flat"]),
            ("near stop band", m["nearStopDb"] <= req["nearStopDb"]),
            ("far stop band", m["farStopDb"] <= req["farStopDb"])] if not ok]
        rows = [
            ("table sum - 1", "%.2e" % m["tableSum"]),
            ("worst branch sum error", "%.2e" % m["branchSum"]),
            ("|H| - 1 up to 0.8 fN", "%.2e" % m["flat"]),
            ("at 0.9 fN", "%.3f dB" % m["at09"]),
            ("-3 dB at", "%.4f fN" % m["half"]),
            ("at fN", "%.2f dB" % m["atN"]),
            ("from %.2f fN up" % d["stopEdge"], "%.1f dB" % m["nearStopDb"]),
            ("from 1.1 fN up", "%.1f dB" % m["farStopDb"]),
            ("largest tap at index", "%d" % m["peak"]),
            ("DC group delay", "%.3f samples" % m["delay"]),
        ]
        report = ["%s: %d taps, factor %d (programme margin t = %.3g, offset %.3g, factor tail %.1e)"
                  % (d["name"], d["taps"], d["factor"], info["lpMargin"], info["offset"], info["tail"])]
        report += ["  " + label.ljust(24) + value for label, value in rows]
        print("\n".join(report))
        if failures:
            sys.exit("%s misses: %s" % (d["name"], ", ".join(failures)))
        summary.append("\n".join("// " + line for line in report))
        blocks.append(format_table(d["name"], h32))

    text = "\n".join([
        "// Generated by tools/design_namos.py; edit the tool and run it again instead of editing this file.",
        "//",
        "// Prototype low-pass filters of the capture oversampler, at the oversampled rate: minimum",
        "// phase, every polyphase branch summing to 1/factor. fN is the Nyquist frequency of the",
        "// base rate. Measured on the float taps:",
        "//",
        "\n//\n".join(summary),
        "",
        '#include "NamOs.h"',
        "",
        "namespace vorn::dsp",
        "{",
        "",
        "\n\n".join(blocks),
        "",
        "} // namespace vorn::dsp",
        "",
    ])
    with open(out, "w") as fh:
        fh.write(text)
    print("wrote", os.path.normpath(out))


if __name__ == "__main__":
    main()
