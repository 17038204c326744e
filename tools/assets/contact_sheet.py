#!/usr/bin/python3
"""Lays every embedded image out on one PNG, each scaled into a labelled cell, so the whole
art set can be looked at at a glance.

    contact_sheet.py [--assets assets] [--out build/art_contact_sheet.png] [--cell 200]

Images with alpha sit on a checkerboard; film strips show their first frame. Needs python3-pil.
"""
import argparse
import csv
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--assets", default=os.path.join(HERE, "..", "..", "assets"))
    ap.add_argument("--out", default="art_contact_sheet.png")
    ap.add_argument("--cell", type=int, default=200)
    args = ap.parse_args()

    with open(os.path.join(HERE, "..", "data", "assets.csv"), newline="") as fh:
        rows = [r for r in csv.DictReader(fh) if r["kind"] in ("png", "rgb", "jpg")]

    cell, label_h, cols = args.cell, 14, 15
    sheet_rows = (len(rows) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * cell, sheet_rows * (cell + label_h)), (60, 60, 64))
    try:
        font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10)
    except OSError:
        font = ImageFont.load_default()
    checker = Image.new("RGB", (cell, cell), (200, 200, 200))
    cd = ImageDraw.Draw(checker)
    for y in range(0, cell, 10):
        for x in range(0, cell, 10):
            if (x // 10 + y // 10) % 2:
                cd.rectangle((x, y, x + 9, y + 9), fill=(150, 150, 150))

    d = ImageDraw.Draw(sheet)
    for i, row in enumerate(rows):
        img = Image.open(os.path.join(args.assets, row["file"]))
        if "strip64" in row["file"]:
            img = img.crop((0, 0, img.width, img.width))
        img.thumbnail((cell - 4, cell - 4))
        x, y = (i % cols) * cell, (i // cols) * (cell + label_h)
        sheet.paste(checker, (x, y))
        ox, oy = x + (cell - img.width) // 2, y + (cell - img.height) // 2
        if img.mode == "RGBA":
            sheet.paste(img, (ox, oy), img)
        else:
            sheet.paste(img.convert("RGB"), (ox, oy))
        d.text((x + 2, y + cell), row["file"][:32], font=font, fill=(235, 235, 235))
    sheet.save(args.out)
    print(args.out)


if __name__ == "__main__":
    main()
