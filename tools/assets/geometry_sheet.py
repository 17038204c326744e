"""A contact sheet of the art drawn from tools/data/art_geometry.json, with that geometry drawn
over each image: knob, footswitch and LED circles, LED-off squares and bodies (yellow), hit and
click rectangles (cyan), speaker points and aim crosses (green for mic 1, amber for mic 2, magenta
for other centres). Written by gen_art.py; looking at it shows at once whether a control of the
pages would sit on the part of the picture that shows it.
"""
import os

from PIL import Image, ImageDraw, ImageFont

YELLOW, CYAN, MAGENTA = (255, 230, 40), (40, 230, 255), (255, 60, 220)
MIC = [(76, 217, 100), (232, 163, 58)]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class Cell:
    """One image scaled into a cell; geometry is given in the image's own units times `unit`."""

    def __init__(self, sheet, x, y, size, image, unit, label):
        self.img = image
        th = image.copy()
        th.thumbnail((size - 6, size - 6), Image.LANCZOS)
        self.k = th.width / image.width * unit
        self.ox, self.oy = x + (size - th.width) // 2, y + (size - th.height) // 2
        bg = Image.new("RGB", th.size, (110, 110, 116))
        if th.mode == "RGBA":
            bg.paste(th, (0, 0), th)
        else:
            bg.paste(th.convert("RGB"), (0, 0))
        sheet.paste(bg, (self.ox, self.oy))
        self.d = ImageDraw.Draw(sheet)
        self.d.text((x + 3, y + size), label[:34], font=_font(), fill=(235, 235, 235))

    def p(self, x, y):
        return self.ox + x * self.k, self.oy + y * self.k

    def circle(self, x, y, r, colour):
        cx, cy = self.p(x, y)
        rr = max(1.5, r * self.k)
        self.d.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), outline=colour, width=1)

    def rect(self, x, y, w, h, colour):
        x0, y0 = self.p(x, y)
        x1, y1 = self.p(x + w, y + h)
        self.d.rectangle((x0, y0, x1, y1), outline=colour, width=1)

    def cross(self, x, y, colour, arm=5):
        cx, cy = self.p(x, y)
        self.d.line((cx - arm, cy, cx + arm, cy), fill=colour, width=1)
        self.d.line((cx, cy - arm, cx, cy + arm), fill=colour, width=1)


def _font():
    try:
        return ImageFont.truetype(FONT, 10)
    except OSError:
        return ImageFont.load_default()


def items(geom):
    """(file, unit, label, draw(cell)) for every image the geometry table governs."""
    out = []
    ped = geom["pedals"]
    ps = ped["pixelScale"]
    for photo in ped["photographs"]:
        rec = ped["kPedal"][photo["row"]] if photo["geom"] == "kPedal" else ped["kEcGeom"]
        body = ped["bodyLandscape"] if rec["artW"] > rec["artH"] else ped["bodyPortrait"]

        def draw(c, rec=rec, body=body, photo=photo):
            c.rect(*body, YELLOW)
            n = rec.get("knobCount", len(rec["knobX"]))
            for x in rec["knobX"][:n]:
                c.circle(x, rec["knobY"], rec["knobR"], YELLOW)
                c.cross(x, rec["knobY"], MAGENTA, 3)
            c.circle(*rec["foot"], YELLOW)
            c.circle(rec["led"][0], rec["led"][1], 5, YELLOW)
            c.rect(rec["ledOff"][0], rec["ledOff"][1], 32, 32, CYAN)
            c.d.line((*c.p(rec["artW"] * 0.3, rec["nameY"] + 16), *c.p(rec["artW"] * 0.7, rec["nameY"] + 16)), fill=CYAN)
            if photo.get("lever"):
                x0, y0, x1, y1 = ped["cepheidLever"]["eraseBox"]
                c.rect(x0 / ps, y0 / ps, (x1 - x0) / ps, (y1 - y0) / ps, CYAN)
                c.cross(ped["cepheidLever"]["pixel"][0] / ps, ped["cepheidLever"]["pixel"][1] / ps, MAGENTA)
            if photo["file"] == "ped_magnetar":
                dots = ped["kMagDots"]
                for i in range(dots["count"]):
                    c.circle(dots["x0"] + dots["dx"] * i, dots["y"], 4, CYAN)
        out.append((photo["file"] + ".jpg", ps, photo["file"], draw))
    for photo in ped["photographs"]:
        if photo["file"] == "ped_cepheid":
            continue
        name = ("ped_cepheid" if photo["file"] == "ped_cepheid_v162" else photo["file"]) + "_ledoff.png"
        out.append((name, 1, name, lambda c: c.cross(16, 16, MAGENTA)))

    dv = geom["durevudavev"]

    def draw_dv(c):
        c.rect(*dv["body"], YELLOW)
        c.cross(*dv["centre"], MAGENTA, 8)
        for k in dv["kSingKnob"]:
            x0, y0, x1, y1 = k["box"]
            c.rect(x0, y0, x1 - x0, y1 - y0, CYAN)
            c.cross(*k["centre"], MAGENTA)
        c.circle(*dv["foot"], YELLOW)
        c.circle(dv["led"][0], dv["led"][1], dv["led"][2], YELLOW)
    for state in ("on", "off"):
        out.append((f"ped_durevudavev_led_{state}.png", 1, f"ped_durevudavev_led_{state}", draw_dv))
    for k in dv["kSingKnob"]:
        out.append((f"kn_durevudavev_{k['name']}.png", 1, "kn_durevudavev_" + k["name"],
                    lambda c, k=k: c.cross(k["centre"][0] - k["box"][0], k["centre"][1] - k["box"][1], MAGENTA, 8)))

    faces = geom["faces"]
    for face in faces["faces"]:
        ext = ".png" if face["file"] in ("amp_vaduda", "amp_dozo") else ".jpg"
        knobs = faces["qbx"]["kKnob"] if face["knobs"] == "qbxKnob" else faces[face["knobs"]]

        def draw_face(c, face=face, knobs=knobs):
            for x, y in knobs:
                c.circle(x, y, face["knobR"], YELLOW)
                c.cross(x, y, MAGENTA, 3)
            for key in ("brightBox", "powerBox", "blank"):
                if key in face:
                    c.rect(*face[key], CYAN)
            for key in ("bright", "power"):
                if key in face:
                    c.cross(*face[key], MAGENTA, 3)
            if "led" in face:
                c.circle(face["led"][0], face["led"][1], 4.5, YELLOW)
            if "jewel" in face:
                s = face["jewelS"]
                c.rect(face["jewel"][0] - s / 2, face["jewel"][1] - s / 2, s, s, CYAN)
            if face["file"] == "amp_vodove":
                for box in faces["qbx"]["toggleBox"]:
                    c.rect(*box, CYAN)
                for x in faces["qbx"]["kFaderX"]:
                    c.rect(x - 17, 342, 34, 96, CYAN)
                c.circle(faces["qbx"]["lamp"][0], faces["qbx"]["lamp"][1], 16.15, YELLOW)
            if face["file"] == "amp_rizuvirur_mock":
                for x, y in faces["rizuvirur"]["levers"]:
                    c.cross(x, y, MAGENTA, 3)
                for lab in faces["rizuvirur"]["labels"]:
                    c.rect(*lab["rect"], CYAN)
                    c.cross(lab["sample"][0] - 1, lab["sample"][1] - 1, MAGENTA, 2)
        for twin, unit in (("", 1), ("_2x", 2)):
            out.append((face["file"] + twin + ext, unit, face["file"] + twin, draw_face))
    for j in faces["jewels"]:
        for state in ("on", "off"):
            for twin in ("1x", "2x"):
                name = f"{j['file']}_jewel_{state}_{twin}.png"
                out.append((name, 1, name[:-4], lambda c, o=j["optical" + twin]: c.cross(o[0], o[1], MAGENTA, 6)))

    cabs = geom["cabs"]
    spk = {"cab_4x12": cabs["kSpk"][0], "cab_2x12": cabs["kSpk"][1], "cab_1x12": cabs["kSpk"][2],
           "cab_b410": cabs["bass4x10"], "cab_vodove810": cabs["bass8x10"], "cab_8x10": cabs["bass8x10"]}
    for cab in cabs["photographs"]:
        def draw_cab(c, cab=cab):
            c.rect(*cab["body"], YELLOW)
            for x, y in cab["cones"]:
                c.circle(x, y, cab["coneR"], YELLOW)
            for m, (x, y) in enumerate(spk[cab["file"]]):
                c.cross(x, y, MIC[m], 7)
        out.append((cab["file"] + ".jpg", 1, cab["file"], draw_cab))
        if cab["file"] in ("cab_b410", "cab_vodove810"):
            out.append((cab["file"] + "_2x.jpg", 2, cab["file"] + "_2x", draw_cab))
    for kind in range(9):
        for mic in range(2):
            def draw_mic(c, kind=kind, mic=mic):
                ax, ay = cabs["micSprAim"][kind][mic], cabs["micSprAimY"]
                c.rect(ax - 4, ay - 4, 8, 8, CYAN)
                c.cross(ax, ay, MIC[mic], 8)
            out.append((f"micspr_{kind}_{mic}.png", 1, f"micspr_{kind}_{mic}", draw_mic))
    return out


def write(assets, geom, path, cell=240, cols=12):
    todo = items(geom)
    label_h = 14
    rows = (len(todo) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * cell, rows * (cell + label_h)), (44, 44, 48))
    for i, (file, unit, label, draw) in enumerate(todo):
        x, y = (i % cols) * cell, (i // cols) * (cell + label_h)
        draw(Cell(sheet, x, y, cell, Image.open(os.path.join(assets, file)), unit, label))
    sheet.save(path, optimize=True)
    return path
