#!/usr/bin/env python3
"""Synthesises the two default cabinet IRs (first and second microphone) into the given folder.

Each is a minimum-phase response built from a magnitude curve of a closed-back 12-inch guitar
cabinet: the cone's low resonance, the box's bump, the cone break-up peaks between 2 and 4 kHz
and the steep fall above them. The two microphones differ as a close dynamic and a ribbon a
little further back do: the second is darker, its low end fuller, and it hears the cabinet's
back-wall reflection later. A few milliseconds of decaying, seeded, coloured noise stand for the
room. Deterministic: the same file every run.

Files: 24-bit PCM mono RIFF WAVE; defcab_left.wav 44100 Hz, 4563 frames, with a short LIST/INFO
chunk; defcab_right.wav 48000 Hz, 8907 frames.
"""
import os
import struct
import sys

import numpy as np


def peak_db(f, fc, gain_db, q):
    """Log-frequency bell, gain_db at fc, width set by q."""
    x = np.log2(np.maximum(f, 1.0) / fc) * q * 2.0
    return gain_db * np.exp(-0.5 * x * x)


def cabinet_magnitude_db(f, mic):
    hp = 10 * np.log10(1.0 / (1.0 + (mic["hp"] / np.maximum(f, 1.0)) ** 8))   # cone and box roll-off
    lp = 10 * np.log10(1.0 / (1.0 + (f / mic["lp"]) ** 10))                    # cone break-up cut-off
    db = hp + lp
    db += peak_db(f, mic["low"], mic["low_db"], 2.0)      # cabinet resonance
    db += peak_db(f, 400.0, -3.0, 1.2)                     # the usual low-mid dip of a closed back
    for fc, g, q in mic["peaks"]:
        db += peak_db(f, fc, g, q)
    db -= 4.0 * (f > 7000) * np.log2(np.maximum(f, 7000) / 7000)
    return db


def minimum_phase(mag, n_fft):
    """Minimum-phase impulse response for a one-sided magnitude, by the real cepstrum."""
    full = np.concatenate([mag, mag[-2:0:-1]])
    cep = np.fft.ifft(np.log(np.maximum(full, 1e-9))).real
    fold = np.zeros(n_fft)
    fold[0] = cep[0]
    fold[1:n_fft // 2] = 2 * cep[1:n_fft // 2]
    fold[n_fft // 2] = cep[n_fft // 2]
    return np.fft.ifft(np.exp(np.fft.fft(fold))).real


def make_ir(rate, frames, mic, seed):
    n_fft = 1 << 15
    f = np.fft.rfftfreq(n_fft, 1.0 / rate)
    mag = 10 ** (cabinet_magnitude_db(f, mic) / 20)
    ir = minimum_phase(mag, n_fft)[:frames].copy()

    rng = np.random.default_rng(seed)
    t = np.arange(frames) / rate
    # The back wall and the floor: attenuated, low-passed copies of the direct response.
    for delay_ms, g in mic["reflections"]:
        d = int(delay_ms * 1e-3 * rate)
        if d < frames:
            echo = np.convolve(ir, np.ones(6) / 6.0)[:frames - d]
            ir[d:] += g * echo
    # The room: coloured noise with a decay of a few milliseconds, shaped like the cabinet.
    noise = rng.standard_normal(frames) * np.exp(-t / mic["room_tau"]) * mic["room"]
    noise = np.convolve(noise, ir[:256])[:frames]
    ir += noise
    # A 5 ms cosine fade at the end so the cut leaves no step.
    fade = min(frames, int(0.005 * rate))
    ir[-fade:] *= 0.5 + 0.5 * np.cos(np.linspace(0, np.pi, fade))
    return ir / np.max(np.abs(ir)) * 0.89


def wav_bytes(samples, rate, info=None):
    q = np.clip(np.round(samples * 8388607.0), -8388608, 8388607).astype(np.int32)
    raw = bytearray()
    for v in q:
        raw += struct.pack("<i", int(v))[:3]
    data = bytes(raw)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 3, 3, 24)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    if info is not None:
        text = info.encode("ascii") + b"\0"
        text += b"\0" * (len(text) % 2)
        sub = b"ICMT" + struct.pack("<I", len(text)) + text
        body += b"LIST" + struct.pack("<I", 4 + len(sub)) + b"INFO" + sub
    return b"RIFF" + struct.pack("<I", len(body)) + body


CLOSE_DYNAMIC = dict(hp=85.0, lp=5200.0, low=115.0, low_db=4.0,
                     peaks=[(1900.0, 3.5, 1.6), (3300.0, 5.0, 2.0), (4700.0, 2.0, 2.5)],
                     reflections=[(1.6, 0.22), (4.1, 0.08)], room=0.05, room_tau=0.012)
RIBBON_BACK = dict(hp=70.0, lp=4300.0, low=105.0, low_db=5.5,
                   peaks=[(1500.0, 2.0, 1.4), (2900.0, 3.0, 1.8)],
                   reflections=[(2.7, 0.3), (6.3, 0.12), (11.0, 0.05)], room=0.06, room_tau=0.025)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "assets")
    os.makedirs(out, exist_ok=True)
    left = make_ir(44100, 4563, CLOSE_DYNAMIC, seed=4563)
    right = make_ir(48000, 8907, RIBBON_BACK, seed=8907)
    with open(os.path.join(out, "defcab_left.wav"), "wb") as fh:
        fh.write(wav_bytes(left, 44100, info="VORN cab 1"))
    with open(os.path.join(out, "defcab_right.wav"), "wb") as fh:
        fh.write(wav_bytes(right, 48000))


if __name__ == "__main__":
    main()
