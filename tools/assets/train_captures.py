#!/usr/bin/python3
"""Trains the 29 embedded WaveNet captures on signals rendered through our own amp voicings.

    train_captures.py [--out assets] [--only NAME[,NAME...]] [--steps-scale 1.0]

Needs Debian's python3-numpy, python3-scipy and python3-torch. Offline and deterministic: fixed
seeds, a fixed number of steps, two CPU threads (the machine is shared). The trained files are
committed; run this only when a voicing changes.

Teacher. Each capture stands for one amp voicing, a small parametric amp of ours: input
high-pass, pre-emphasis, one to three clipping stages (asymmetric tanh, grid-current bias)
with inter-stage filters, a three-band tone stack, a soft power stage and an output low-pass.
The four built-in amps are four distinct voicings; the multi-capture amp has five banks
(clean1, clean2, crunch, blast1, blast2), each captured at five gain steps that drive the
stages progressively harder.

Student. The WaveNet of the capture-model kit, exactly as the kit reads it: two layer arrays,
kernel 3, Tanh, not gated, head bias off then on, head scale 0.02. The built-in amps use
16/8 channels over 10 dilations; the multi-capture amp 24/12 channels over 22 dilations.
Each capture starts from the one trained before it (the same bank's lower gain step, or the
previous amp), which keeps the bounded training short. VADUDA, the one clean voicing among the
built-in amps, is far from the others: it starts from scratch and no other capture starts from it,
so it trains the same with or without --only.

Loudness. The "loudness" metadata is the capture's output level in dB (mean square over the
whole signal) for the reference chord below, played through the trained model; the output
head is scaled so that it lands on the level chosen for the capture. The engine-side test
measures the same thing with the capture kit.

Reference chord (shared with the tests): one second at 48 kHz of a decaying open E power
chord, three series (82.41, 123.47, 164.81 Hz; phase offsets 0, 1.3, 2.6 rad), partials k = 1..24
below 0.45 fs, each (1/k) exp(-(3 + 0.5k) t) sin(2 pi k f0 t + 0.7k + p0), scaled to peak 0.5.
"""
import argparse
import datetime
import json
import math
import os
import sys
import time

import numpy as np
from scipy import signal

RATE = 48000

# ---------------------------------------------------------------------------------------------
# Voicings. drive: linear gain into each clipping stage; bias: asymmetry of that stage;
# tone: (bass dB, mid dB, treble dB); hp/lp: input high-pass and output low-pass in Hz.
BUILTIN = {
    # name: (version, voicing)
    "ampcap_rivavovora": dict(hp=70, pre=(800, 2.0), drive=[3.0, 1.6], bias=[0.10, 0.05], inter=[5500, 6500],
                              tone=(3.0, -2.0, 3.5), lp=7500, power=1.2),
    # VADUDA is a clean combo: two gentle stages, little asymmetry and a scooped middle, so it
    # stays under 1 % distortion at ordinary playing levels and breaks up only toward the top of
    # its gain knob (the amp stage drives it -4 dB at the knob's middle, 2.6 dB a step).
    "ampcap_vaduda": dict(hp=80, pre=(1500, 2.0), drive=[2.0, 1.2], bias=[0.05, 0.02], inter=[7000, 8000],
                          tone=(2.0, -4.0, 4.0), lp=8000, power=1.0),
    "ampcap_vodove": dict(hp=30, pre=(500, -1.0), drive=[1.6], bias=[0.05], inter=[4000],
                          tone=(6.0, 1.0, -1.0), lp=5000, power=1.1),
    "ampcap_dozo": dict(hp=90, pre=(1500, 4.0), drive=[6.0, 2.5], bias=[0.20, 0.08], inter=[5000, 6000],
                        tone=(0.0, 3.0, 2.0), lp=6000, power=1.4),
}
BUILTIN_META = {   # version, loudness target in dB (None: no metadata)
    # RIVAVOVORA's and VADUDA's captures carry no loudness, so their own level is what plays:
    # set with the rig probe so that each amp's anchor rig (MODERN LEAD, CLEAN SPARKLE) plays at
    # the guitar target loudness behind the amp stage's fixed make-up.
    "ampcap_rivavovora": ("0.5.0", -38.24),
    "ampcap_vaduda": ("0.5.0", -34.68),
    "ampcap_vodove": ("0.5.1", -12.4987),
    "ampcap_dozo": ("0.5.1", -13.1030),
}

BANKS = {
    # base voicing of each bank; the gain step scales the drive of every stage by GAIN_DRIVE.
    "clean1": dict(hp=70, pre=(900, 1.0), drive=[1.2, 1.0], bias=[0.05, 0.02], inter=[6000, 7000],
                   tone=(2.0, -1.0, 3.0), lp=8000, power=1.1),
    "clean2": dict(hp=60, pre=(700, 2.5), drive=[1.4, 1.1], bias=[0.08, 0.04], inter=[5000, 6500],
                   tone=(3.5, 0.0, 1.5), lp=7000, power=1.2),
    "crunch": dict(hp=90, pre=(1400, 4.0), drive=[3.0, 1.8], bias=[0.20, 0.10], inter=[5000, 6000],
                   tone=(0.5, 3.0, 2.0), lp=6500, power=1.3),
    "blast1": dict(hp=110, pre=(1200, 6.0), drive=[6.0, 3.5, 2.0], bias=[0.25, 0.15, 0.1],
                   inter=[4500, 5500, 6000], tone=(2.0, -5.0, 3.5), lp=6500, power=1.5),
    "blast2": dict(hp=130, pre=(1600, 7.0), drive=[8.0, 4.5, 2.5], bias=[0.3, 0.2, 0.1],
                   inter=[4000, 5000, 6000], tone=(3.0, -7.0, 4.0), lp=6000, power=1.7),
}
STEPS = ["010", "025", "050", "075", "100"]
GAIN_DRIVE = {"010": 0.5, "025": 1.4, "050": 3.5, "075": 8.0, "100": 16.0}
BANK_LOUDNESS = {   # dB per gain step: cleaner banks sit lower, the hottest at -8.85
    "clean1": [-14.98, -14.6, -14.1, -13.7, -13.4],
    "clean2": [-14.7, -14.2, -13.8, -13.3, -12.9],
    "crunch": [-13.5, -12.4, -11.6, -11.0, -10.6],
    "blast1": [-11.8, -10.9, -10.1, -9.5, -9.1],
    "blast2": [-11.4, -10.5, -9.8, -9.2, -8.85],
}

COLD = {"ampcap_vaduda"}   # trained from scratch, and never the start of another capture

SMALL = dict(channels=(16, 8), heads=(8, 1), dilations=[2 ** i for i in range(10)])
LARGE = dict(channels=(24, 12), heads=(12, 1), dilations=[2 ** i for i in range(12)] + [2 ** i for i in range(10)])


def capture_list():
    out = []
    for name, v in BUILTIN.items():
        out.append((name, v, SMALL, BUILTIN_META[name][0], BUILTIN_META[name][1]))
    for bank, base in BANKS.items():
        for i, step in enumerate(STEPS):
            v = dict(base)
            v["drive"] = [d * GAIN_DRIVE[step] for d in base["drive"]]
            out.append((f"rizuvirur_{bank}_g{step}", v, LARGE, "0.5.4", BANK_LOUDNESS[bank][i]))
    return out


# ---------------------------------------------------------------------------------------------
# Teacher

def peaking(fc, gain_db, q=0.7):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * fc / RATE
    alpha = math.sin(w) / (2 * q)
    b = [1 + alpha * a, -2 * math.cos(w), 1 - alpha * a]
    den = [1 + alpha / a, -2 * math.cos(w), 1 - alpha / a]
    return np.array(b) / den[0], np.array(den) / den[0]


def shelf(fc, gain_db, high):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * fc / RATE
    alpha = math.sin(w) / 2 * math.sqrt(2)
    c = math.cos(w)
    sa = 2 * math.sqrt(a) * alpha
    if high:
        b = [a * ((a + 1) + (a - 1) * c + sa), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - sa)]
        d = [(a + 1) - (a - 1) * c + sa, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - sa]
    else:
        b = [a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - sa)]
        d = [(a + 1) + (a - 1) * c + sa, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - sa]
    return np.array(b) / d[0], np.array(d) / d[0]


def teacher(x, v):
    y = signal.sosfilt(signal.butter(2, v["hp"], "highpass", fs=RATE, output="sos"), x)
    y = signal.lfilter(*peaking(v["pre"][0], v["pre"][1], 0.8), y)
    for drive, bias, lp in zip(v["drive"], v["bias"], v["inter"]):
        # Asymmetric soft clip with the bias removed again, so silence stays silence.
        y = np.tanh(drive * y + bias) - math.tanh(bias)
        y = signal.sosfilt(signal.butter(1, lp, "lowpass", fs=RATE, output="sos"), y)
        y = signal.sosfilt(signal.butter(1, 25, "highpass", fs=RATE, output="sos"), y)
    bass, mid, treble = v["tone"]
    y = signal.lfilter(*shelf(120, bass, False), y)
    y = signal.lfilter(*peaking(650, mid, 0.9), y)
    y = signal.lfilter(*shelf(3000, treble, True), y)
    y = np.tanh(v["power"] * y) / v["power"]
    y = signal.sosfilt(signal.butter(2, v["lp"], "lowpass", fs=RATE, output="sos"), y)
    return y.astype(np.float32)


def training_signal(seconds, seed):
    """Guitar-like material: plucked single notes and chords over four decades of level, with a
    sweep and noise bursts so the model sees the whole band and every drive."""
    rng = np.random.default_rng(seed)
    n = int(seconds * RATE)
    x = np.zeros(n)
    pos = 0
    while pos < n - RATE // 4:
        dur = int(rng.uniform(0.15, 0.9) * RATE)
        t = np.arange(min(dur, n - pos)) / RATE
        level = 10 ** (rng.uniform(-46, -1) / 20)
        notes = rng.integers(40, 76, size=rng.integers(1, 4))
        tone = np.zeros_like(t)
        for m in notes:
            f0 = 440 * 2 ** ((m - 69) / 12)
            for k in range(1, 25):
                if k * f0 > 0.45 * RATE:
                    break
                tone += (1 / k) * np.exp(-(2 + 0.6 * k + rng.uniform(0, 2)) * t) * np.sin(2 * math.pi * k * f0 * t + rng.uniform(0, 6.3))
        tone *= level / max(1e-9, np.max(np.abs(tone)))
        x[pos:pos + len(t)] += tone
        pos += int(len(t) * rng.uniform(0.5, 1.0))
    # A quiet-to-loud log sweep and noise bursts.
    ts = np.arange(RATE * 2) / RATE
    sweep = np.sin(2 * math.pi * 40 * (np.exp(ts / 2 * math.log(12000 / 40)) - 1) * 2 / math.log(12000 / 40))
    sweep *= np.linspace(0.003, 0.7, len(ts))
    s0 = n // 3
    x[s0:s0 + len(ts)] = sweep
    for _ in range(6):
        p = rng.integers(0, n - RATE // 5)
        x[p:p + RATE // 5] += rng.standard_normal(RATE // 5) * 10 ** (rng.uniform(-40, -10) / 20)
    return np.clip(x, -1, 1).astype(np.float32)


def reference_chord(length=RATE, peak=0.5):
    x = np.zeros(length, dtype=np.float64)
    t = np.arange(length) / RATE
    for f0, p0 in ((82.41, 0.0), (123.47, 1.3), (164.81, 2.6)):
        for k in range(1, 25):
            if k * f0 > 0.45 * RATE:
                break
            x += (1 / k) * np.exp(-(3 + 0.5 * k) * t) * np.sin(2 * math.pi * k * f0 * t + 0.7 * k + p0)
    return (x * (peak / max(1e-9, np.max(np.abs(x))))).astype(np.float32)


# ---------------------------------------------------------------------------------------------
# Student

def build_model(torch, shape):
    nn = torch.nn

    class LayerArray(nn.Module):
        def __init__(self, input_size, channels, head_size, dilations, head_bias):
            super().__init__()
            self.rechannel = nn.Conv1d(input_size, channels, 1, bias=False)
            self.convs = nn.ModuleList([nn.Conv1d(channels, channels, 3, dilation=d) for d in dilations])
            self.mixins = nn.ModuleList([nn.Conv1d(1, channels, 1, bias=False) for _ in dilations])
            self.one_by_ones = nn.ModuleList([nn.Conv1d(channels, channels, 1) for _ in dilations])
            self.head = nn.Conv1d(channels, head_size, 1, bias=head_bias)
            for i, d in enumerate(dilations):
                # Long dilations start quiet: the amps have short memory.
                self.convs[i].weight.data *= 1.0 if d <= 64 else 0.3

        def forward(self, x, c, head_in):
            x = self.rechannel(x)
            for conv, mix, obo in zip(self.convs, self.mixins, self.one_by_ones):
                z = conv(x)
                t = z.shape[-1]
                a = torch.tanh(z + mix(c[..., -t:]))
                head_in = a if head_in is None else head_in[..., -t:] + a
                x = x[..., -t:] + obo(a)
            return self.head(head_in), x

    class WaveNet(nn.Module):
        def __init__(self):
            super().__init__()
            c1, c2 = shape["channels"]
            h1, h2 = shape["heads"]
            d = shape["dilations"]
            self.a1 = LayerArray(1, c1, h1, d, False)
            self.a2 = LayerArray(c1, c2, h2, d, True)
            self.head_scale = 0.02
            self.receptive = 2 * 2 * sum(d)

        def forward(self, x):   # x: (batch, samples); returns the last samples - receptive
            c = x[:, None, :]
            h, y = self.a1(c, c, None)
            h, _ = self.a2(y, c, h)
            return self.head_scale * h[:, 0, :]

        def export_weights(self):
            out = []
            for a in (self.a1, self.a2):
                out += a.rechannel.weight.detach().flatten().tolist()
                for conv, mix, obo in zip(a.convs, a.mixins, a.one_by_ones):
                    out += conv.weight.detach().flatten().tolist()
                    out += conv.bias.detach().flatten().tolist()
                    out += mix.weight.detach().flatten().tolist()
                    out += obo.weight.detach().flatten().tolist()
                    out += obo.bias.detach().flatten().tolist()
                out += a.head.weight.detach().flatten().tolist()
                if a.head.bias is not None:
                    out += a.head.bias.detach().flatten().tolist()
            out.append(self.head_scale)
            return out

        def config(self):
            c1, c2 = shape["channels"]
            h1, h2 = shape["heads"]
            d = shape["dilations"]
            la = lambda i, c, h, hb: {"input_size": i, "condition_size": 1, "head_size": h, "channels": c,
                                      "kernel_size": 3, "dilations": list(d), "activation": "Tanh",
                                      "gated": False, "head_bias": hb}
            return {"layers": [la(1, c1, h1, False), la(c1, c2, h2, True)], "head": None, "head_scale": 0.02}

    return WaveNet()


def run_model(torch, model, x):
    with torch.no_grad():
        padded = np.concatenate([np.zeros(model.receptive, dtype=np.float32), x])
        return model(torch.from_numpy(padded)[None, :]).numpy()[0].astype(np.float64)


def loudness_db(torch, model):
    y = run_model(torch, model, reference_chord())
    return 10 * math.log10(max(1e-20, float(np.mean(y * y))))


QUIET = 1e-3   # -60 dB: where every voicing is linear


def train(torch, model, x, y, yq, steps, segment, batch, seed, lr):
    """yq: the teacher's output for x * QUIET, divided by QUIET. Every third step trains on that
    quiet copy, so the capture's small-signal gain is the amp's: the saturation probe compares
    it with the gain at full level, and each gain step must saturate more than the one before."""
    rng = np.random.default_rng(seed)
    opt = torch.optim.Adam(model.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, steps, eta_min=lr * 0.1)
    r = model.receptive
    xt, yt, yqt = torch.from_numpy(x), torch.from_numpy(y), torch.from_numpy(yq)
    for step in range(steps):
        starts = rng.integers(r, len(x) - segment, size=batch)
        quiet = step % 3 == 2
        xb = torch.stack([xt[s - r:s + segment] for s in starts])
        yb = torch.stack([(yqt if quiet else yt)[s:s + segment] for s in starts])
        pred = model(xb * QUIET) / QUIET if quiet else model(xb)
        # Error-to-signal ratio plus a little plain error, so quiet passages count too.
        err = pred - yb
        loss = (err ** 2).mean() / ((yb ** 2).mean() + 1e-5) + 10.0 * (err ** 2).mean()
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
        opt.step()
        sched.step()
    return float(loss.detach())


def esr(a, b):
    return float(np.sum((a - b) ** 2) / max(1e-12, np.sum(b * b)))


def write_capture(path, model, version, loudness, gain, sample_rate):
    doc = {"version": version}
    if version != "0.5.0":
        now = datetime.datetime(2025, 1, 1, 12, 0, 0)   # fixed: the files must not change run to run
        meta = {"date": {"year": now.year, "month": now.month, "day": now.day, "hour": now.hour,
                         "minute": now.minute, "second": now.second},
                "loudness": loudness, "gain": gain}
        if version == "0.5.1":
            for k in ("name", "modeled_by", "gear_type", "gear_make", "gear_model", "tone_type"):
                meta[k] = None
        doc["metadata"] = meta
    doc["architecture"] = "WaveNet"
    doc["config"] = model.config()
    doc["weights"] = [float("%.7g" % w) for w in model.export_weights()]
    if sample_rate is not None:
        doc["sample_rate"] = sample_rate
    with open(path, "w") as fh:
        json.dump(doc, fh, separators=(",", ":"))
        fh.write("\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "assets"))
    ap.add_argument("--only", default="")
    ap.add_argument("--steps-scale", type=float, default=1.0)
    args = ap.parse_args()

    import torch
    torch.set_num_threads(2)
    torch.manual_seed(10)

    x = training_signal(16.0, seed=1)
    val = training_signal(3.0, seed=2)
    only = set(filter(None, args.only.split(",")))
    prev = {}
    for index, (name, voicing, shape, version, target) in enumerate(capture_list()):
        key = "large" if shape is LARGE else "small"
        model = build_model(torch, shape)
        cold = name in COLD
        if key in prev and not cold:
            model.load_state_dict(prev[key])   # warm start from the capture trained before
        if only and name not in only:
            continue
        t0 = time.time()
        y = teacher(x, voicing)
        yq = (teacher(x * QUIET, voicing) / QUIET).astype(np.float32)
        first = cold or key not in prev
        # Steps, segment and batch keep one capture to a couple of minutes on two threads: the
        # large shape needs 20,472 samples of context per segment, so it trains on one long
        # segment at a time.
        if key == "large":
            steps, segment, batch = int((200 if first else 60) * args.steps_scale), 16384, 1
        else:
            steps, segment, batch = int((400 if first else 200) * args.steps_scale), 8192, 4
        loss = train(torch, model, x, y, yq, steps, segment, batch=batch, seed=index + 7,
                     lr=3e-3 if first else 1.5e-3)
        if not cold:
            prev[key] = {k: v.clone() for k, v in model.state_dict().items()}

        # Land the output level on the capture's loudness: the output is linear in the last head.
        level = loudness_db(torch, model)
        k = 10 ** ((target - level) / 20)
        with torch.no_grad():
            model.a2.head.weight *= k
            model.a2.head.bias *= k
        loud = loudness_db(torch, model)
        gain = round(min(1.0, math.log10(1 + sum(voicing["drive"])) / 2), 4)
        v_esr = esr(run_model(torch, model, val) * (1 / k), teacher(val, voicing).astype(np.float64))
        write_capture(os.path.join(args.out, name + ".nam"), model, version,
                      round(target, 4) if version != "0.5.0" else None, gain,
                      48000 if version == "0.5.4" else None)
        print(f"{name}: {steps} steps, loss {loss:.4f}, validation ESR {v_esr:.4f}, loudness {loud:.3f} dB "
              f"(target {target}), {time.time() - t0:.0f} s", flush=True)


if __name__ == "__main__":
    main()
