#!/usr/bin/env python3
"""Designs the 4x oversampling low-pass of the DUREVUDAVEV fuzz (dsp/pedals/Durevudavev.h) and writes
it, as a constexpr float table, to dsp/pedals/DurevudavevTaps.h.

Usage: design_fzh.py [out.h]       (default: dsp/pedals/DurevudavevTaps.h of this checkout)

The one 128-tap prototype runs at the oversampled rate R = 4 x the host rate and serves both
the interpolator (four polyphase branches of 32 taps) and the decimator. Frequencies below are
in cycles per oversampled sample, so the host Nyquist frequency is 0.125.

What the fuzz needs of it:
  - minimum phase, so the pedal adds little latency in front of the amp;
  - taps summing to 1 and every polyphase branch (taps p, p + 4, ...) to exactly 0.25, so a
    constant into the interpolator comes out of every phase unchanged and the decimator folds
    no image onto DC;
  - flat within 0.1 dB up to 0.11 (0.44 of the host rate), -3 dB at 0.12, and at least 97 dB
    down from 0.15 (0.6 of the host rate) up: whatever the shapers make above 0.6 of the host
    rate folds back no louder than -97 dB.

Method (as tools/design_namos.py for the capture oversampler):
1. The power response G = |H|^2 is a cosine polynomial written G = |C|^2 G', where
   C(z) = 1 + z^-1 + z^-2 + z^-3 has its zeros at the images of DC (0.25 and 0.5), which makes
   every branch sum equal.
2. G' comes from a linear programme (HiGHS dual simplex): minimise t subject to
   |G - 1| <= t * passRipple up to the pass edge, G <= t * stop from the stop edge up,
   G' >= 0 from the transition on, G(0) = 1 and G = 1/2 at the -3 dB point.
3. The minimum-phase spectral factor of G' (plus a tiny constant that keeps its logarithm
   finite) by the cepstral method on a 2^20 point grid; times C; scaled to unity at DC.
4. Rounding to float keeps each branch sum, added in double, at 0.25.
5. Every figure is measured on the float taps; the tool stops with an error when a required
   one is missed and otherwise prints them into the generated file.

The output depends only on numpy/scipy arithmetic, so re-running the tool reproduces the file.
"""
import math
import os
import sys

import numpy as np
from scipy.optimize import brentq, linprog

FACTOR = 4
TAPS = 128
PASS_EDGE = 0.11
HALF_POWER = 0.12
STOP_EDGE = 0.15

# Design levels, with margin on what is required.
PASS_RIPPLE = 0.006        # of |H|^2: about 0.026 dB of |H|
STOP_DB = -102.0

REQUIRED_FLAT_DB = 0.1
REQUIRED_STOP_DB = -97.0
REQUIRED_HALF_TOLERANCE = 0.0005   # the -3 dB point within 0.12 +- this

GRID_PER_COEFF = 16
NFFT = 1 << 20


def comb_power(f):
    return np.abs(np.polyval(np.ones(FACTOR), np.exp(2j * np.pi * np.asarray(f)))) ** 2


def design_power():
    K = TAPS - FACTOR + 1
    f = np.linspace(0.0, 0.5, GRID_PER_COEFF * K + 1)
    # The transition band gets a much finer grid: G' comes close to zero there, and a coarse
    # grid lets it dip below zero between points, which the factorisation cannot take.
    fine = np.linspace(HALF_POWER, STOP_EDGE + 0.01, 4001)
    f = np.unique(np.concatenate([f, fine, [PASS_EDGE, STOP_EDGE]]))
    basis = np.cos(np.outer(2 * np.pi * f, np.arange(K)))
    power = basis * comb_power(f)[:, None]

    eps = 1e-15
    passBand = f <= PASS_EDGE + eps
    stopBand = f >= STOP_EDGE - eps
    nonNeg = f >= HALF_POWER
    stop = 10.0 ** (STOP_DB / 10.0)

    def rows(matrix, scale, tCoeff):
        return np.hstack([matrix * scale, np.full((matrix.shape[0], 1), tCoeff)])

    A = np.vstack([rows(power[passBand], 1 / PASS_RIPPLE, -1.0),
                   rows(-power[passBand], 1 / PASS_RIPPLE, -1.0),
                   rows(power[stopBand], 1 / stop, -1.0),
                   rows(-basis[nonNeg], 1 / stop, 0.0)])
    b = np.concatenate([np.full(passBand.sum(), 1 / PASS_RIPPLE), np.full(passBand.sum(), -1 / PASS_RIPPLE),
                        np.zeros(stopBand.sum()), np.zeros(nonNeg.sum())])
    eqRows = [np.append(power[0], 0.0),
              np.append(np.cos(2 * np.pi * HALF_POWER * np.arange(K)) * comb_power(HALF_POWER), 0.0)]
    eqValues = [1.0, 0.5]
    cost = np.zeros(K + 1)
    cost[-1] = 1.0
    res = linprog(cost, A_ub=A, b_ub=b, A_eq=np.array(eqRows), b_eq=np.array(eqValues),
                  bounds=[(None, None)] * (K + 1), method="highs-ds",
                  options=dict(primal_feasibility_tolerance=1e-10, dual_feasibility_tolerance=1e-10))
    if res.status != 0:
        sys.exit("the linear programme failed: %s" % res.message)
    if res.x[-1] > 1.0:
        sys.exit("the design targets cannot be met (t = %g)" % res.x[-1])
    return res.x[:K], res.x[-1]


def power_on_grid(a):
    m = len(a) - 1
    taps = np.zeros(2 * m + 1)
    taps[m] = a[0]
    taps[m + 1:] = a[1:] / 2
    taps[:m] = a[1:][::-1] / 2
    return np.real(np.fft.fft(taps, NFFT) * np.exp(2j * np.pi * np.arange(NFFT) / NFFT * m))


def min_phase(powerGrid):
    cep = np.fft.ifft(0.5 * np.log(powerGrid)).real
    fold = np.zeros(NFFT)
    fold[0] = 1.0
    fold[1:NFFT // 2] = 2.0
    fold[NFFT // 2] = 1.0
    factorTaps = np.fft.ifft(np.exp(np.fft.fft(cep * fold))).real
    keep = TAPS - FACTOR + 1
    tail = np.abs(factorTaps[keep:]).max()
    h = np.convolve(factorTaps[:keep], np.ones(FACTOR))
    return h / h.sum(), tail


def response(h, f):
    return np.exp(-2j * np.pi * np.outer(np.atleast_1d(f), np.arange(len(h)))) @ np.asarray(h, dtype=np.float64)


def measure(h):
    h = np.asarray(h, dtype=np.float64)
    f = np.linspace(0.0, 0.5, 80001)
    mag = np.abs(response(h, f))
    levelDb = lambda x: 20 * math.log10(abs(response(h, x)[0]))
    n = np.arange(len(h))
    return dict(
        tableSum=abs(math.fsum(h) - 1.0),
        branchSum=max(abs(math.fsum(h[k::FACTOR]) - 1.0 / FACTOR) for k in range(FACTOR)),
        flatDb=float(np.abs(20 * np.log10(mag[f <= PASS_EDGE])).max()),
        half=brentq(lambda x: levelDb(x) + 10 * math.log10(2.0), 0.1, 0.14),
        stopDb=20 * math.log10(mag[f >= STOP_EDGE].max()),
        peak=int(np.argmax(np.abs(h))),
        delay=float(np.dot(n, h) / h.sum()),
    )


def round_to_float(h):
    h32 = h.astype(np.float32)
    for k in range(FACTOR):
        idx = np.arange(k, len(h), FACTOR)
        for _ in range(10000):
            r = 1.0 / FACTOR - math.fsum(h32[idx].astype(np.float64))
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "dsp", "pedals", "DurevudavevTaps.h")

    a, t = design_power()
    grid = power_on_grid(a)
    offset = max(0.0, -grid.min()) * 1.5 + 1e-17
    h, tail = min_phase(grid + offset)
    h32 = round_to_float(h)
    m = measure(h32)

    failures = [k for k, ok in [
        ("table sum", m["tableSum"] <= 1e-7),
        ("branch sums", m["branchSum"] <= 1e-7),
        ("flatness", m["flatDb"] <= REQUIRED_FLAT_DB),
        ("-3 dB point", abs(m["half"] - HALF_POWER) <= REQUIRED_HALF_TOLERANCE),
        ("stop band", m["stopDb"] <= REQUIRED_STOP_DB)] if not ok]
    rows = [
        ("table sum - 1", "%.2e" % m["tableSum"]),
        ("worst branch sum error", "%.2e" % m["branchSum"]),
        ("ripple up to 0.11 R", "%.4f dB" % m["flatDb"]),
        ("-3 dB at", "%.5f R" % m["half"]),
        ("from 0.15 R up", "%.1f dB" % m["stopDb"]),
        ("largest tap at index", "%d" % m["peak"]),
        ("DC group delay", "%.3f samples at R" % m["delay"]),
    ]
    report = ["kFzH: %d taps, factor %d (programme margin t = %.3g, offset %.3g, factor tail %.1e)"
              % (TAPS, FACTOR, t, offset, tail)]
    report += ["  " + label.ljust(24) + value for label, value in rows]
    print("\n".join(report))
    if failures:
        sys.exit("kFzH misses: %s" % ", ".join(failures))

    cells = []
    for v in h32:
        text = "%.9e" % float(v)
        assert np.float32(float(text)) == v
        cells.append(text + "f")
    body = "\n".join("    " + ", ".join(cells[i:i + 4]) + "," for i in range(0, len(cells), 4))

    text = "\n".join([
        "// Generated by tools/design_fzh.py; edit the tool and run it again instead of editing this file.",
        "//",
        "// The DUREVUDAVEV fuzz's 4x oversampling low-pass at the oversampled rate R: minimum phase,",
        "// every polyphase branch summing to 0.25. Measured on the float taps:",
        "//",
        "\n".join("// " + line for line in report),
        "",
        "#pragma once",
        "",
        "namespace vorn::dsp::sing_detail",
        "{",
        "",
        "/** Interpolation and decimation taps of the fuzz's 4x oversampling (32 per branch). */",
        "inline constexpr float kFzH[%d] = {" % TAPS,
        body,
        "};",
        "",
        "} // namespace vorn::dsp::sing_detail",
        "",
    ])
    with open(out, "w") as fh:
        fh.write(text)
    print("wrote", os.path.normpath(out))


if __name__ == "__main__":
    main()
