#!/usr/bin/python3
"""Prints frequency (Hz) and RMS level (dBFS) of the loud part of a mono or stereo WAV file.

Usage: wavlevel.py file.wav [channel]
Reads 16/24/32-bit PCM and 32-bit float WAV. The frequency is the median of the spectral
peaks of 100 ms windows, which a momentary dropout in the recording does not move.
"""
import math
import struct
import sys

import numpy as np


def read_wav(path, channel):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("not a WAV file: " + path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, chans, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, chans, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    tag, chans, rate, bits = fmt
    width = bits // 8
    frames = len(samples) // (width * chans)
    out = []
    for i in range(frames):
        off = (i * chans + min(channel, chans - 1)) * width
        b = samples[off:off + width]
        if tag == 3:
            out.append(struct.unpack("<f", b)[0])
        elif width == 2:
            out.append(struct.unpack("<h", b)[0] / 32768.0)
        elif width == 3:
            out.append(int.from_bytes(b, "little", signed=True) / 8388608.0)
        else:
            out.append(struct.unpack("<i", b)[0] / 2147483648.0)
    return rate, out


def peak_hz(x, rate):
    """Frequency of the strongest spectral peak, interpolated between bins."""
    pad = 8 * len(x)
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), pad))
    k = int(np.argmax(spectrum[1:-1])) + 1
    a, b, c = spectrum[k - 1], spectrum[k], spectrum[k + 1]
    denom = a - 2 * b + c
    offset = 0.5 * (a - c) / denom if denom != 0 else 0.0
    return (k + offset) * rate / pad


def main():
    rate, x = read_wav(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    loud = [i for i, v in enumerate(x) if abs(v) > 0.01]
    if len(loud) < rate // 2:
        print("0 -200")
        return
    # The steady middle of the loud part: away from the fades at the edges.
    first, last = loud[0], loud[-1]
    margin = (last - first) // 5
    seg = x[first + margin:last - margin]
    rms = math.sqrt(sum(v * v for v in seg) / len(seg))
    # The median over 100 ms windows: a dropout of the recorder under load spoils a window or
    # two, not the answer.
    win = rate // 10
    estimates = [peak_hz(np.asarray(seg[i:i + win]), rate) for i in range(0, len(seg) - win + 1, win)]
    freq = float(np.median(estimates))
    print("%.2f %.3f" % (freq, 20.0 * math.log10(max(rms, 1e-12))))


if __name__ == "__main__":
    main()
