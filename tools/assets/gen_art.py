#!/usr/bin/python3
"""Draws every embedded image of tools/data/assets.csv into assets/, procedurally.

    gen_art.py [--out assets] [--only SUBSTRING] [--sheet PNG]

Needs Debian's python3-pil and python3-numpy. One visual style throughout: charcoal tolex and
brushed-steel surfaces, cream lettering, amber and green lamps, soft top-left light. Each family
has one drawing function below (amp face, jewel, pedal, knob, cabinet, microphone, ...); names,
sizes and kinds come from the manifest. Where the pages place controls over an image or hit-test
on it (pedals, amp faces, jewels, cabinets, microphone sprites) the places come from
tools/data/art_geometry.json, the same data ui/ArtGeometry.h is generated from; a full run also
writes a contact sheet of those images with their geometry drawn over them (--sheet).
Deterministic: seeded textures only.
"""
import argparse
import csv
import functools
import json
import math
import os
import re

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

import geometry_sheet

HERE = os.path.dirname(os.path.abspath(__file__))
MANIFEST = os.path.join(HERE, "..", "data", "assets.csv")
GEOMETRY = os.path.join(HERE, "..", "data", "art_geometry.json")
with open(GEOMETRY) as _fh:
    GEOM = json.load(_fh)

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


# The names a drawing prints while it runs (text, centre, size, colour), for check_printed.
PRINTED = []


def text_center(draw, xy, s, px, fill=CREAM):
    PRINTED.append((s, float(xy[0]), float(xy[1]), float(px), tuple(fill)))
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


def led_image(name, w, h):
    on = name.endswith("_on.png") or "_on_" in name
    colour = GREEN
    if "amber" in name:
        colour = AMBER
    elif "red" in name:
        colour = RED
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
    if "base" in layer:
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
    # No lamp on the body: the picture is nine-sliced, so anything in its middle is stretched under
    # the caption. Buttons that show a lamp draw their own LED at the left, clear of the text.
    d.rounded_rectangle((W * 0.14, H * 0.1 + off, W * 0.86, H * 0.35 + off), radius=int(H * 0.12),
                        fill=(255, 255, 255, 40 if not down else 15))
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


def mic_icon(name, w, h):
    """Microphone thumbnails (micthumb_<kind>, numbered as the menu counts) and the two generic
    pictures: the kind's capsule as its sprite draws it, with a stub of the body behind it."""
    f = 4
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    W, H = w * f, h * f
    m = re.search(r"micthumb_(\d)", name)
    kind = int(m.group(1)) if m else (0 if "dyn" in name else 3)
    d.ellipse((W * 0.04, H * 0.04, W * 0.96, H * 0.96), fill=(30, 30, 34, 255), outline=(120, 120, 120, 255), width=4)
    hr = W * 0.27 * MIC_HEAD_R[MIC_FAMILY[kind]] / max(MIC_HEAD_R.values())
    cx, cy = W / 2, H * 0.45
    # The body leaves the capsule towards the top left, as the first microphone's sprite hangs,
    # tapering as the sprite's does, cut at the disc's rim.
    ux, uy = -math.cos(math.radians(50)), -math.sin(math.radians(50))
    px, py = -uy, ux
    tail = (cx + ux * W * 0.6, cy + uy * W * 0.6)
    wa, wb = hr * 0.8, hr * 0.6
    layer = ss_canvas(w, h, f)
    ImageDraw.Draw(layer).polygon([(cx + px * wa, cy + py * wa), (cx - px * wa, cy - py * wa),
                                   (tail[0] - px * wb, tail[1] - py * wb), (tail[0] + px * wb, tail[1] + py * wb)],
                                  fill=MIC_BODY[kind] + (255,), outline=(10, 10, 10, 255))
    ImageDraw.Draw(layer).line((cx + px * wa * 0.3, cy + py * wa * 0.3, tail[0] + px * wb * 0.3, tail[1] + py * wb * 0.3),
                               fill=(255, 255, 255, 60), width=3 * f)
    rim = Image.new("L", img.size, 0)
    ImageDraw.Draw(rim).ellipse((W * 0.04 + 4, H * 0.04 + 4, W * 0.96 - 4, H * 0.96 - 4), fill=255)
    img.paste(layer, (0, 0), Image.fromarray(np.minimum(np.asarray(rim), np.asarray(layer.getchannel("A")))))
    d = ImageDraw.Draw(img)
    capsule(d, cx, cy, hr, kind, hr / MIC_HEAD_R[MIC_FAMILY[kind]])
    text_center(d, (W / 2, H * 0.86), str(kind + 1) if m else ("DYN" if "dyn" in name else "COND"), H * 0.1)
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
        # No wordmark: the window writes its own title over the band, and the band is also cut
        # down for the 16-unit status strip, where a painted title would sit behind the rig line.
        d.line((0, h - 3, w, h - 3), fill=AMBER, width=3)
    elif "tuner" in name:
        # The panel paints the note and the strobe or meter itself, so the plate only carries
        # the recessed windows under those two rectangles, the mode captions under the rack
        # buttons and a small wordmark in the free band above the windows.
        for x0, y0, ww, hh in ((62, 44, 122, 156), (212, 44, 368, 156)):
            d.rectangle(((x0 - 4) * s, (y0 - 4) * s, (x0 + ww + 4) * s, (y0 + hh + 4) * s), fill=(34, 35, 38))
            d.rectangle((x0 * s, y0 * s, (x0 + ww) * s - 1, (y0 + hh) * s - 1), fill=(12, 13, 16))
            d.line(((x0 - 4) * s, (y0 + hh + 4) * s, (x0 + ww + 4) * s, (y0 + hh + 4) * s), fill=(104, 106, 112),
                   width=max(1, int(2 * s)))
        text_center(d, (396 * s, 24 * s), "TUNER", 13 * s, fill=(150, 150, 156))
        text_center(d, (624 * s, 144 * s), "CHROMATIC", 8 * s, fill=(150, 150, 156))
        text_center(d, (680 * s, 144 * s), "STROBE", 8 * s, fill=(150, 150, 156))
        for cx, cy in ((14 * s, 14 * s), (w - 14 * s, 14 * s), (14 * s, h - 14 * s), (w - 14 * s, h - 14 * s)):
            screw(d, cx, cy, 6 * s)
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


# The 9-band graphic EQ face as the EQ page draws over it: the fader caps at EQ_X (page units, the
# cap's centre line), 0 dB at y 334.6 and 7.75 units per dB (+-12 dB), the response sketch in
# x 350..910, y 168..212, the low-cut and high-cut knobs at (163.5, 325) and (1032, 325), radius 49,
# and the on switch's housing at (980, 450, 74, 48).
EQ_X = [366.5, 431.0, 495.5, 559.5, 623.5, 687.0, 751.5, 815.0, 879.5]
EQ_LABELS = ["65", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"]
EQ_ZERO_Y, EQ_UNITS_PER_DB = 334.6, 7.75
EQ_LABEL_Y = 482
# The TEN view's faders (the page draws them): centre x = 150.4 + 108.8 b, at kGraphicHz.
TEN_X = [150.4 + 108.8 * b for b in range(10)]
TEN_LABELS = ["80", "120", "250", "400", "800", "1.6k", "2.5k", "3.6k", "6k", "10k"]


EQ_HZ = [65, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]


def eq_x_of(f):
    """Where the sketch shows frequency f: log-linear between the faders of neighbouring bands."""
    k = 0
    while k < 7 and f > EQ_HZ[k + 1]:
        k += 1
    return EQ_X[k] + (EQ_X[k + 1] - EQ_X[k]) * math.log2(f / EQ_HZ[k]) / math.log2(EQ_HZ[k + 1] / EQ_HZ[k])


def vertical_slot(a, cx, y0, y1, half=3.5, depth=0.82):
    """A dark slot whose darkness is centred exactly on cx (pixel i spans [i, i + 1))."""
    for i in range(int(math.floor(cx - half)), int(math.ceil(cx + half)) + 1):
        cover = max(0.0, min(i + 1, cx + half) - max(i, cx - half))
        if cover > 0:
            a[int(y0):int(y1), i, :] *= 1.0 - depth * cover


def eq_face(name, w, h):
    PRINTED.clear()
    img = brushed(w, h, (38, 40, 44), seed_of(name))
    a = np.asarray(img, dtype=np.float32).copy()
    top, bottom = EQ_ZERO_Y - 12 * EQ_UNITS_PER_DB - 8, EQ_ZERO_Y + 12 * EQ_UNITS_PER_DB + 8
    for x in EQ_X:
        vertical_slot(a, x, top, bottom)
    img = Image.fromarray(np.uint8(np.clip(a, 0, 255)), "RGB")
    d = ImageDraw.Draw(img)
    text_center(d, (w / 2, 58), "GRAPHIC EQ", 36)

    # The sketch's display window, with its 0 dB line and the decades.
    rounded(d, (340, 156, 920, 224), 6, (22, 22, 24), outline=(90, 90, 94), width=2)
    d.rectangle((344, 160, 916, 220), fill=(8, 8, 9))
    d.line((346, 190, 914, 190), fill=(52, 50, 44), width=1)
    for f in (100, 1000, 10000):
        x = eq_x_of(f)
        d.line((x, 162, x, 218), fill=(34, 34, 36), width=1)

    # dB scales: a tick beside every slot at +12, +6, 0, -6, -12, numbered at both ends.
    for g in (12, 6, 0, -6, -12):
        y = EQ_ZERO_Y - g * EQ_UNITS_PER_DB
        colour = AMBER if g == 0 else (150, 146, 134)
        for x in EQ_X:
            d.line((x - 13, y, x - 7, y), fill=colour, width=1)
            d.line((x + 7, y, x + 13, y), fill=colour, width=1)
        label = "0" if g == 0 else "%+d" % g
        text_center(d, (EQ_X[0] - 34, y), label, 11, fill=(170, 166, 152))
        text_center(d, (EQ_X[-1] + 34, y), label, 11, fill=(170, 166, 152))
    text_center(d, (EQ_X[0] - 34, EQ_ZERO_Y - 12 * EQ_UNITS_PER_DB - 18), "dB", 10, fill=(150, 146, 134))
    text_center(d, (EQ_X[-1] + 34, EQ_ZERO_Y - 12 * EQ_UNITS_PER_DB - 18), "dB", 10, fill=(150, 146, 134))
    for x, label in zip(EQ_X, EQ_LABELS):
        text_center(d, (x, EQ_LABEL_Y), label, 15)
    text_center(d, ((EQ_X[0] + EQ_X[-1]) / 2, EQ_LABEL_Y + 24), "Hz", 10, fill=(150, 146, 134))

    # The knobs' places: a recessed well and a scale, the name below; the switch's name above it.
    for cx, cy, title in ((163.5, 325, "LOW CUT"), (1032, 325, "HIGH CUT")):
        d.ellipse((cx - 62, cy - 62, cx + 62, cy + 62), fill=(28, 29, 32), outline=(70, 71, 76), width=2)
        text_center(d, (cx, cy + 78), title, 14)
    text_center(d, (163.5, 325 + 96), "HPF", 10, fill=(150, 146, 134))
    text_center(d, (1032, 325 + 96), "LPF", 10, fill=(150, 146, 134))
    text_center(d, (1017, 440), "EQ", 11)
    check_printed("eqf_art")
    return img


def ten_plate(name, w, h):
    img = brushed(w, h, (38, 40, 44), seed_of(name))
    d = ImageDraw.Draw(img)
    for x, label in zip(TEN_X, TEN_LABELS):
        text_center(d, (x, h * 0.86), label, h * 0.04)
    text_center(d, (w / 2, h * 0.08), "TEN BAND EQ", h * 0.05)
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



# The post-effects rack and its BINARY strip as the POST FX page places its controls on them:
# every knob scale, pad, read-out window and LCD bezel sits where the page puts the control
# (rack pixels: TIME LAB y 10..340, DUZOZ UDU 350..665, ROREVIRI 675..1000).

def rack_ears(d, y0, y1, w):
    for x in (20, w - 20):
        d.rectangle((x - 16, y0, x + 16, y1), fill=(80, 80, 84))
        for yy in (y0 + 24, y1 - 24):
            d.ellipse((x - 7, yy - 7, x + 7, yy + 7), fill=(20, 20, 20))


def rack_pad(d, cx, cy, w, h, r=6, text="", arrow=0):
    box = (cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2)
    rounded(d, (box[0] - 3, box[1] - 3, box[2] + 3, box[3] + 3), r + 2, (18, 18, 20))
    rounded(d, box, r, (64, 65, 70), outline=(96, 97, 102), width=2)
    rounded(d, (box[0] + 4, box[1] + 4, box[2] - 4, box[3] - h * 0.45), r, (74, 75, 80))
    if text:
        text_center(d, (cx, cy), text, min(18, h * 0.4), fill=(214, 212, 206))
    if arrow:
        a = min(w, h) * 0.2
        pts = [(cx - a * arrow, cy - a), (cx - a * arrow, cy + a), (cx + a * arrow, cy)]
        d.polygon(pts, fill=(214, 212, 206))


def rack_window(d, x0, y0, x1, y1):
    rounded(d, (x0 - 6, y0 - 6, x1 + 6, y1 + 6), 6, (22, 22, 24), outline=(90, 90, 94), width=2)
    d.rectangle((x0, y0, x1, y1), fill=(8, 7, 5))


def check_printed(file):
    """Refuses a drawing whose control names differ from the geometry data's table of printed
    names (text, centre, size, ink): the pages' name check reads that table."""
    table = GEOM["printedNames"][file]
    wanted = sorted((n[0], float(n[1]), float(n[2]), float(n[3]), tuple(n[4] if len(n) > 4 else table["ink"]))
                    for n in table["names"])
    texts = {n[0] for n in wanted}
    got = sorted(p for p in PRINTED if p[0] in texts)
    if got != wanted:
        raise SystemExit(f"gen_art: {file} prints {got}; the geometry's printedNames say {wanted}")


def post_rack_face(name, w, h):
    PRINTED.clear()
    img = Image.new("RGB", (w, h), (14, 14, 16))
    d = ImageDraw.Draw(img)
    units = [(10, 340, (58, 60, 64)), (350, 665, (50, 52, 56)), (675, 1000, (58, 60, 64))]
    for k, (y0, y1, base) in enumerate(units):
        img.paste(brushed(w - 80, y1 - y0, base, seed_of(name) + k), (40, y0))
        rack_ears(d, y0, y1, w)
    label = (216, 214, 208)

    # TIME LAB: six knobs, the width knob, the LCD, bypass, TAP and the preset pads.
    r = 21.648 / 0.615
    for x, text in ((315, "TIME"), (447, "FEEDBACK"), (575, "MIX"), (705, "MOD"), (831.5, "HI-CUT"), (957, "LO-CUT")):
        scale_ticks(d, x, 180 - 0.2 * r, r)
        text_center(d, (x, 180 + 1.55 * r), text, 15, fill=label)
    rw = 13.42176 / 0.615
    scale_ticks(d, 1138, 196 - 0.2 * rw, rw)
    rack_window(d, 500, 60, 936, 130)
    rack_pad(d, 185.6, 115.7, 66, 58)
    text_center(d, (185.6, 160), "BYPASS", 13, fill=label)
    rack_pad(d, 1097, 118.9, 60, 46)
    text_center(d, (1097, 82), "TAP", 13, fill=label)
    rack_pad(d, 862.8, 292.5, 82, 56, arrow=-1)
    rack_pad(d, 964.4, 292.5, 82, 56, arrow=1)
    text_center(d, (913.6, 252), "PRESET", 13, fill=label)
    text_center(d, (185.6, 196), "TIME LAB", 30)

    # DUZOZ UDU: six knobs, the shimmer knob, the LCD, bypass, FREEZE and the preset pads.
    for x, text in ((441.5, "DECAY"), (564, "SIZE"), (690, "PRE-DELAY"), (812, "MIX"), (932.6, "DAMP"), (1054.4, "MOD")):
        scale_ticks(d, x, 509.5 - 0.2 * r, r)
        text_center(d, (x, 509.5 + 1.55 * r), text, 15, fill=label)
    rs = 15.1536 / 0.615
    scale_ticks(d, 700, 424 - 0.2 * rs, rs)
    rack_window(d, 401, 382.5, 630, 468.5)
    rack_pad(d, 184.2, 446.8, 66, 58)
    text_center(d, (184.2, 491), "BYPASS", 13, fill=label)
    rack_pad(d, 296.4, 527.4, 84, 38, text="FREEZE")
    rack_pad(d, 296.4, 571.3, 84, 38, arrow=-1)
    rack_pad(d, 296.4, 615, 84, 38, arrow=1)
    text_center(d, (140, 600), "DUZOZ UDU", 26)

    # ROREVIRI: four voices, the voice map's well, the key, scale and harmony read-outs with their
    # steppers, and MIX.
    rv = 26.6
    for i, x in enumerate((268, 494, 720, 946)):
        for dx, text in ((81, "STEP"), (161, "LEVEL")):
            scale_ticks(d, x + dx, 852 - 0.4 * rv, rv)
            text_center(d, (x + dx, 852 + 1.3 * rv), text, 13, fill=label)
        rack_pad(d, x + 12, 867, 54, 41, r=4)
        text_center(d, (x + 12, 905), "V" + str(i + 1), 13, fill=label)
    rack_window(d, 258, 704, 688, 808)
    for x0, x1 in ((753, 855), (873, 981), (999, 1123)):
        rack_window(d, x0, 697, x1, 747)
    for i, x in enumerate((775, 833, 896.6, 957.4, 1027.8, 1094.2)):
        rack_pad(d, x, 772, 49, 37, r=4, arrow=-1 if i % 2 == 0 else 1)
    scale_ticks(d, 185, 888 - 0.4 * 28, 28)
    rack_pad(d, 184.5, 771.5, 59, 55)
    text_center(d, (184.5, 815), "BYPASS", 13, fill=label)
    text_center(d, (185, 888 + 1.3 * 28), "MIX", 13, fill=label)
    text_center(d, (185, 962), "ROREVIRI", 24)
    check_printed("post_rack_noknobs")
    return img


def binary_strip(name, w, h):
    img = Image.new("RGB", (w, h), (14, 14, 16))
    d = ImageDraw.Draw(img)
    img.paste(brushed(w - 80, h - 8, (58, 60, 64), seed_of(name)), (40, 4))
    rack_ears(d, 4, h - 4, w)
    for x in (560, 720, 880, 1040):
        scale_ticks(d, x, 66, 26)
    return img


# --------------------------------------------------------------------------------------------
# Art drawn from the geometry table (tools/data/art_geometry.json): pedals, DUREVUDAVEV, amp
# faces, jewels, cabinets and microphone sprites. Every control the pages place over an image
# or hit-test on it is drawn where the table puts it.

def ell(draw, cx, cy, r, ry=None, **kw):
    """An ellipse centred on the continuous point (cx, cy): PIL's boxes name pixel centres, so
    the box is shifted by half a pixel to put the shape's centre where the geometry says."""
    ry = r if ry is None else ry
    draw.ellipse((cx - r - 0.5, cy - ry - 0.5, cx + r - 0.5, cy + ry - 0.5), **kw)


def luma_of(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def body_colour(acc, lo=64.0, hi=105.0):
    """The accent brought into a brightness band: bright enough (luma) that no body pixel passes
    for the dark ground the cut-out removes, dark enough (luma and channel mean) for the page's
    light legends and for the knob hider, which takes a streak for a pointer slash only when it
    is 110 brighter than the knob's surroundings."""
    y = luma_of(acc)
    top = max(y, sum(acc) / 3.0)
    f = (lo / y) if y < lo else (hi / top if top > hi else 1.0)
    return shade(acc, f)


def pedal_knob(d, cx, cy, r, angle_deg):
    """A black knob with a knurled skirt and a bright pointer slash that runs on past the skirt
    onto the pedal face (the board's knob hider finds it there and paints it out)."""
    ell(d, cx + r * 0.07, cy + r * 0.12, r * 1.08, fill=(14, 14, 16))
    ell(d, cx, cy, r, fill=(34, 34, 37), outline=(78, 78, 84), width=max(1, int(r / 22)))
    for i in range(40):
        a = 2 * math.pi * i / 40
        d.line((cx + r * 0.8 * math.cos(a), cy + r * 0.8 * math.sin(a), cx + r * 0.97 * math.cos(a),
                cy + r * 0.97 * math.sin(a)), fill=(58, 58, 62), width=max(1, int(r / 30)))
    ell(d, cx, cy, r * 0.7, fill=(22, 22, 24), outline=(50, 50, 54), width=max(1, int(r / 40)))
    ell(d, cx - r * 0.18, cy - r * 0.22, r * 0.3, fill=(40, 40, 44))
    a = math.radians(angle_deg - 90)
    d.line((cx + r * 0.18 * math.cos(a), cy + r * 0.18 * math.sin(a), cx + r * 1.0 * math.cos(a),
            cy + r * 1.0 * math.sin(a)), fill=(246, 246, 240), width=max(2, int(r * 0.14)))
    # Past the skirt the slash is wide enough (8 degrees seen from the knob's centre) that the
    # hider's 5-degree ring samples cannot step over it.
    d.line((cx + r * 0.95 * math.cos(a), cy + r * 0.95 * math.sin(a), cx + r * 1.55 * math.cos(a),
            cy + r * 1.55 * math.sin(a)), fill=(246, 246, 240), width=max(2, int(r * 0.22)))


def stomp(d, cx, cy, r):
    """A chrome footswitch: hex nut ring and domed cap."""
    ell(d, cx + r * 0.06, cy + r * 0.1, r * 1.06, fill=(16, 16, 18))
    pts = [(cx + r * math.cos(math.pi / 3 * i + math.pi / 6), cy + r * math.sin(math.pi / 3 * i + math.pi / 6)) for i in range(6)]
    d.polygon(pts, fill=(118, 118, 124), outline=(60, 60, 64))
    ell(d, cx, cy, r * 0.8, fill=(150, 150, 156), outline=(70, 70, 76), width=max(1, int(r / 20)))
    ell(d, cx, cy, r * 0.64, fill=(196, 196, 202))
    ell(d, cx - r * 0.2, cy - r * 0.24, r * 0.26, fill=(236, 236, 240))


def pedal_led(d, cx, cy, r, lit):
    ell(d, cx, cy, r * 1.45, fill=(150, 150, 156), outline=(40, 40, 44), width=max(1, int(r / 5)))
    if lit:
        for k in range(5, 0, -1):
            ell(d, cx, cy, r * (1 + 0.12 * k), fill=(255, 90 + 10 * k, 60 + 8 * k))
        ell(d, cx, cy, r, fill=(255, 64, 40))
        ell(d, cx - r * 0.3, cy - r * 0.3, r * 0.3, fill=(255, 210, 190))
    else:
        ell(d, cx, cy, r, fill=(74, 14, 12))
        ell(d, cx - r * 0.3, cy - r * 0.3, r * 0.25, fill=(120, 70, 66))


def cepheid_lever(d, cx, cy, f):
    """The baked chrome mode lever: bright grey nut and bat, its shadow to the lower left."""
    ell(d, cx - 5 * f, cy + 4 * f, 17 * f, fill=(40, 26, 46))
    d.polygon([(cx - 11 * f, cy), (cx - 2 * f, cy - 66 * f), (cx - 9 * f, cy - 66 * f)], fill=(40, 26, 46))
    pts = [(cx + 15 * f * math.cos(math.pi / 3 * i), cy + 15 * f * math.sin(math.pi / 3 * i)) for i in range(6)]
    d.polygon(pts, fill=(196, 196, 200))
    d.polygon([(cx - 6 * f, cy), (cx + 6 * f, cy), (cx + 4 * f, cy - 64 * f), (cx - 4 * f, cy - 64 * f)], fill=(214, 214, 218))
    d.polygon([(cx + 1 * f, cy), (cx + 6 * f, cy), (cx + 4 * f, cy - 64 * f), (cx + 1 * f, cy - 64 * f)], fill=(176, 176, 181))
    ell(d, cx, cy - 66 * f, 7 * f, fill=(232, 232, 236))
    ell(d, cx, cy, 6 * f, fill=(150, 150, 154))


def pedal_record(file):
    ped = GEOM["pedals"]
    for p in ped["photographs"]:
        if p["file"] == file:
            rec = ped["kPedal"][p["row"]] if p["geom"] == "kPedal" else ped["kEcGeom"]
            return p, rec
    raise SystemExit(f"gen_art: {file} has no row in the geometry table")


def knob_count(rec):
    return rec.get("knobCount", len(rec["knobX"]))


@functools.lru_cache(maxsize=None)
def pedal_render(file):
    """The photograph of one pedal, LED lit and LED dark, at its pixel size (RGB, ground black)."""
    photo, rec = pedal_record(file)
    ped = GEOM["pedals"]
    ps, f = ped["pixelScale"], 2
    aw, ah = rec["artW"], rec["artH"]
    W, H = int(aw * ps), int(ah * ps)
    s = ps * f
    pedal = file[len("ped_"):]
    acc = body_colour(ACCENT.get(pedal, ACCENT.get(pedal.split("_")[0], (100, 100, 100))))
    img = Image.new("RGB", (W * f, H * f), (0, 0, 0))
    bx, by, bw, bh = [v * s for v in (ped["bodyLandscape"] if aw > ah else ped["bodyPortrait"])]
    surface = brushed(int(round(bw)), int(round(bh)), acc, seed_of(file))
    mask = Image.new("L", surface.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, surface.size[0] - 1, surface.size[1] - 1), radius=int(16 * s), fill=255)
    img.paste(surface, (int(round(bx)), int(round(by))), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((bx + 2 * s, by + 2 * s, bx + bw - 2 * s, by + bh - 2 * s), radius=int(14 * s),
                        outline=shade(acc, 1.3), width=max(1, int(1.2 * s)))
    for cx, cy in ((bx + 12 * s, by + 12 * s), (bx + bw - 12 * s, by + 12 * s), (bx + 12 * s, by + bh - 12 * s),
                   (bx + bw - 12 * s, by + bh - 12 * s)):
        ell(d, cx, cy, 4.5 * s, fill=shade(STEEL, 0.85), outline=shade(STEEL, 0.45), width=max(1, int(s / 2)))
        d.line((cx - 3 * s, cy - 1 * s, cx + 3 * s, cy + 1 * s), fill=shade(STEEL, 0.4), width=max(1, int(s)))
    if pedal == "magnetar":
        dots = ped["kMagDots"]
        for i in range(dots["count"]):
            ell(d, (dots["x0"] + dots["dx"] * i) * s, dots["y"] * s, 4.2 * s, fill=(20, 22, 30), outline=(150, 150, 160),
                width=max(1, int(0.8 * s)))
    for i, x in enumerate(rec["knobX"][:knob_count(rec)]):
        pedal_knob(d, x * s, rec["knobY"] * s, rec["knobR"] * s, -135 + 270 * (0.35 + 0.11 * ((i * 7 + seed_of(file)) % 4)))
    fx, fy, fr = rec["foot"]
    stomp(d, fx * s, fy * s, fr * s)
    if photo.get("lever"):
        lx, ly = ped["cepheidLever"]["pixel"]
        cepheid_lever(d, lx * f, ly * f, f)
    out = []
    for lit in (True, False):
        im = img.copy()
        pedal_led(ImageDraw.Draw(im), rec["led"][0] * s, rec["led"][1] * s, 5.5 * s, lit)
        out.append(im.resize((W, H), Image.LANCZOS))
    return out[0], out[1]


def pedal_face(name, w, h):
    return pedal_render(re.sub(r"\.jpg$", "", name))[0]


def pedal_led_off(name, w, h):
    """The 32 x 32 patch of the dark LED: the photograph's 32-unit square at the table's corner,
    from the LED-dark photograph, at one pixel per art unit."""
    base = re.sub(r"_ledoff\.png$", "", name)
    file = {"ped_cepheid": "ped_cepheid_v162"}.get(base, base)
    _, rec = pedal_record(file)
    ps = GEOM["pedals"]["pixelScale"]
    x0, y0 = rec["ledOff"]
    patch = pedal_render(file)[1].crop((x0 * ps, y0 * ps, (x0 + 32) * ps, (y0 + 32) * ps))
    return patch.resize((w, h), Image.LANCZOS).convert("RGBA")


def erase_cepheid_lever(a):
    """The board's lever eraser on an RGB array (660 x 942): paints the baked lever away with the
    face 78 columns to its left. Used to prove the lever is drawn where it can be erased."""
    lev = GEOM["pedals"]["cepheidLever"]
    (lx, ly), (x0, y0, x1, y1), back = lev["pixel"], lev["eraseBox"], lev["copyFromLeft"]
    a = a.astype(np.int32).copy()
    s = a.sum(axis=2)
    span = a.max(axis=2) - a.min(axis=2)
    grey = (s >= 327) & (span < 58)
    mask = np.zeros(a.shape[:2], bool)
    for y in range(500, y1 + 1):
        for x in range(x0, x1 + 1):
            dd = math.hypot(x - lx, y - ly)
            if dd > 80:
                continue
            if grey[y, x] or (y <= 575 and x <= lx + 5 and dd > 16 and s[y, x] // 3 + 12 < s[y, x - back] // 3):
                mask[y, x] = True
    lum = np.sqrt(0.241 * (a[..., 0] / 255.0) ** 2 + 0.691 * (a[..., 1] / 255.0) ** 2 + 0.068 * (a[..., 2] / 255.0) ** 2)
    for _ in range(2):
        for y in range(y0 + 1, y1):
            for x in range(x0 + 1, x1):
                if not mask[y, x] and (mask[y, x - 1] or mask[y, x + 1] or mask[y - 1, x] or mask[y + 1, x]) \
                        and (grey[y, x] or lum[y, x] < 0.28):
                    mask[y, x] = True
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if mask[y, x]:
                a[y, x] = a[y, x - back]
    return a


def check_cepheid_lever(path):
    a = np.asarray(Image.open(path).convert("RGB"))
    lx, ly = GEOM["pedals"]["cepheidLever"]["pixel"]
    before = a[ly - 70:ly + 20, lx - 16:lx + 17].astype(np.int32)
    erased = erase_cepheid_lever(a)[ly - 70:ly + 20, lx - 16:lx + 17]
    bright = lambda b: int(((b.sum(axis=2) >= 327) & (b.max(axis=2) - b.min(axis=2) < 58)).sum())
    if bright(before) < 600 or bright(erased) > 20:
        raise SystemExit(f"gen_art: {os.path.basename(path)}: lever not erasable ({bright(before)} grey pixels, "
                         f"{bright(erased)} left after erasing)")


def check_knob_slashes(path, rec):
    """The board's knob hider on a written photograph: it fills each knob's disc from the face at
    1.46 radii and then looks for one narrow streak at least 110 brighter than the ring's median
    (the pointer slash carried in from the face). Every baked knob must give it one."""
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.float64).copy()
    H, W, _ = a.shape
    s = W / rec["artW"]
    r, cy = rec["knobR"] * s, rec["knobY"] * s
    R1 = 1.3 * r
    xs = [x * s for x in rec["knobX"][:knob_count(rec)]]
    ys, xx = np.mgrid[0:H, 0:W]
    for cx in xs:
        d = np.hypot(xx - cx, ys - cy)
        inside = d <= R1
        th = np.arctan2(ys - cy, xx - cx)
        sx = np.clip(np.floor(cx + 1.46 * r * np.cos(th) + 0.5), 0, W - 1).astype(int)
        sy = np.clip(np.floor(cy + 1.46 * r * np.sin(th) + 0.5), 0, H - 1).astype(int)
        t = np.clip((R1 - d) / (0.08 * r), 0, 1)[..., None]
        src = a[sy, sx]
        a = np.where(inside[..., None], np.where(t >= 0.99, src, a + (src - a) * t), a)
    bright = np.floor(a.sum(axis=2) / 3)
    for i, cx in enumerate(xs):
        m = []
        for k in range(72):
            th = k * 2 * math.pi / 72
            pts = [(math.floor(cx + u * r * math.cos(th) + 0.5), math.floor(cy + u * r * math.sin(th) + 0.5))
                   for u in np.arange(0.62, 1.0601, 0.04)]
            m.append(max([bright[py, px] for px, py in pts if 0 <= px < W and 0 <= py < H] or [0]))
        med = sorted(m)[36]
        peak = max((max(m[(k + j) % 72] for j in range(n)) for k in range(72)
                    for n in [next((j for j in range(72) if m[(k + j) % 72] < med + 100), 72)]
                    if m[k] >= med + 100 and m[(k + 71) % 72] <= m[k] and n < 9), default=-1)
        if peak < 220 or peak < med + 110:
            raise SystemExit(f"gen_art: {os.path.basename(path)}: knob {i} shows the knob hider no pointer slash "
                             f"(ring median {med}, best narrow peak {peak})")


# DUREVUDAVEV: the whole pedal, lit and dark, and its seven knobs cut from the same drawing.

def sing_knob(d, cx, cy, r, chicken=False):
    """A DUREVUDAVEV knob photographed at rest: pointer straight up."""
    if chicken:
        ell(d, cx, cy, r * 0.62, fill=(24, 24, 26, 255), outline=(90, 90, 94, 255), width=max(1, int(r / 40)))
        d.polygon([(cx - r * 0.3, cy + r * 0.3), (cx + r * 0.3, cy + r * 0.3), (cx + r * 0.12, cy - r * 0.96),
                   (cx - r * 0.12, cy - r * 0.96)], fill=(30, 30, 32, 255), outline=(96, 96, 100, 255))
        d.line((cx, cy - r * 0.2, cx, cy - r * 0.9), fill=(240, 236, 220, 255), width=max(2, int(r * 0.07)))
        return
    ell(d, cx, cy, r, fill=(20, 20, 20, 255), outline=(84, 84, 88, 255), width=max(1, int(r / 40)))
    for i in range(48):
        a = 2 * math.pi * i / 48
        d.line((cx + r * 0.86 * math.cos(a), cy + r * 0.86 * math.sin(a), cx + r * 0.98 * math.cos(a),
                cy + r * 0.98 * math.sin(a)), fill=(52, 52, 56, 255), width=max(1, int(r / 40)))
    ell(d, cx, cy, r * 0.72, fill=(214, 208, 190, 255), outline=(120, 116, 104, 255), width=max(1, int(r / 50)))
    ell(d, cx - r * 0.18, cy - r * 0.22, r * 0.32, fill=(236, 232, 220, 255))
    d.line((cx, cy - r * 0.2, cx, cy - r * 0.7), fill=(28, 26, 24, 255), width=max(2, int(r * 0.08)))
    d.line((cx, cy - r * 0.74, cx, cy - r * 0.97), fill=(245, 242, 230, 255), width=max(2, int(r * 0.08)))


@functools.lru_cache(maxsize=None)
def durevudavev_render():
    """(lit, dark, knob layer) at the whole-pedal size; outside the body the image is clear."""
    dv = GEOM["durevudavev"]
    W, H = dv["image"]
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    bx, by, bw, bh = dv["body"]
    acc = body_colour(ACCENT["durevudavev"])
    surface = brushed(bw, bh, acc, seed_of("durevudavev")).convert("RGBA")
    mask = Image.new("L", (bw, bh), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, bw - 1, bh - 1), radius=60, fill=255)
    img.paste(surface, (bx, by), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((bx + 6, by + 6, bx + bw - 7, by + bh - 7), radius=56, outline=shade(acc, 1.3) + (255,), width=4)
    for cx, cy in ((bx + 40, by + 40), (bx + bw - 40, by + 40), (bx + 40, by + bh - 40), (bx + bw - 40, by + bh - 40)):
        ell(d, cx, cy, 15, fill=shade(STEEL, 0.85) + (255,), outline=shade(STEEL, 0.45) + (255,), width=2)
    circuit = next(k for k in dv["kSingKnob"] if k["name"] == "circuit")
    ccx, ccy = circuit["centre"]
    cr = (circuit["box"][2] - circuit["box"][0]) / 2
    for deg in dv["kSingCircuitDeg"]:
        a = math.radians(deg - 90)
        d.line((ccx + cr * 1.08 * math.cos(a), ccy + cr * 1.08 * math.sin(a), ccx + cr * 1.3 * math.cos(a),
                ccy + cr * 1.3 * math.sin(a)), fill=CREAM + (255,), width=7)
    fx, fy, fr = dv["foot"]
    stomp(d, fx, fy, fr)
    knobs = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    kd = ImageDraw.Draw(knobs)
    for k in dv["kSingKnob"]:
        x0, y0, x1, y1 = k["box"]
        r = min(x1 - x0, y1 - y0) / 2 * 0.9
        ell(d, k["centre"][0] + r * 0.06, k["centre"][1] + r * 0.1, r * 1.04, fill=shade(acc, 0.45) + (255,))
        sing_knob(kd, k["centre"][0], k["centre"][1], r, chicken=k["name"] == "circuit")
    img.alpha_composite(knobs)
    lx, ly, lr = dv["led"]
    out = []
    for lit in (True, False):
        im = img.copy()
        pedal_led(ImageDraw.Draw(im), lx, ly, lr, lit)
        out.append(im)
    return out[0], out[1], knobs


def durevudavev_image(name, w, h):
    lit, dark, _ = durevudavev_render()
    return lit if name.endswith("_on.png") else dark


def durevudavev_knob(name, w, h):
    which = re.search(r"kn_durevudavev_(\w+)\.png", name).group(1)
    k = next(k for k in GEOM["durevudavev"]["kSingKnob"] if k["name"] == which)
    x0, y0 = k["box"][:2]
    return durevudavev_render()[2].crop((x0, y0, x0 + w, y0 + h))


# Amp faces: 1280 x 720 design units (twins at twice the pixels).

FACE_STYLE = {
    # panel colour and knob style; the name ink is the geometry's nameInk
    "amp_vaduda": ((30, 30, 33), "white"),
    "amp_dozo": ((204, 190, 146), "black"),
    "amp_rivavovora": ((74, 76, 82), "betel"),
    "amp_capture": ((66, 70, 80), "betel"),
    "amp_vodove": ((40, 40, 44), "chrome"),
    "amp_rizuvirur_mock": ((178, 170, 186), "black"),
}


def face_knob(d, cx, cy, r, style, angle_deg):
    ell(d, cx + r * 0.08, cy + r * 0.14, r * 1.08, fill=(8, 8, 8))
    if style == "white":
        ell(d, cx, cy, r, fill=(222, 220, 212), outline=(120, 118, 112), width=max(1, int(r / 16)))
        ell(d, cx, cy, r * 0.62, fill=(240, 238, 230))
        draw_pointer(d, cx, cy, r * 0.95, angle_deg, (30, 30, 30), 0.1)
    elif style == "chrome":
        ell(d, cx, cy, r, fill=(98, 98, 104), outline=(140, 140, 146), width=max(1, int(r / 16)))
        ell(d, cx, cy, r * 0.7, fill=(176, 176, 182), outline=(90, 90, 96), width=max(1, int(r / 20)))
        ell(d, cx - r * 0.16, cy - r * 0.2, r * 0.28, fill=(220, 220, 226))
        draw_pointer(d, cx, cy, r * 0.95, angle_deg, (250, 250, 250), 0.1)
    else:
        ell(d, cx, cy, r, fill=(20, 20, 22), outline=(64, 64, 68), width=max(1, int(r / 16)))
        for i in range(36):
            a = 2 * math.pi * i / 36
            d.line((cx + r * 0.82 * math.cos(a), cy + r * 0.82 * math.sin(a), cx + r * 0.97 * math.cos(a),
                    cy + r * 0.97 * math.sin(a)), fill=(44, 44, 48), width=max(1, int(r / 24)))
        ell(d, cx, cy, r * 0.66, fill=(28, 28, 30))
        if style == "black":
            ell(d, cx, cy, r * 0.22, fill=(170, 140, 64))
        draw_pointer(d, cx, cy, r * 0.95, angle_deg, (240, 236, 224), 0.09)


def bushing(d, cx, cy, r):
    """The nut a live lever stands in (the lever itself is a control drawn over the face)."""
    pts = [(cx + r * math.cos(math.pi / 3 * i), cy + r * math.sin(math.pi / 3 * i)) for i in range(6)]
    d.polygon(pts, fill=(170, 170, 176), outline=(70, 70, 74))
    ell(d, cx, cy, r * 0.45, fill=(24, 24, 26))


def socket(d, cx, cy, r):
    """The bezel a jewel or LED drawn by the page sits in."""
    ell(d, cx, cy, r, fill=(150, 150, 156), outline=(40, 40, 44), width=max(1, int(r / 8)))
    ell(d, cx, cy, r * 0.78, fill=(16, 12, 12))


def amp_face(name, w, h):
    base = re.sub(r"(_2x)?\.(jpg|png)$", "", name)
    fg = GEOM["faces"]
    face = next(f for f in fg["faces"] if f["file"] == base)
    panel_c, kstyle = FACE_STYLE[base]
    ink = tuple(face.get("nameInk", CREAM))
    acc = ACCENT.get(base[len("amp_"):], (120, 120, 120))
    s = w / fg["size"][0]
    img = tolex(w, h, (34, 32, 30), seed_of(name)).convert("RGB")
    d = ImageDraw.Draw(img)
    m = 36 * s
    # Grille and logo above the controls; the CAPTURE face keeps its nameplate area plain.
    # The bass head's panel reaches higher: the page prints its lever names and lamps from y 330.
    # The CAPTURE face's grille reaches lower: the page's drop box (its nameplate, cut 4 units
    # above the knobs) ends at y 348 and must sit inside the grille's trim.
    grille_bottom = {"amp_vodove": 296, "amp_capture": 356}.get(base, 340)
    g = grille(int(w - 2 * m), int((grille_bottom - 40) * s), shade(acc, 0.5), seed_of(name) + 2)
    img.paste(g, (int(m), int(40 * s)))
    d.rectangle((m, 40 * s, w - m, grille_bottom * s), outline=(12, 12, 12), width=max(2, int(6 * s)))
    if "blank" not in face:
        lx, ly = w / 2, 190 * s
        rounded(d, (lx - 200 * s, ly - 48 * s, lx + 200 * s, ly + 48 * s), int(16 * s), (18, 18, 18), CREAM, max(1, int(4 * s)))
        px = 56 * s
        while px > 20 * s and d.textlength(face["model"], font=font(px)) > 360 * s:
            px -= 2 * s
        text_center(d, (lx, ly), face["model"], px)
    # The control panel across the face.
    top, bottom = (grille_bottom + 8) * s, 492 * s
    panel = brushed(int(w - 2 * m), int(bottom - top), panel_c, seed_of(name) + 1)
    img.paste(panel, (int(m), int(top)))
    d.rectangle((m, top, w - m, bottom), outline=shade(panel_c, 0.5), width=max(1, int(3 * s)))
    d.line((m, top - 8 * s, w - m, top - 8 * s), fill=CREAM, width=max(1, int(4 * s)))
    if "blank" in face:
        bx, by, bw, bh = [v * s for v in face["blank"]]
        d.rectangle((bx, by, bx + bw - 1, by + bh - 1), fill=(22, 24, 28))
    tables = {"qbxKnob": fg["qbx"]["kKnob"]}
    knobs = tables.get(face["knobs"]) or fg[face["knobs"]]
    r = face["knobR"] * s
    for i, (kx, ky) in enumerate(knobs):
        face_knob(d, kx * s, ky * s, r, kstyle, -135 + 270 * (0.3 + 0.07 * i))
        if face.get("printNames"):
            names = face.get("names", fg["knobNames"])
            text_center(d, (kx * s, ky * s + r + 22 * s), names[i], 12 * s, fill=ink)
    if "powerName" in face:
        px, py = face["power"]
        text_center(d, (px * s, (py + r + 22) * s), face["powerName"], 12 * s, fill=ink)
    for key in ("bright", "power"):
        if key in face:
            bushing(d, face[key][0] * s, face[key][1] * s, 10 * s)
    levers = {"qbxToggle": fg["qbx"]["kToggle"], "rizuvirurLevers": fg["rizuvirur"]["levers"]}.get(face.get("levers"), [])
    for lx, ly in levers:
        bushing(d, lx * s, ly * s, 8 * s)
    if "led" in face:
        socket(d, face["led"][0] * s, face["led"][1] * s, 6.5 * s)
    if "jewel" in face:
        socket(d, face["jewel"][0] * s, face["jewel"][1] * s, 30 * s)
    if base == "amp_rizuvirur_mock":
        for lab in fg["rizuvirur"]["labels"]:
            x, y, lw, lh = lab["rect"]
            f = font(10 * s)
            bb = d.textbbox((0, 0), lab["text"], font=f)
            tx = (x + 2) * s if len(lab["text"]) > 1 else (x + lw / 2) * s - (bb[2] - bb[0]) / 2
            d.text((tx - bb[0], (y + lh / 2) * s - (bb[3] - bb[1]) / 2 - bb[1]), lab["text"], font=f, fill=ink)
    if base == "amp_vodove":
        # The input socket under the page's INPUT legend.
        socket(d, 185 * s, 386 * s, 12 * s)
        ell(d, 185 * s, 386 * s, 4.5 * s, fill=(60, 60, 64))
    for cx in (m + 24 * s, w - m - 24 * s):
        screw(d, cx, top + 18 * s, 7 * s)
    return img


def jewel_image(name, w, h):
    model = name.split("_jewel_")[0]
    on = "_on_" in name
    j = next(j for j in GEOM["faces"]["jewels"] if j["file"] == model)
    ox, oy = j["optical2x"] if "_2x" in name else j["optical1x"]
    colour = {"rivavovora": RED, "capture": (80, 160, 255), "vaduda": RED, "dozo": AMBER}.get(model, RED)
    f = 4
    img = ss_canvas(w, h, f)
    r = min(ox, oy, w - ox, h - oy) * 0.96
    jewel(ImageDraw.Draw(img), ox * f - 0.5, oy * f - 0.5, r * f, colour, on)
    return finish(img, w, h)


# Cabinets: the body fills its table rectangle on a dark ground; bare speakers at the points
# the microphones stand on.

def speaker(d, cx, cy, r, s):
    ell(d, cx, cy, r * 1.06, fill=(46, 46, 48))
    for i in range(8):
        a = 2 * math.pi * i / 8 + math.pi / 8
        ell(d, cx + r * 1.0 * math.cos(a), cy + r * 1.0 * math.sin(a), max(2.0, 3.2 * s), fill=(120, 120, 124))
    ell(d, cx, cy, r * 0.93, fill=(30, 30, 31))
    steps = 24
    for k in range(steps):
        rr = r * (0.86 - 0.56 * k / steps)
        v = int(92 - 34 * k / steps)
        ell(d, cx, cy, rr, fill=(v, v - 2, v - 6))
    ell(d, cx, cy, r * 0.3, fill=(20, 20, 21), outline=(12, 12, 12), width=max(1, int(2 * s)))
    ell(d, cx - r * 0.09, cy - r * 0.11, r * 0.06, fill=(38, 38, 40))


def cabinet(name, w, h):
    base = re.sub(r"(_2x)?\.jpg$", "", name)
    cab = next(c for c in GEOM["cabs"]["photographs"] if c["file"] == base)
    s = w / GEOM["cabs"]["size"][0]
    img = Image.new("RGB", (w, h), (0, 0, 0))
    bx, by, bw, bh = [v * s for v in cab["body"]]
    body = tolex(int(round(bw)), int(round(bh)), (40, 38, 36) if "vodove" not in base else (34, 40, 38), seed_of(name))
    mask = Image.new("L", body.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, body.size[0] - 1, body.size[1] - 1), radius=int(8 * s), fill=255)
    img.paste(body, (int(round(bx)), int(round(by))), mask)
    d = ImageDraw.Draw(img)
    inset = 16 * s
    d.rounded_rectangle((bx + inset, by + inset, bx + bw - inset, by + bh - inset), radius=int(6 * s), fill=(24, 23, 22),
                        outline=CREAM, width=max(2, int(3 * s)))
    for cx, cy in cab["cones"]:
        speaker(d, cx * s, cy * s, cab["coneR"] * s, s)
    for cx, cy in ((bx + inset / 2, by + inset / 2), (bx + bw - inset / 2, by + inset / 2), (bx + inset / 2, by + bh - inset / 2),
                   (bx + bw - inset / 2, by + bh - inset / 2)):
        d.rectangle((cx - inset / 2, cy - inset / 2, cx + inset / 2, cy + inset / 2), fill=(74, 74, 78))
    return img


# Microphone sprites: one per kind and microphone, hanging from a boom so that the capsule's
# face sits on the aim point (micSprAim[kind][mic], 682).

MIC_BODY = [(40, 40, 44), (70, 72, 78), (160, 150, 120), (30, 30, 34), (120, 124, 130),
            (50, 60, 80), (180, 175, 165), (36, 36, 36), (90, 70, 50)]
# Capsule family of each kind, in the order of the built-in microphone choices, and the head's
# half-size in sprite pixels.
MIC_FAMILY = ("dyn", "ribbon", "dyn", "cond", "dyn", "ribbon", "dyn", "cond", "dyn")
MIC_HEAD_R = {"dyn": 36, "ribbon": 44, "cond": 42}


def mic_sprite_width(kind, mic):
    """Sprite width: room for the boom on the side the microphone leans to."""
    aim = GEOM["cabs"]["micSprAim"][kind][mic]
    return aim + 87 if aim > 250 else aim + 126 + 24 * ((kind + mic) % 5)


def microphone(name, w, h):
    m = re.match(r"micspr_(\d)_(\d)", name)
    kind, mic = int(m.group(1)), int(m.group(2))
    if w != mic_sprite_width(kind, mic):
        raise SystemExit(f"gen_art: {name} is {w} wide in the manifest; its aim point wants {mic_sprite_width(kind, mic)}")
    cabs = GEOM["cabs"]
    ax, ay = cabs["micSprAim"][kind][mic], cabs["micSprAimY"]
    f = 2
    img = ss_canvas(w, h, f)
    d = ImageDraw.Draw(img)
    A = (ax * f, ay * f)
    left = ax > w / 2
    top = (60 * f if left else (w - 60) * f, 250 * f)
    body = MIC_BODY[kind]
    hr = MIC_HEAD_R[MIC_FAMILY[kind]] * f
    # Stand and boom from the top edge down to the clip; the microphone body from the clip to
    # the capsule.
    ux, uy = top[0] - A[0], top[1] - A[1]
    n = math.hypot(ux, uy)
    ux, uy = ux / n, uy / n
    px, py = -uy, ux
    tail = (A[0] + ux * 250 * f, A[1] + uy * 250 * f)
    d.line((top[0], 14 * f, top[0], top[1]), fill=(70, 70, 74, 255), width=12 * f)
    ell(d, top[0], 14 * f, 9 * f, fill=(90, 90, 96, 255))
    d.line((top[0], top[1], tail[0], tail[1]), fill=(58, 58, 62, 255), width=8 * f)
    ell(d, top[0], top[1], 13 * f, fill=(80, 80, 86, 255), outline=(20, 20, 20, 255), width=2 * f)
    wa, wb = hr * 0.8, hr * 0.46
    d.polygon([(A[0] + px * wa, A[1] + py * wa), (A[0] - px * wa, A[1] - py * wa),
               (tail[0] - px * wb, tail[1] - py * wb), (tail[0] + px * wb, tail[1] + py * wb)],
              fill=body + (255,), outline=(10, 10, 10, 255))
    d.line((A[0] + px * wa * 0.3, A[1] + py * wa * 0.3, tail[0] + px * wb * 0.3, tail[1] + py * wb * 0.3),
           fill=(255, 255, 255, 60), width=3 * f)
    ell(d, tail[0], tail[1], 18 * f, fill=(60, 60, 64, 255), outline=(20, 20, 20, 255), width=2 * f)
    # Capsule head, its face on the aim point.
    capsule(d, A[0], A[1], hr, kind, f)
    return finish(img, w, h)


def capsule(d, cx, cy, hr, kind, unit):
    """A microphone's capsule head seen face on, centred on (cx, cy) with half-size hr: a round
    grille for the dynamics, a square one for the ribbons, a grille inside a ring of the body's
    colour for the condensers. The sprites and the thumbnails both draw it, so the menu shows
    the capsule the cabinet shows; unit scales the outlines."""
    family = MIC_FAMILY[kind]
    grille_c = (196, 196, 202, 255)
    if family == "dyn":
        ell(d, cx, cy, hr, fill=grille_c, outline=(60, 60, 60, 255), width=int(3 * unit))
    elif family == "ribbon":
        d.rounded_rectangle((cx - hr, cy - hr, cx + hr, cy + hr), radius=int(hr * 0.3), fill=grille_c,
                            outline=(60, 60, 60, 255), width=int(3 * unit))
    else:
        ell(d, cx, cy, hr, fill=shade(MIC_BODY[kind], 1.2) + (255,), outline=(20, 20, 20, 255), width=int(3 * unit))
        ell(d, cx, cy, hr * 0.72, fill=grille_c)
    for k in range(-4, 5):
        y = cy + k * hr * 0.2
        half = math.sqrt(max(0.0, (hr * 0.86) ** 2 - (k * hr * 0.2) ** 2))
        d.line((cx - half, y, cx + half, y), fill=(120, 120, 126, 255), width=int(2 * unit))
    ell(d, cx, cy, hr * 0.16, fill=(70, 70, 76, 255))


FAMILIES = [
    (r"^amp_", amp_face),
    (r"_jewel_", jewel_image),
    (r"^sw_bright_", bright_switch),
    (r"^ped_durevudavev_led_", durevudavev_image),
    (r"^ped_.*_ledoff\.png$", pedal_led_off),
    (r"^ped_.*\.jpg$", pedal_face),
    (r"^led_", led_image),
    (r"strip64", film_strip),
    (r"^kn_durevudavev_", durevudavev_knob),
    (r"^(knob_|vuduri1510_)", knob_image),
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
    (r"^eqf_art", eq_face),
    (r"^ten_plate", ten_plate),
    (r"^eq_clean", eq_panel),
    (r"^post_rack_noknobs", post_rack_face),
    (r"^rack_binary", binary_strip),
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
    ap.add_argument("--sheet", default=os.path.join(HERE, "..", "..", "tests", "data", "gallery", "art-geometry.png"),
                    help="contact sheet of the geometry-driven art with its geometry drawn over it ('' for none)")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with open(MANIFEST, newline="") as fh:
        for row in csv.DictReader(fh):
            if row["kind"] not in ("png", "rgb", "jpg") or args.only not in row["file"]:
                continue
            w, h = int(row["width"]), int(row["height"])
            save(draw(row["file"], w, h), os.path.join(args.out, row["file"]), row["kind"], w, h)
            if row["file"].startswith("ped_") and row["file"].endswith(".jpg"):
                check_knob_slashes(os.path.join(args.out, row["file"]), pedal_record(row["file"][:-4])[1])
            if row["file"].startswith("ped_cepheid") and row["file"].endswith(".jpg"):
                check_cepheid_lever(os.path.join(args.out, row["file"]))
    if args.sheet and not args.only:
        print(geometry_sheet.write(args.out, GEOM, args.sheet))


if __name__ == "__main__":
    main()
