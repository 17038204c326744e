#!/usr/bin/python3
"""Trains the factory rigs' amp and pedal captures on signals rendered through voicings of ours.

    train_factory_captures.py [--out assets/content/captures] [--only LABEL[,LABEL...]] [--steps-scale 1.0]

Needs Debian's python3-numpy, python3-scipy and python3-torch. Offline and deterministic: fixed
seeds, a fixed number of steps, two CPU threads. The trained files are committed under
assets/content/captures (the build installs them as the factory captures); run this only when a voicing
changes. The file names are the ones the factory rig table loads (tools/data/factory_rigs.json).

Teacher and student are those of train_captures.py: the same parametric amp (input high-pass,
pre-emphasis, clipping stages with inter-stage filters, a three-band tone stack, a soft power
stage, an output low-pass) and the small WaveNet shape of the built-in amps (16/8 channels over
ten dilations). Two additions:

- a full-rig capture puts a closed-back 4x12 cabinet behind the amp (the cone's low resonance
  and roll-off, the low-mid dip, the break-up presence peaks, the steep fall above 5 kHz), so
  the capture carries the cabinet and its metadata declares gear type "full_rig";
- a pedal capture is an overdrive at unity level: a high-passed clipping path (the pedal's mid
  hump) mixed back with the dry signal, a tone low-pass and an output level near the input's.

Every capture starts from the one trained before it (warm start), which keeps the bounded
training short.

Level. The capture player brings a capture's declared "loudness" to one reference level, so the
declared value sets how loud the capture plays: it is the trained model's level for the reference
chord of train_captures.py plus the capture's level offset (LEVEL_DB). The offset is chosen with
the rig probe so that the capture's anchor rig, the rig whose voicing the others that load it
start from, plays at its target loudness. --relevel rewrites only the declared levels of the
committed files from the offsets, without training.
"""
import argparse
import json
import math
import os
import sys
import time

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train_captures as tc  # noqa: E402

RATE = tc.RATE

# A closed-back 4x12 with dynamic microphones, as filter sections after the power stage.
CAB_4X12 = dict(hp=(85.0, 2), res=(110.0, 4.0, 1.4), dip=(420.0, -3.5, 1.0),
                presence=[(2200.0, 3.0, 1.2), (3600.0, 4.0, 1.8)], lp=(5200.0, 4))

# label: (file name, kind, voicing, tone type)
#   kind "amp", "full_rig" or "pedal". Amp voicings in train_captures.py's terms; a pedal voicing:
#   hump (high-pass into the clipper, Hz), drive, bias, blend (dry share), tone (low-pass Hz), level.
FACTORY = [
    ("C1", "Full Rig - Fortin Vendrakk 1 (Dravik).nam", "full_rig",
     dict(hp=140, pre=(1400, 7.0), drive=[9.0, 5.0, 2.5], bias=[0.3, 0.15, 0.1], inter=[4500, 5500, 6500],
          tone=(3.0, -4.0, 3.0), lp=7000, power=1.6, cab=CAB_4X12), "hi_gain"),
    ("C2", "Full Rig - Fortin Vendrakk 2 (Dravik).nam", "full_rig",
     dict(hp=110, pre=(1200, 5.0), drive=[7.0, 4.0, 2.0], bias=[0.25, 0.15, 0.1], inter=[4000, 5000, 6000],
          tone=(4.0, -2.0, 1.5), lp=6000, power=1.5, cab=dict(CAB_4X12, lp=(4600.0, 4))), "hi_gain"),
    ("C3", "Clean - Twin Normal Bright (Dravik).nam", "amp",
     dict(hp=60, pre=(3000, 4.0), drive=[0.9, 0.8], bias=[0.04, 0.02], inter=[9000, 9500],
          tone=(2.5, -4.0, 4.0), lp=9000, power=1.05), "clean"),
    ("C4", "Crunch - Twin Breakup G6 (Dravik).nam", "amp",
     dict(hp=70, pre=(2500, 3.0), drive=[2.6, 1.6], bias=[0.12, 0.06], inter=[7000, 8000],
          tone=(2.0, -3.0, 3.0), lp=8000, power=1.25), "crunch"),
    ("C5", "Crunch - Bassman Jumped G7 (Dravik).nam", "amp",
     dict(hp=80, pre=(1200, 3.0), drive=[3.6, 2.0], bias=[0.22, 0.1], inter=[5000, 6000],
          tone=(1.0, 3.0, 1.0), lp=6500, power=1.35), "crunch"),
    ("C6", "Drive - Bassman Jumped G10 (Dravik).nam", "amp",
     dict(hp=90, pre=(1300, 4.0), drive=[7.0, 3.5], bias=[0.28, 0.12], inter=[4500, 5500],
          tone=(1.0, 4.0, 0.5), lp=6000, power=1.5), "overdrive"),
    ("C7", "Bass - Bassman Bass Channel Deep G3 (Dravik).nam", "amp",
     dict(hp=28, pre=(500, -1.5), drive=[1.3, 1.0], bias=[0.06, 0.03], inter=[3500, 4500],
          tone=(6.0, 0.5, -2.0), lp=4500, power=1.15), "clean"),
    ("C8", "Clean - Bassman Bright G2 (Dravik).nam", "amp",
     dict(hp=65, pre=(2600, 3.5), drive=[1.1, 0.9], bias=[0.06, 0.03], inter=[7500, 8500],
          tone=(1.5, 1.0, 3.0), lp=8000, power=1.1), "clean"),
    ("C9", "Edge - Twin Breakup G4 (Dravik).nam", "amp",
     dict(hp=65, pre=(2800, 3.5), drive=[1.7, 1.2], bias=[0.08, 0.04], inter=[8000, 9000],
          tone=(2.0, -3.5, 3.5), lp=8500, power=1.15), "crunch"),
    ("C10", "Crunch - Bassman Jumped G4 (Dravik).nam", "amp",
     dict(hp=75, pre=(1200, 2.5), drive=[2.2, 1.4], bias=[0.16, 0.08], inter=[5500, 6500],
          tone=(1.0, 2.5, 1.0), lp=7000, power=1.25), "crunch"),
    ("C11", "Clean - Twin Vibrato Bright (Dravik).nam", "amp",
     dict(hp=60, pre=(2800, 3.0), drive=[1.0, 0.85], bias=[0.05, 0.02], inter=[8500, 9000],
          tone=(3.0, -3.0, 3.0), lp=8500, power=1.05), "clean"),
    ("C12", "Crunch - Bassman Bright G8 (Dravik).nam", "amp",
     dict(hp=80, pre=(2200, 4.0), drive=[4.5, 2.4], bias=[0.22, 0.1], inter=[5500, 6500],
          tone=(0.5, 3.0, 2.5), lp=7000, power=1.4), "crunch"),
    ("C13", "High Gain - Tolvane IIC+ (CANDIDATE).nam", "amp",
     dict(hp=100, pre=(900, 5.0), drive=[8.0, 4.5, 2.2], bias=[0.3, 0.18, 0.1], inter=[4000, 5000, 6000],
          tone=(1.0, 2.5, 2.0), lp=6500, power=1.5), "hi_gain"),
    ("C14", "Crunch - British 15W Top Boost (Orvin T).nam", "amp",
     dict(hp=90, pre=(2500, 5.0), drive=[2.8, 1.7], bias=[0.1, 0.05], inter=[7000, 8000],
          tone=(-1.0, -1.5, 4.5), lp=8000, power=1.3), "crunch"),
    ("C15", "Crunch - British 100W Crunch (Ando K).nam", "amp",
     dict(hp=85, pre=(1000, 3.5), drive=[4.2, 2.3], bias=[0.18, 0.09], inter=[5000, 6000],
          tone=(0.5, 3.5, 2.0), lp=6500, power=1.4), "crunch"),
    ("P1", "Pedal - Gold Transparent OD Low Gain (Lasse M).nam", "pedal",
     dict(hump=250, drive=3.0, bias=0.05, blend=0.7, tone=7000, level=1.0), "overdrive"),
    ("P2", "Pedal - Green Mini OD 5-5-5 (Brem S).nam", "pedal",
     dict(hump=720, drive=12.0, bias=0.1, blend=0.35, tone=3200, level=1.0), "overdrive"),
]


# Level offsets in dB (positive: the capture plays quieter), each set on one rig that loads it:
#   C1 carries the fourteen chug rigs of the default rig's exact list, whose per-name edits (drive,
#   PULSAR, gate) spread them over 7 dB: its offset lands the middle eight (TIGHT WAD, GORILLA
#   BITE, CHUNKY, SALTED MIDS, SANDY CRUNCH, OCTAVE CHUG, HIGH OCTAVE, DRAVIK'S FATSO) within
#   1 dB of the target, at least 0.15 dB inside; the other six hold their own levels.
#   C3 TWIN CLEAN, C4 TWIN EDGE, C5 BASSMAN CRUNCH, C6 BASSMAN LEAD, C8 SLAPBACK SUNDAY,
#   C9 BRIGHT BITE, C10 HONKY TONK CRUNCH, C12 HOT CHICKEN SOLO, C13 IIC+ RHYTHM, C14 CHIME TOWN,
#   C15 ARENA COUNTRY (the only rigs that load those two), and C11 ROCKABILLY TAPE ECHO, which
#   takes SLAPBACK SUNDAY's list with C11 and has no level of its own (the other rigs on C11 set
#   theirs on the amp output). C7's anchor BASSMAN BASS lands without one.
LEVEL_DB = {"C1": 1.35, "C3": 7.30, "C4": 10.55, "C5": 7.07, "C6": 7.76, "C8": 4.07, "C9": 14.12, "C10": 9.81,
            "C11": 23.07, "C12": 10.12, "C13": 2.61, "C14": 19.54, "C15": 7.35}

# Output trims in dB of the pedal captures, on their output scale (the last weight). A pedal slot
# plays a capture at its own level, not at a declared one, and the amp behind it hears that level.
#   P1 sets NASHVILLE SESSION LEAD (whose lists are all given) at its target loudness.
OUTPUT_DB = {"P1": -1.6}


def output_scale(model, label):
    return model.head_scale * 10.0 ** (OUTPUT_DB.get(label, 0.0) / 20.0)


def peaking(fc, gain_db, q):
    return tc.peaking(fc, gain_db, q)


def cabinet(y, cab):
    y = signal.sosfilt(signal.butter(cab["hp"][1], cab["hp"][0], "highpass", fs=RATE, output="sos"), y)
    y = signal.lfilter(*peaking(*cab["res"]), y)
    y = signal.lfilter(*peaking(*cab["dip"]), y)
    for fc, g, q in cab["presence"]:
        y = signal.lfilter(*peaking(fc, g, q), y)
    return signal.sosfilt(signal.butter(cab["lp"][1], cab["lp"][0], "lowpass", fs=RATE, output="sos"), y)


def pedal(x, v):
    """An overdrive: the mid-humped path clipped and mixed back with the dry signal."""
    wet = signal.sosfilt(signal.butter(1, v["hump"], "highpass", fs=RATE, output="sos"), x)
    wet = np.tanh(v["drive"] * wet + v["bias"]) - math.tanh(v["bias"])
    wet /= max(1.0, v["drive"] ** 0.5)
    y = v["blend"] * x + (1.0 - v["blend"]) * wet
    y = signal.sosfilt(signal.butter(1, v["tone"], "lowpass", fs=RATE, output="sos"), y)
    return (v["level"] * y).astype(np.float32)


def teacher(x, kind, v):
    if kind == "pedal":
        return pedal(x, v)
    y = tc.teacher(x, v).astype(np.float64)
    if "cab" in v:
        # The cabinet takes a good deal of level out of a high-gain amp; bring it back near full.
        y = cabinet(y, v["cab"]) * 2.0
    return y.astype(np.float32)


def write_capture(path, model, label, stem, kind, tone_type, loudness, gain):
    doc = {"version": "0.5.1",
           "metadata": {"date": {"year": 2025, "month": 1, "day": 1, "hour": 12, "minute": 0, "second": 0},
                        "loudness": loudness, "gain": gain, "name": stem, "modeled_by": "VORN",
                        "gear_type": kind, "gear_make": None, "gear_model": None, "tone_type": tone_type},
           "architecture": "WaveNet", "config": model.config(),
           "weights": [float("%.7g" % w) for w in model.export_weights()]}
    doc["weights"][-1] = float("%.7g" % output_scale(model, label))
    with open(path, "w") as fh:
        json.dump(doc, fh, separators=(",", ":"))
        fh.write("\n")


def import_weights(torch, model, weights):
    """The inverse of export_weights: the flat list back into the model, in the kit's order."""
    at = 0

    def take(param):
        nonlocal at
        n = param.numel()
        param.data.copy_(torch.tensor(weights[at:at + n], dtype=torch.float32).reshape(param.shape))
        at += n

    for a in (model.a1, model.a2):
        take(a.rechannel.weight)
        for conv, mix, obo in zip(a.convs, a.mixins, a.one_by_ones):
            for param in (conv.weight, conv.bias, mix.weight, obo.weight, obo.bias):
                take(param)
        take(a.head.weight)
        if a.head.bias is not None:
            take(a.head.bias)
    assert at + 1 == len(weights), "weights do not fit the small WaveNet"


def declared_level(torch, model, label):
    return round(tc.loudness_db(torch, model) + LEVEL_DB.get(label, 0.0), 4)


def relevel(torch, folder, only):
    for label, file_name, _, _, _ in FACTORY:
        if only and label not in only:
            continue
        path = os.path.join(folder, file_name)
        with open(path) as fh:
            doc = json.load(fh)
        model = tc.build_model(torch, tc.SMALL)
        import_weights(torch, model, doc["weights"])
        doc["metadata"]["loudness"] = declared_level(torch, model, label)
        doc["weights"][-1] = float("%.7g" % output_scale(model, label))
        with open(path, "w") as fh:
            json.dump(doc, fh, separators=(",", ":"))
            fh.write("\n")
        print(f"{label}: declared level {doc['metadata']['loudness']:.2f} dB", flush=True)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(root, "assets", "content", "captures"))
    ap.add_argument("--only", default="")
    ap.add_argument("--steps-scale", type=float, default=1.0)
    ap.add_argument("--relevel", action="store_true")
    args = ap.parse_args()

    import torch
    torch.set_num_threads(2)
    torch.manual_seed(44)
    os.makedirs(args.out, exist_ok=True)
    if args.relevel:
        relevel(torch, args.out, set(filter(None, args.only.split(","))))
        return

    x = tc.training_signal(16.0, seed=11)
    val = tc.training_signal(3.0, seed=12)
    only = set(filter(None, args.only.split(",")))
    prev = None
    started = time.time()
    for index, (label, file_name, kind, voicing, tone_type) in enumerate(FACTORY):
        if only and label not in only:
            continue
        model = tc.build_model(torch, tc.SMALL)
        if prev is not None:
            model.load_state_dict(prev)   # warm start from the capture trained before
        t0 = time.time()
        y = teacher(x, kind, voicing)
        yq = (teacher(x * tc.QUIET, kind, voicing) / tc.QUIET).astype(np.float32)
        first = prev is None
        steps = int((400 if first else 200) * args.steps_scale)
        loss = tc.train(torch, model, x, y, yq, steps, 4096, batch=4, seed=index + 101,
                        lr=3e-3 if first else 1.5e-3)
        prev = {k: v.clone() for k, v in model.state_dict().items()}
        # Measure what the file will hold: the weights as written, to seven digits.
        import_weights(torch, model, [float("%.7g" % w) for w in model.export_weights()])

        loud = declared_level(torch, model, label)
        drive = voicing["drive"] if kind != "pedal" else [voicing["drive"]]
        gain = round(min(1.0, math.log10(1 + sum(drive)) / 2), 4)
        v_esr = tc.esr(tc.run_model(torch, model, val), teacher(val, kind, voicing).astype(np.float64))
        stem = file_name[:-len(".nam")].split(" (")[0]
        write_capture(os.path.join(args.out, file_name), model, label, stem, kind, tone_type, loud, gain)
        print(f"{label} {file_name}: {steps} steps, loss {loss:.4f}, validation ESR {v_esr:.4f}, "
              f"declared level {loud:.2f} dB, {time.time() - t0:.0f} s", flush=True)
    print(f"total {time.time() - started:.0f} s", flush=True)


if __name__ == "__main__":
    main()
