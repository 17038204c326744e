#!/usr/bin/python3
"""Draws every embedded image of tools/data/assets.csv into assets/, procedurally.

    gen_art.py [--out assets] [--only SUBSTRING]

Needs Debian's python3-pil and python3-numpy. One visual style throughout: charcoal tolex and
brushed-steel surfaces, cream lettering, amber and green lamps, soft top-left light. Each family
has one drawing function below (amp face, jewel, pedal, knob, cabinet, microphone, ...); names,
sizes and kinds come from the manifest, so a page that needs different geometry changes a
function or a palette entry here and re-runs this script. Deterministic: seeded textures only.
"""
import argparse
import csv
import math
import os
import re

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
MANIFEST = os.path.join(HERE, "..", "data", "assets.csv")

CREAM = (236, 226, 200)
STEEL = (168, 170, 174)
INK = (22, 22, 24)
AMBER = (255, 176, 48)
GREEN = (70, 230, 110)
RED = (240, 50, 40)

# One accent colour per amp, pedal and cabinet; the rest of the style is shared.
ACCENT = {
    "rivavovora": (176, 140, 90), "capture": (60, 120, 170), "vaduda": (150, 30, 36), "vodove": (40, 90, 70),
    "dozo": (190, 160, 60), "rizuvirur_mock": (90, 60, 130),
    "cepheid": (120, 60, 140), "cepheid_v162": (100, 50, 150), "eclipse": (30, 30, 40), "horizon": (40, 110, 160),
    "magnetar": (70, 80, 90), "mira": (200, 110, 140), "neutron": (60, 150, 90), "orbit": (70, 140, 200),
    "plasma": (210, 80, 30), "pulsar": (220, 190, 40), "zazozuve": (160, 40, 120), "spinar": (40, 160, 160),
    "stardust": (200, 200, 210), "durevudavev": (120, 90, 40),
}
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def font(px):
    try:
        return ImageFont.truetype(FONT_FILE, max(6, int(px)))
    except OSError:
        return ImageFont.load_default()


def seed_of(name):
    return sum((i + 1) * ord(c) for i, c in enumerate(name)) % (2 ** 31)


# --------------------------------------------------------------------------------------------
# Surfaces

def noise(w, h, seed, scale=1.0, blur=0.0):
    rng = np.random.default_rng(seed)
    n = rng.standard_normal((h, w)).astype(np.float32)
    img = Image.fromarray(np.uint8(np.clip(128 + 40 * n, 0, 255)), "L")
    if blur:
        img = img.filter(ImageFilter.GaussianBlur(blur))
    return (np.asarray(img, dtype=np.float32) - 128) / 40 * scale


def tolex(w, h, base, seed):
    n = noise(w, h, seed, 1.0, 1.2)
    a = np.empty((h, w, 3), np.float32)
    for i in range(3):
        a[..., i] = base[i] * (1 + 0.12 * n)
    return Image.fromarray(np.uint8(np.clip(a, 0, 255)), "RGB")


def brushed(w, h, base, seed, vertical_light=True):
    rng = np.random.default_rng(seed)
    streak = rng.standard_normal(h).astype(np.float32)
    streak = np.convolve(streak, np.ones(3) / 3, "same")
    grain = streak[:, None] * 0.05 + noise(w, h, seed + 1, 0.02)
    light = np.linspace(1.1, 0.85, h)[:, None] if vertical_light else 1.0
    a = np.empty((h, w, 3), np.float32)
    for i in range(3):
        a[..., i] = base[i] * (light + grain)
    return Image.fromarray(np.uint8(np.clip(a, 0, 255)), "RGB")


def grille(w, h, base, seed):
    y, x = np.mgrid[0:h, 0:w]
    weave = (np.sin((x + y) * 0.9) * np.sin((x - y) * 0.9)) * 0.25
    n = noise(w, h, seed, 0.08)
    a = np.empty((h, w, 3), np.float32)
    for i in range(3):
        a[..., i] = base[i] * (0.8 + weave + n)
    return Image.fromarray(np.uint8(np.clip(a, 0, 255)), "RGB")


def shade(c, f):
    return tuple(int(max(0, min(255, v * f))) for v in c)


def rounded(draw, box, r, fill, outline=None, width=1):
    draw.rounded_rectangle(box, radius=r, fill=fill, outline=outline, width=width)


def text_center(draw, xy, s, px, fill=CREAM):
    f = font(px)
    bb = draw.textbbox((0, 0), s, font=f)
    draw.text((xy[0] - (bb[2] - bb[0]) / 2, xy[1] - (bb[3] - bb[1]) / 2 - bb[1]), s, font=f, fill=fill)


def screw(draw, cx, cy, r):
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=shade(STEEL, 0.9), outline=shade(STEEL, 0.5))
    draw.line((cx - r * 0.7, cy - r * 0.3, cx + r * 0.7, cy + r * 0.3), fill=shade(STEEL, 0.4), width=max(1, int(r / 4)))


# --------------------------------------------------------------------------------------------
# Parts drawn on a canvas (RGBA, supersampled by the caller where small)

def knob(draw, cx, cy, r, angle_deg, body=(30, 30, 32), cap=STEEL, pointer=CREAM, skirt=True, knurl=0):
    if skirt:
        draw.ellipse((cx - r * 1.12, cy - r * 1.12 + r * 0.06, cx + r * 1.12, cy + r * 1.12 + r * 0.06), fill=(0, 0, 0, 90))
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=body, outline=shade(body, 0.5), width=max(1, int(r / 30)))
    if knurl:
        for i in range(knurl):
            a = 2 * math.pi * i / knurl
            draw.line((cx + r * 0.86 * math.cos(a), cy + r * 0.86 * math.sin(a), cx + r * 0.99 * math.cos(a),
                       cy + r * 0.99 * math.sin(a)), fill=shade(body, 1.8), width=max(1, int(r / 40)))
    rc = r * 0.72
    draw.ellipse((cx - rc, cy - rc, cx + rc, cy + rc), fill=cap, outline=shade(cap, 0.6), width=max(1, int(r / 40)))
    hl = rc * 0.55
    draw.ellipse((cx - hl - rc * 0.25, cy - hl - rc * 0.3, cx + hl - rc * 0.25, cy + hl - rc * 0.3), fill=shade(cap, 1.12))
    draw_pointer(draw, cx, cy, r, angle_deg, pointer)


def draw_pointer(draw, cx, cy, r, angle_deg, colour, width_frac=0.09):
    a = math.radians(angle_deg - 90)
    draw.line((cx + r * 0.15 * math.cos(a), cy + r * 0.15 * math.sin(a), cx + r * 0.95 * math.cos(a),
               cy + r * 0.95 * math.sin(a)), fill=colour, width=max(1, int(r * width_frac)))


def scale_ticks(draw, cx, cy, r, n=11, colour=CREAM):
    for i in range(n):
        a = math.radians(-135 + 270 * i / (n - 1) - 90)
        draw.line((cx + r * 1.2 * math.cos(a), cy + r * 1.2 * math.sin(a), cx + r * 1.38 * math.cos(a),
                   cy + r * 1.38 * math.sin(a)), fill=colour, width=max(1, int(r / 18)))


def lamp(draw, cx, cy, r, colour, on):
    if on:
        for k in range(6, 0, -1):
            rr = r * (1 + k * 0.35)
            draw.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), fill=colour + (int(22 * (7 - k)),))
    body = colour if on else shade(colour, 0.3)
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=body + (255,), outline=(0, 0, 0, 255), width=max(1, int(r / 10)))
    hl = r * 0.35
    draw.ellipse((cx - r * 0.45 - hl, cy - r * 0.45 - hl, cx - r * 0.45 + hl, cy - r * 0.45 + hl),
                 fill=(255, 255, 255, 200 if on else 90))


def jewel(draw, cx, cy, r, colour, on):
    draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=shade(STEEL, 0.8) + (255,), outline=(20, 20, 20, 255), width=max(1, int(r / 14)))
    ri = r * 0.78
    base = colour if on else shade(colour, 0.28)
    pts = [(cx + ri * math.cos(2 * math.pi * i / 8 + math.pi / 8), cy + ri * math.sin(2 * math.pi * i / 8 + math.pi / 8)) for i in range(8)]
    draw.polygon(pts, fill=base + (255,))
    for i in range(8):
        p, q = pts[i], pts[(i + 1) % 8]
        f = 0.7 + 0.5 * ((i % 4) / 3)
        draw.polygon([(cx, cy), p, q], fill=shade(base, f) + (255,))
    draw.polygon([(cx + ri * 0.45 * math.cos(2 * math.pi * i / 8), cy + ri * 0.45 * math.sin(2 * math.pi * i / 8)) for i in range(8)],
                 fill=shade(base, 1.3 if on else 1.1) + (255,))
    if on:
        hl = r * 0.18
        draw.ellipse((cx - r * 0.3 - hl, cy - r * 0.3 - hl, cx - r * 0.3 + hl, cy - r * 0.3 + hl), fill=(255, 255, 240, 230))


def toggle(draw, w, h, pos, tight=False, ortho=False):
    cx, cy = w / 2, h / 2
    nut = w * 0.22
    draw.ellipse((cx - nut * 1.3, cy - nut * 1.3, cx + nut * 1.3, cy + nut * 1.3), fill=shade(STEEL, 0.55) + (255,))
    hexpts = [(cx + nut * math.cos(math.pi / 3 * i), cy + nut * math.sin(math.pi / 3 * i)) for i in range(6)]
    draw.polygon(hexpts, fill=STEEL + (255,), outline=shade(STEEL, 0.5) + (255,))
    length = h * (0.30 if tight else 0.40)
    bat = w * (0.07 if ortho else 0.09)
    dy = {"up": -1, "mid": 0, "down": 1}[pos]
    if ortho:
        # Seen from the front: the lever is a short stub with a round tip.
        tip = (cx, cy + dy * length * 0.6)
        draw.line((cx, cy, tip[0], tip[1]), fill=shade(STEEL, 1.15) + (255,), width=int(bat * 2))
        draw.ellipse((tip[0] - bat * 1.6, tip[1] - bat * 1.6, tip[0] + bat * 1.6, tip[1] + bat * 1.6), fill=(235, 235, 240, 255),
                     outline=(60, 60, 60, 255), width=2)
    elif dy == 0:
        draw.ellipse((cx - bat * 1.8, cy - bat * 1.8, cx + bat * 1.8, cy + bat * 1.8), fill=(235, 235, 240, 255),
                     outline=(60, 60, 60, 255), width=2)
    else:
        tip = (cx, cy + dy * length)
        draw.polygon([(cx - bat, cy), (cx + bat, cy), (tip[0] + bat * 0.7, tip[1]), (tip[0] - bat * 0.7, tip[1])],
                     fill=shade(STEEL, 1.15) + (255,), outline=(70, 70, 70, 255))
        draw.ellipse((tip[0] - bat, tip[1] - bat * 0.6, tip[0] + bat, tip[1] + bat * 0.6), fill=(240, 240, 244, 255))
    draw.ellipse((cx - bat * 0.8, cy - bat * 0.8, cx + bat * 0.8, cy + bat * 0.8), fill=(40, 40, 40, 255))


# --------------------------------------------------------------------------------------------
# Family drawings: each returns a PIL image of exactly (w, h)

def ss_canvas(w, h, factor):
    return Image.new("RGBA", (w * factor, h * factor), (0, 0, 0, 0))


def finish(img, w, h):
    return img.resize((w, h), Image.LANCZOS) if img.size != (w, h) else img


def amp_face(name, w, h):
    model = re.sub(r"^amp_|(_2x)?\.(jpg|png)$", "", name)
    acc = ACCENT.get(model, (120, 120, 120))
    s = w / 1280
    img = tolex(w, h, (34, 32, 30), seed_of(name)).convert("RGBA")
    d = ImageDraw.Draw(img)
    m = int(40 * s)
    # Control panel across the top, grille cloth below.
    panel = brushed(w - 2 * m, int(220 * s), shade(acc, 1.0) if model != "capture" else (60, 64, 70), seed_of(name) + 1)
    img.paste(panel, (m, m))
    d.rectangle((m, m, w - m, m + int(220 * s)), outline=shade(acc, 0.4), width=max(1, int(4 * s)))
    gy = m + int(250 * s)
    g = grille(w - 2 * m, h - gy - m, shade(acc, 0.45) if model != "vaduda" else (70, 60, 50), seed_of(name) + 2)
    img.paste(g, (m, gy))
    d.rectangle((m, gy, w - m, h - m), outline=(12, 12, 12), width=max(2, int(8 * s)))
    # Piping and the logo plate.
    d.line((m, gy - int(12 * s), w - m, gy - int(12 * s)), fill=CREAM, width=max(1, int(5 * s)))
    lx, ly = w / 2, gy + (h - gy - m) * 0.45
    rounded(d, (lx - 220 * s, ly - 55 * s, lx + 220 * s, ly + 55 * s), int(18 * s), (18, 18, 18), CREAM, max(1, int(4 * s)))
    label = {"rizuvirur_mock": "RIZUVIRUR", "capture": "CAPTURE"}.get(model, model.upper())
    text_center(d, (lx, ly), label, 64 * s)
    # Knobs with scales and names.
    names = ["GAIN", "BASS", "MID", "TREBLE", "MASTER", "PRESENCE", "OUTPUT"]
    for i, kn in enumerate(names):
        cx = m + (w - 2 * m) * (0.16 + 0.105 * i)
        cy = m + 100 * s
        scale_ticks(d, cx, cy, 38 * s, colour=INK)
        knob(d, cx, cy, 38 * s, -135 + 270 * (0.35 + 0.05 * i), body=(24, 24, 24), cap=(210, 200, 170))
        text_center(d, (cx, cy + 78 * s), kn, 18 * s, fill=INK)
    # Power jewel and input jack.
    jewel(d, m + 70 * s, m + 100 * s, 30 * s, RED, True)
    d.ellipse((w - m - 100 * s, m + 75 * s, w - m - 50 * s, m + 125 * s), fill=(20, 20, 20), outline=STEEL, width=max(1, int(6 * s)))
    for cx in (m + 30 * s, w - m - 30 * s):
        screw(d, cx, m + 20 * s, 8 * s)
    return img


def jewel_image(name, w, h):
    model = name.split("_jewel_")[0]
    on = "_on_" in name
    colour = {"rivavovora": RED, "capture": (80, 160, 255), "vaduda": RED, "dozo": AMBER}.get(model, RED)
    f = 4
    img = ss_canvas(w, h, f)
    jewel(ImageDraw.Draw(img), w * f / 2, h * f / 2, w * f * 0.46, colour, on)
    return finish(img, w, h)


def bright_switch(name, w, h):
    f = 4
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    rounded(d, (W * 0.1, H * 0.05, W * 0.9, H * 0.95), int(W * 0.15), (28, 28, 30, 255), (90, 90, 90, 255), 2)
    d.rectangle((W * 0.3, H * 0.45, W * 0.7, H * 0.88), fill=shade(STEEL, 0.7) + (255,))
    d.rounded_rectangle((W * 0.33, H * 0.12, W * 0.67, H * 0.5), radius=int(W * 0.1), fill=(235, 235, 240, 255), outline=(80, 80, 80, 255))
    text_center(d, (W / 2, H * 0.93), "BRIGHT", W * 0.16)
    return finish(img, w, h)


def pedal_face(name, w, h):
    pedal = re.sub(r"^ped_|\.jpg$", "", name)
    acc = ACCENT.get(pedal, (100, 100, 100))
    img = Image.new("RGB", (w, h), (16, 16, 18))
    d = ImageDraw.Draw(img)
    s = min(w, h) / 660
    m = int(18 * s)
    body = brushed(w - 2 * m, h - 2 * m, acc, seed_of(name)).convert("RGB")
    mask = Image.new("L", body.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, body.size[0] - 1, body.size[1] - 1), radius=int(40 * s), fill=255)
    img.paste(body, (m, m), mask)
    label = pedal.replace("_v162", " v1.62").upper()
    wide = w > h
    knobs = 4 if wide else (3 if pedal not in ("eclipse", "stardust") else 2)
    top = h * 0.2
    for i in range(knobs):
        cx = w * (i + 1) / (knobs + 1)
        r = 52 * s
        scale_ticks(d, cx, top, r, colour=CREAM if sum(acc) < 400 else INK)
        knob(d, cx, top, r, -135 + 270 * (0.3 + 0.15 * i), body=(20, 20, 20), cap=(40, 40, 42), pointer=CREAM)
    if wide:
        for i in range(2):
            fx = w * (0.3 + 0.4 * i)
            d.ellipse((fx - 55 * s, h * 0.72 - 55 * s, fx + 55 * s, h * 0.72 + 55 * s), fill=shade(STEEL, 0.6), outline=(30, 30, 30), width=int(6 * s))
            d.ellipse((fx - 38 * s, h * 0.72 - 38 * s, fx + 38 * s, h * 0.72 + 38 * s), fill=STEEL)
            d.ellipse((fx - 14 * s, h * 0.48 - 14 * s, fx + 14 * s, h * 0.48 + 14 * s), fill=(60, 10, 10), outline=(0, 0, 0))
        text_center(d, (w / 2, h * 0.48), label, 70 * s, fill=CREAM if sum(acc) < 400 else INK)
    else:
        d.ellipse((w / 2 - 14 * s, h * 0.36 - 14 * s, w / 2 + 14 * s, h * 0.36 + 14 * s), fill=(60, 10, 10), outline=(0, 0, 0))
        rounded(d, (w * 0.12, h * 0.44, w * 0.88, h * 0.6), int(20 * s), shade(acc, 0.55), CREAM, int(4 * s))
        text_center(d, (w / 2, h * 0.52), label, 62 * s if len(label) < 9 else 48 * s)
        fx, fy = w / 2, h * 0.8
        d.ellipse((fx - 80 * s, fy - 80 * s, fx + 80 * s, fy + 80 * s), fill=shade(STEEL, 0.55), outline=(30, 30, 30), width=int(6 * s))
        d.ellipse((fx - 58 * s, fy - 58 * s, fx + 58 * s, fy + 58 * s), fill=STEEL, outline=shade(STEEL, 0.6), width=int(3 * s))
        d.ellipse((fx - 30 * s, fy - 38 * s, fx + 10 * s, fy - 18 * s), fill=shade(STEEL, 1.25))
    for cx, cy in ((m + 30 * s, m + 30 * s), (w - m - 30 * s, m + 30 * s), (m + 30 * s, h - m - 30 * s), (w - m - 30 * s, h - m - 30 * s)):
        screw(d, cx, cy, 10 * s)
    return img


def led_image(name, w, h):
    on = name.endswith("_on.png") or "_on_" in name
    colour = GREEN
    if "amber" in name:
        colour = AMBER
    elif "red" in name or name.startswith("ped_"):
        colour = RED
    if name.startswith("ped_durevudavev"):
        # The fuzz's face-sized lamp layer: clear except its lamp and the lamp's glow, so it
        # lies over the pedal face unscaled.
        img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        lamp(ImageDraw.Draw(img), w * 0.5, h * 0.43, w * 0.022, RED, on)
        return img.filter(ImageFilter.GaussianBlur(1.2)) if on else img
    f = 4
    img = ss_canvas(w, h, f)
    lamp(ImageDraw.Draw(img), w * f / 2, h * f / 2, w * f * (0.22 if on else 0.3), colour, on)
    return finish(img, w, h)


def knob_image(name, w, h, angle=-135 + 270 * 0.5):
    f = 2 if w > 200 else 4
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    r = min(W, H) * 0.4
    layer = name
    body, cap = (28, 28, 30), (52, 52, 56)
    if "cyc" in name:
        body, cap = (20, 20, 24), (200, 40, 40)
    if "durevudavev" in name:
        body, cap = (18, 18, 18), (150, 110, 50)
    if "voduru_a" in name:
        cap = (70, 150, 220)
    elif "voduru_b" in name:
        cap = (220, 150, 60)
    elif "voduru_c" in name:
        cap = (170, 80, 200)
    m = re.search(r"_(m|p)(\d+)\.png$", name)
    tilt = 0 if m is None else (-1 if m.group(1) == "m" else 1) * int(m.group(2))
    cx, cy = W / 2, H / 2
    if layer.endswith("shadow.png"):
        sh = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        ImageDraw.Draw(sh).ellipse((cx - r * 1.05, cy - r * 0.95, cx + r * 1.15, cy + r * 1.2), fill=(0, 0, 0, 170))
        return finish(sh.filter(ImageFilter.GaussianBlur(r * 0.12)), w, h)
    if "_ptr" in layer or "pointer" in layer:
        colour = CREAM if "gloss" not in layer else (255, 255, 255, 140)
        if "knurl" in layer:
            for i in range(3):
                draw_pointer(d, cx, cy, r * (0.98 - 0.02 * i), angle + tilt + (i - 1) * 1.5, shade(STEEL, 1.2), 0.03)
        else:
            draw_pointer(d, cx, cy, r, angle + tilt, colour, 0.08)
        return finish(img, w, h)
    if "gloss" in layer:
        # A highlight that rotates with the light: the tilt variants move it by ±8° and ±16°.
        a = math.radians(-130 + tilt)
        hx, hy = cx + r * 0.35 * math.cos(a), cy + r * 0.35 * math.sin(a)
        gl = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        ImageDraw.Draw(gl).ellipse((hx - r * 0.45, hy - r * 0.3, hx + r * 0.45, hy + r * 0.3), fill=(255, 255, 255, 120))
        return finish(gl.filter(ImageFilter.GaussianBlur(r * 0.1)), w, h)
    knob(d, cx, cy, r, angle + tilt, body=body, cap=cap, pointer=CREAM if "base" not in layer else cap,
         knurl=48 if "knurl" in layer else 0)
    if "base" in layer and "durevudavev" not in layer:
        # A base layer has no pointer of its own: the pointer layer lies over it.
        rc = r * 0.72
        d.ellipse((cx - rc, cy - rc, cx + rc, cy + rc), fill=cap, outline=shade(cap, 0.6), width=max(1, int(r / 40)))
        hl = rc * 0.55
        d.ellipse((cx - hl - rc * 0.25, cy - hl - rc * 0.3, cx + hl - rc * 0.25, cy + hl - rc * 0.3), fill=shade(cap, 1.12))
    return finish(img, w, h)


def film_strip(name, w, h):
    frame = w
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    white = "white" in name
    for i in range(64):
        f = 4
        fr = ss_canvas(frame, frame, f)
        d = ImageDraw.Draw(fr)
        r = frame * f * 0.38
        c = frame * f / 2
        if white:
            knob(d, c, c, r, -135 + 270 * i / 63, body=(225, 225, 220), cap=(245, 245, 240), pointer=INK)
        else:
            knob(d, c, c, r, -135 + 270 * i / 63, body=(26, 26, 26), cap=(190, 160, 70), pointer=INK, knurl=36)
        img.paste(finish(fr, frame, frame), (0, i * frame))
    return img


def toggle_image(name, w, h):
    pos = "up" if "up" in name else ("down" if "down" in name else "mid")
    f = 2
    img = ss_canvas(w, h, f)
    toggle(ImageDraw.Draw(img), w * f, h * f, pos, tight="tight" in name, ortho="ortho" in name)
    return finish(img, w, h)


def small_switch(name, w, h):
    f = 4
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    rounded(d, (W * 0.08, H * 0.08, W * 0.92, H * 0.92), int(min(W, H) * 0.15), (36, 36, 40, 255), (100, 100, 100, 255), 3)
    d.rounded_rectangle((W * 0.3, H * 0.2, W * 0.7, H * 0.55), radius=int(W * 0.06), fill=(230, 230, 232, 255))
    text_center(d, (W / 2, H * 0.75), "EQ", H * 0.18)
    return finish(img, w, h)


def button(name, w, h):
    f = 2
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    down = "down" in name
    d.rounded_rectangle((W * 0.06, H * 0.1, W * 0.94, H * 0.94), radius=int(H * 0.2), fill=(10, 10, 10, 200))
    off = H * (0.06 if down else 0.0)
    top = (70, 72, 78) if not down else (55, 57, 62)
    d.rounded_rectangle((W * 0.08, H * 0.06 + off, W * 0.92, H * 0.84 + off), radius=int(H * 0.18), fill=top + (255,),
                        outline=(20, 20, 20, 255), width=3)
    d.rounded_rectangle((W * 0.14, H * 0.1 + off, W * 0.86, H * 0.35 + off), radius=int(H * 0.12),
                        fill=(255, 255, 255, 40 if not down else 15))
    lamp(d, W / 2, H * 0.46 + off, H * 0.07, AMBER, down)
    return finish(img, w, h)


def fader_cap(name, w, h):
    f = 4
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    m = re.search(r"eqcap(\d)", name)
    colour = (200, 200, 205)
    if m:
        colour = tuple(int(v) for v in np.array([60, 160, 220]) * (1 - int(m.group(1)) / 10) + np.array([230, 120, 60]) * int(m.group(1)) / 10)
    if "off" in name:
        colour = shade(colour, 0.45)
    d.rounded_rectangle((W * 0.08, H * 0.08, W * 0.92, H * 0.92), radius=int(min(W, H) * 0.12), fill=shade(colour, 0.6) + (255,))
    d.rounded_rectangle((W * 0.14, H * 0.12, W * 0.86, H * 0.86), radius=int(min(W, H) * 0.1), fill=colour + (255,))
    for k in range(5):
        y = H * (0.3 + 0.1 * k)
        d.line((W * 0.2, y, W * 0.8, y), fill=shade(colour, 0.55) + (255,), width=max(1, int(H / 60)))
    d.line((W * 0.12, H / 2, W * 0.88, H / 2), fill=(255, 255, 255, 255) if "off" not in name else (120, 120, 120, 255), width=max(2, int(H / 28)))
    return finish(img, w, h)


def fader_slot(name, w, h):
    img = brushed(w, h, (56, 58, 62), seed_of(name))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((w * 0.05, h * 0.42, w * 0.95, h * 0.58), radius=int(h * 0.08), fill=(8, 8, 8), outline=(90, 90, 90))
    for i in range(11):
        x = w * (0.08 + 0.084 * i)
        d.line((x, h * 0.15, x, h * 0.3), fill=CREAM, width=1)
    return img


def cabinet(name, w, h):
    kind = re.sub(r"^cab_|(_2x)?\.jpg$", "", name)
    s = w / 800
    img = tolex(w, h, (30, 29, 28) if "vodove" not in kind else (24, 30, 28), seed_of(name))
    d = ImageDraw.Draw(img)
    m = int(34 * s)
    g = grille(w - 2 * m, h - 2 * m, (95, 88, 75) if kind not in ("b410", "vodove810", "8x10") else (60, 60, 62), seed_of(name) + 3)
    img.paste(g, (m, m))
    d.rectangle((m, m, w - m, h - m), outline=CREAM, width=max(2, int(6 * s)))
    layout = {"1x12": (1, 1, 0.36), "2x12": (2, 1, 0.22), "4x12": (2, 2, 0.2), "8x10": (2, 4, 0.1),
              "b410": (2, 2, 0.19), "vodove810": (2, 4, 0.1)}[kind]
    cols, rows, rr = layout
    for i in range(cols):
        for j in range(rows):
            cx = m + (w - 2 * m) * (i + 0.5) / cols
            cy = m + (h - 2 * m) * (j + 0.5) / rows
            r = rr * w
            # Cones show faintly through the cloth.
            d.ellipse((cx - r, cy - r, cx + r, cy + r), outline=(40, 38, 34), width=max(2, int(5 * s)))
            d.ellipse((cx - r * 0.35, cy - r * 0.35, cx + r * 0.35, cy + r * 0.35), outline=(45, 43, 38), width=max(1, int(3 * s)))
    rounded(d, (w / 2 - 110 * s, h - m - 70 * s, w / 2 + 110 * s, h - m - 20 * s), int(10 * s), (18, 18, 18), CREAM, max(1, int(3 * s)))
    text_center(d, (w / 2, h - m - 45 * s), "VORN " + kind.upper().replace("VODOVE", "VODOVE "), 26 * s)
    for cx, cy in ((m / 2, m / 2), (w - m / 2, m / 2), (m / 2, h - m / 2), (w - m / 2, h - m / 2)):
        d.rectangle((cx - m / 2, cy - m / 2, cx + m / 2, cy + m / 2), fill=(60, 60, 62))
    return img


def microphone(name, w, h):
    """Side view of microphone M (0..8), standing, capsule at the top; variant 1 is the lit twin."""
    m = re.match(r"micspr_(\d)_(\d)", name)
    idx, lit = int(m.group(1)), int(m.group(2)) == 1
    f = 2
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    body = [(40, 40, 44), (70, 72, 78), (160, 150, 120), (30, 30, 34), (120, 124, 130),
            (50, 60, 80), (180, 175, 165), (36, 36, 36), (90, 70, 50)][idx]
    if lit:
        body = shade(body, 1.35)
    cx = W / 2
    head_h = H * (0.22 + 0.02 * (idx % 3))
    hw = W * 0.46
    # Body: a tapered cylinder down to the clip and the cable end.
    d.polygon([(cx - hw * 0.55, head_h), (cx + hw * 0.55, head_h), (cx + hw * 0.35, H * 0.86), (cx - hw * 0.35, H * 0.86)],
              fill=body + (255,), outline=(10, 10, 10, 255))
    d.rectangle((cx - hw * 0.06, head_h, cx + hw * 0.06, H * 0.86), fill=(255, 255, 255, 40))
    d.rectangle((cx - hw * 0.3, H * 0.86, cx + hw * 0.3, H * 0.97), fill=(25, 25, 25, 255))
    # Capsule grille: round (dynamic), square (ribbon) or tall (condenser) by model.
    g = (190, 190, 196, 255) if not lit else (225, 225, 230, 255)
    if idx % 3 == 0:
        d.ellipse((cx - hw, 0, cx + hw, head_h * 1.15), fill=g, outline=(60, 60, 60, 255), width=3)
    elif idx % 3 == 1:
        d.rounded_rectangle((cx - hw, 0, cx + hw, head_h * 1.1), radius=int(hw * 0.25), fill=g, outline=(60, 60, 60, 255), width=3)
    else:
        d.rounded_rectangle((cx - hw * 0.8, 0, cx + hw * 0.8, head_h * 1.2), radius=int(hw * 0.8), fill=g, outline=(60, 60, 60, 255), width=3)
    for k in range(1, 14):
        y = head_h * 1.1 * k / 14
        d.line((cx - hw * 0.85, y, cx + hw * 0.85, y), fill=(120, 120, 125, 255), width=2)
    d.rectangle((cx - hw * 0.6, head_h * 1.12, cx + hw * 0.6, head_h * 1.22), fill=shade(body, 0.6) + (255,))
    return finish(img, w, h)


def mic_icon(name, w, h):
    f = 4
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    idx = int(re.search(r"(\d)", name).group(1)) if "micthumb" in name else (0 if "dyn" in name else 2)
    d.ellipse((W * 0.04, H * 0.04, W * 0.96, H * 0.96), fill=(30, 30, 34, 255), outline=(120, 120, 120, 255), width=4)
    r = W * 0.26
    g = (200, 200, 206, 255)
    if idx % 3 == 0:
        d.ellipse((W / 2 - r, H / 2 - r, W / 2 + r, H / 2 + r), fill=g)
    elif idx % 3 == 1:
        d.rounded_rectangle((W / 2 - r, H / 2 - r * 1.2, W / 2 + r, H / 2 + r * 1.2), radius=int(r * 0.3), fill=g)
    else:
        d.rounded_rectangle((W / 2 - r * 0.75, H / 2 - r * 1.3, W / 2 + r * 0.75, H / 2 + r * 1.3), radius=int(r * 0.7), fill=g)
    for k in range(-3, 4):
        d.line((W / 2 - r * 0.8, H / 2 + k * r * 0.25, W / 2 + r * 0.8, H / 2 + k * r * 0.25), fill=(110, 110, 116, 255), width=3)
    text_center(d, (W / 2, H * 0.86), str(idx + 1) if "micthumb" in name else ("DYN" if "dyn" in name else "COND"), H * 0.1)
    return finish(img, w, h)


def panel_plate(name, w, h):
    """Opaque brushed plates: plate, well, strip, the tuner plate."""
    img = brushed(w, h, (70, 72, 76) if "well" not in name else (26, 26, 28), seed_of(name))
    d = ImageDraw.Draw(img)
    s = h / 300
    if "well" in name:
        d.rectangle((2, 2, w - 3, h - 3), outline=(8, 8, 8), width=4)
        d.line((4, h - 4, w - 4, h - 4), fill=(90, 90, 94), width=2)
    elif "strip" in name:
        d.line((0, h - 3, w, h - 3), fill=AMBER, width=3)
        text_center(d, (h * 1.2, h / 2), "VORN", h * 0.4)
    elif "tuner" in name:
        cx, cy, r = w / 2, h * 1.05, h * 0.9
        for i in range(-50, 51, 5):
            a = math.radians(i * 0.9 - 90)
            long = i % 25 == 0
            d.line((cx + r * math.cos(a), cy + r * math.sin(a), cx + (r - (40 if long else 22) * s) * math.cos(a),
                    cy + (r - (40 if long else 22) * s) * math.sin(a)), fill=GREEN if i == 0 else CREAM, width=max(1, int(3 * s)))
        text_center(d, (cx, h * 0.55), "TUNER", 40 * s)
        text_center(d, (cx - r * 0.75, h * 0.35), "-50", 22 * s)
        text_center(d, (cx + r * 0.75, h * 0.35), "+50", 22 * s)
    else:
        for cx, cy in ((14 * s, 14 * s), (w - 14 * s, 14 * s), (14 * s, h - 14 * s), (w - 14 * s, h - 14 * s)):
            screw(d, cx, cy, 7 * s)
        d.rectangle((6, 6, w - 7, h - 7), outline=(40, 40, 44), width=2)
    return img


def board(name, w, h):
    img = tolex(w, h, (46, 48, 52), seed_of(name))
    n = noise(w // 8, h // 8, seed_of(name) + 9, 1.0, 2.0)
    veins = Image.fromarray(np.uint8(np.clip(128 + 60 * n, 0, 255))).resize((w, h), Image.BICUBIC)
    img = Image.blend(img, Image.merge("RGB", (veins, veins, veins)), 0.15)
    d = ImageDraw.Draw(img)
    for k in range(5):
        y = h * (0.12 + 0.19 * k)
        d.rectangle((w * 0.03, y, w * 0.97, y + h * 0.035), fill=(24, 24, 26))
        d.line((w * 0.03, y, w * 0.97, y), fill=(90, 92, 96), width=3)
    return img


def eq_panel(name, w, h):
    img = brushed(w, h, (38, 40, 44), seed_of(name))
    d = ImageDraw.Draw(img)
    bands = 10 if "ten" in name else 9
    labels = ["31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"][:bands] if bands == 10 else \
        ["33", "63", "125", "250", "500", "1k", "2k", "4k", "8k"]
    for i, lab in enumerate(labels):
        x = w * (0.1 + 0.8 * i / (bands - 1))
        d.rounded_rectangle((x - 6, h * 0.18, x + 6, h * 0.78), radius=6, fill=(8, 8, 8), outline=(90, 90, 90))
        for k in range(13):
            y = h * (0.18 + 0.6 * k / 12)
            d.line((x - 22, y, x - 12, y), fill=CREAM if k != 6 else AMBER, width=2)
        text_center(d, (x, h * 0.86), lab, h * 0.04)
    text_center(d, (w / 2, h * 0.08), "GRAPHIC EQ" if bands == 9 else "TEN BAND EQ", h * 0.05)
    if "clean" in name:
        d.rectangle((0, 0, w - 1, h - 1), outline=CREAM, width=4)
    return img


def rack(name, w, h):
    img = Image.new("RGB", (w, h), (14, 14, 16))
    d = ImageDraw.Draw(img)
    units = max(1, round(h / 250))
    uh = h / units
    titles = ["BINARY", "TIME LAB", "DUZOZ UDU", "ROREVIRI"]
    for u in range(units):
        y0 = u * uh
        face = brushed(w - 80, int(uh) - 12, (58, 60, 64) if u % 2 == 0 else (46, 48, 52), seed_of(name) + u)
        img.paste(face, (40, int(y0) + 6))
        for x in (20, w - 20):
            d.rectangle((x - 16, y0 + 6, x + 16, y0 + uh - 6), fill=(80, 80, 84))
            for yy in (y0 + 30, y0 + uh - 30):
                d.ellipse((x - 7, yy - 7, x + 7, yy + 7), fill=(20, 20, 20))
        title = titles[u % 4] if units > 1 else "BINARY"
        text_center(d, (180, y0 + uh / 2), title, min(40, uh * 0.25))
        if "noknobs" not in name:
            for k in range(5):
                cx = w * (0.35 + 0.12 * k)
                r = min(uh * 0.25, 40)
                knob(d, cx, y0 + uh / 2, r, -135 + 270 * (0.2 + 0.15 * k))
        else:
            for k in range(5):
                cx = w * (0.35 + 0.12 * k)
                r = min(uh * 0.25, 40)
                scale_ticks(d, cx, y0 + uh / 2, r)
    return img


def durevudavev_led(name, w, h):
    return led_image(name, w, h)


FAMILIES = [
    (r"^amp_", amp_face),
    (r"_jewel_", jewel_image),
    (r"^sw_bright_", bright_switch),
    (r"^ped_.*led", led_image),
    (r"^ped_.*\.jpg$", pedal_face),
    (r"^led_", led_image),
    (r"strip64", film_strip),
    (r"^(kn_|knob_|vuduri1510_)", knob_image),
    (r"^toggle_", toggle_image),
    (r"^(sw_eq|eq_toggle_alt)", small_switch),
    (r"^btn_", button),
    (r"^(eqcap|eqf_cap|fader_cap|bx_fader_cap)", fader_cap),
    (r"^fader_slot", fader_slot),
    (r"^cab_", cabinet),
    (r"^micspr_", microphone),
    (r"^(micthumb_|mic_)", mic_icon),
    (r"^(plate|well|strip|tuner_plate)", panel_plate),
    (r"^board_", board),
    (r"^(eqf_art|ten_plate|eq_clean)", eq_panel),
    (r"^(post_rack|rack_)", rack),
]


def draw(name, w, h):
    for pattern, fn in FAMILIES:
        if re.search(pattern, name):
            return fn(name, w, h)
    raise SystemExit(f"gen_art: no drawing for {name}")


def save(img, path, kind, w, h):
    if img.size != (w, h):
        raise SystemExit(f"gen_art: {os.path.basename(path)} came out {img.size}, wanted {(w, h)}")
    if kind == "jpg":
        img.convert("RGB").save(path, "JPEG", quality=86, optimize=True, progressive=False, subsampling=2)
    elif kind == "rgb":
        img.convert("RGB").save(path, "PNG", optimize=True)
    else:
        img.convert("RGBA").save(path, "PNG", optimize=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "assets"))
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with open(MANIFEST, newline="") as fh:
        for row in csv.DictReader(fh):
            if row["kind"] not in ("png", "rgb", "jpg") or args.only not in row["file"]:
                continue
            w, h = int(row["width"]), int(row["height"])
            save(draw(row["file"], w, h), os.path.join(args.out, row["file"]), row["kind"], w, h)


if __name__ == "__main__":
    main()
