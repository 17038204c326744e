#!/usr/bin/python3
"""A played DI for the end-to-end test, and the check of what the application made of it.

Usage: dicheck.py make in.wav       writes 2.5 s of plucked strings (48 kHz, 32-bit float, mono)
       dicheck.py check in.wav out.wav
The check passes when the recording is finite, not silent (RMS above -50 dBFS over the played
part), has no dropout (no run of 5 ms or more of exact silence inside the played part) and is
processed: after the best delay and gain, the input explains at most 98 % of its energy
(a plain pass-through explains all of it).
"""
import struct
import sys

import numpy as np

from wavlevel import read_wav

RATE = 48000


def make(path):
    rng = np.random.default_rng(7)
    total = int(2.5 * RATE)
    out = np.zeros(total)
    notes = [82.41, 110.0, 146.83, 196.0, 246.94, 329.63]
    start, k = 0, 0
    while start < total:
        period = max(2, int(round(RATE / notes[k % len(notes)])))
        burst = rng.uniform(-1.0, 1.0, period)
        loop = np.empty(period)
        prev = 0.0
        for i in range(period):
            prev = 0.6 * prev + 0.4 * burst[i]  # a pick's burst, softened
            loop[i] = prev
        length = min(total - start, int(1.5 * RATE))
        idx = 0
        for i in range(length):
            nxt = (idx + 1) % period
            y = loop[idx]
            loop[idx] = 0.996 * 0.5 * (loop[idx] + loop[nxt])
            idx = nxt
            out[start + i] += 0.3 * y
        start += int(0.45 * RATE)
        k += 1
    data = out.astype("<f4").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(in_path, out_path):
    _, x = read_wav(in_path, 0)
    rate, y = read_wav(out_path, 0)
    x, y = np.asarray(x, dtype=float), np.asarray(y, dtype=float)
    if not np.all(np.isfinite(y)):
        fail("non-finite samples in the recording")
    loud = np.nonzero(np.abs(y) > 0.01)[0]
    if len(loud) < rate:
        fail("the recording is (nearly) silent")
    played = y[loud[0]:loud[-1] + 1]
    rms_db = 20.0 * np.log10(max(np.sqrt(np.mean(played ** 2)), 1e-12))
    if rms_db < -50.0:
        fail("the recording is too quiet: %.1f dBFS" % rms_db)

    # Dropouts: runs of exact silence inside the played part.
    zero = (played == 0.0).astype(np.int8)
    edges = np.diff(np.concatenate(([0], zero, [0])))
    runs = np.nonzero(edges == -1)[0] - np.nonzero(edges == 1)[0]
    longest = int(runs.max()) if len(runs) else 0
    if longest >= int(0.005 * rate):
        fail("a dropout of %d samples inside the played part" % longest)

    # Processed: the best delayed, scaled copy of the input leaves most of the output unexplained.
    n = len(y)
    xs = np.zeros(n)
    xs[:min(n, len(x))] = x[:n]
    spectrum = np.fft.irfft(np.fft.rfft(y, 2 * n) * np.conj(np.fft.rfft(xs, 2 * n)))
    lag = int(np.argmax(np.abs(spectrum[:n])))
    shifted = np.zeros(n)
    shifted[lag:] = xs[:n - lag]
    gain = float(np.dot(y, shifted) / max(np.dot(shifted, shifted), 1e-20))
    residual = y - gain * shifted
    explained = 1.0 - float(np.dot(residual, residual) / max(np.dot(y, y), 1e-20))
    print("out: %.1f dBFS over the played part, longest silence %d samples, input explains %.0f %%"
          % (rms_db, longest, 100.0 * explained))
    if explained > 0.98:
        fail("the output is the input: nothing processed it")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
