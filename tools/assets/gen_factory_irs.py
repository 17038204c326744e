#!/usr/bin/env python3
"""Synthesises the factory rigs' cabinet IRs into assets/content/irs (or the given folder).

    gen_factory_irs.py [OUT]

Each IR is a minimum-phase response of a cabinet magnitude curve plus its reflections and a few
milliseconds of room, made exactly as the default cabinet IRs are (gen_irs.py), from a voicing
per file: the speaker's low resonance and roll-offs, its presence peaks and how the microphone
hears them. The file names are the ones the factory rig table loads
(tools/data/factory_rigs.json, "irPairs"). Deterministic: the same files every run.

Files: 24-bit PCM mono RIFF WAVE, 48000 Hz, 4096 frames.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_irs  # noqa: E402

RATE = 48000
FRAMES = 4096


def voicing(hp, lp, low, low_db, peaks, reflections=((1.4, 0.18), (3.9, 0.07)), room=0.04, room_tau=0.01):
    return dict(hp=hp, lp=lp, low=low, low_db=low_db, peaks=list(peaks), reflections=list(reflections),
                room=room, room_tau=room_tau)


# file name: voicing
IRS = {
    # Matched to the dimed high-gain amp under a sub octave: a dark 4x12 that keeps the lows.
    "VORN Match - Octave Doom (VORN original, CC0).wav":
        voicing(60.0, 4300.0, 95.0, 5.0, [(1100.0, 1.5, 1.2), (2600.0, 2.5, 1.8)]),
    # Bass 8x10: ten-inch cones, no horn. The close dynamic hears the cone's upper mids, the
    # ribbon a little back hears more box and less top.
    "VORN Bass 8x10 - Dynamic (VORN original, CC0).wav":
        voicing(38.0, 4200.0, 70.0, 4.0, [(900.0, 1.5, 1.0), (2000.0, 3.0, 1.6)]),
    "VORN Bass 8x10 - Ribbon (VORN original, CC0).wav":
        voicing(34.0, 3000.0, 65.0, 6.0, [(700.0, 1.0, 1.0), (1700.0, 1.5, 1.4)],
                reflections=((2.5, 0.25), (6.0, 0.1)), room=0.05, room_tau=0.02),
    # A 4x12 with the classic British 30 W speakers: the 1.2 k bump and the biting 2.5-3.5 k peak.
    "Brutal 4x12 01 - V30 SM57 (Harrowick, CC0).wav":
        voicing(80.0, 5400.0, 110.0, 4.0, [(1200.0, 2.0, 1.5), (2700.0, 4.5, 2.0), (3600.0, 3.0, 2.5)]),
    "Brutal 4x12 09 - V30 PDMIC75 (Harrowick, CC0).wav":
        voicing(70.0, 4600.0, 105.0, 5.5, [(1200.0, 2.5, 1.3), (2500.0, 2.5, 1.8)],
                reflections=((2.2, 0.24), (5.5, 0.1)), room=0.05, room_tau=0.016),
    # The tight, modern speaker: firm lows, scooped low mids, an aggressive top; two positions.
    "Brutal 4x12 02 - DV-77 SM57 (Harrowick, CC0).wav":
        voicing(90.0, 5800.0, 120.0, 3.0, [(700.0, -2.0, 1.2), (3000.0, 5.0, 1.8), (4500.0, 2.5, 2.5)]),
    "Brutal 4x12 13 - DV-77 SM57 (Harrowick, CC0).wav":
        voicing(85.0, 5000.0, 115.0, 3.5, [(700.0, -1.5, 1.2), (2600.0, 4.0, 1.6), (4000.0, 1.5, 2.5)]),
    # A mid-forward rock speaker: the e606 fuller in the low mids, the SM57 brighter.
    "Brutal 4x12 03 - Rockdriver Jr e606 (Harrowick, CC0).wav":
        voicing(75.0, 4800.0, 105.0, 4.0, [(800.0, 2.5, 1.2), (1800.0, 3.0, 1.5), (3200.0, 2.0, 2.0)]),
    "Brutal 4x12 11 - Rockdriver Jr SM57 (Harrowick, CC0).wav":
        voicing(85.0, 5400.0, 110.0, 3.0, [(1000.0, 2.5, 1.3), (2400.0, 3.5, 1.8), (3800.0, 2.5, 2.2)]),
    # Behind a capture that already carries its cabinet: a gentle match, mid-forward and tight.
    "VORN Match - Magnetar Crunch (VORN original, CC0).wav":
        voicing(70.0, 8500.0, 100.0, 1.0, [(900.0, 3.0, 1.0), (2400.0, 1.0, 1.5)],
                reflections=((1.0, 0.08),), room=0.02, room_tau=0.006),
    # Glassy open-back 2x12 for the barely driven tweed-style capture.
    "VORN Match - Comet Dust (VORN original, CC0).wav":
        voicing(75.0, 6500.0, 100.0, 2.5, [(2800.0, 3.5, 1.6), (5000.0, 2.0, 2.0)],
                reflections=((1.8, 0.2), (4.5, 0.1)), room=0.05, room_tau=0.014),
    # The octave lead's 4x12: presence and air kept for the octave-up shimmer.
    "VORN Match - Event Horizon (VORN original, CC0).wav":
        voicing(80.0, 6200.0, 110.0, 3.5, [(1300.0, 1.5, 1.4), (3000.0, 3.5, 1.8), (4800.0, 2.0, 2.5)]),
    # A closed 2x12 for the octave fuzz: mids at 1.2 k, a softer, darker top.
    "VORN Match - Ion Storm (VORN original, CC0).wav":
        voicing(90.0, 4800.0, 120.0, 3.0, [(1200.0, 3.0, 1.2), (2500.0, 2.0, 1.8)]),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "content", "irs")
    os.makedirs(out, exist_ok=True)
    for seed, (name, mic) in enumerate(sorted(IRS.items()), start=101):
        ir = gen_irs.make_ir(RATE, FRAMES, mic, seed=seed)
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(gen_irs.wav_bytes(ir, RATE))


if __name__ == "__main__":
    main()
