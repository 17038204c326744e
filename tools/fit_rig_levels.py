#!/usr/bin/env python3
"""Moves each factory rig's own level correction ("levelDb" in tools/data/factory_rigs.json) by
the level change the rig probe's table fits for it (its "fit dB" column): the change that brings
the rig's farthest distance from its group's median, over the played and sparse DIs and every DI
program, closest to that median. A rig that sends more than 0.1 % of samples over the safety
soft clip on any DI goes instead as far down as it can while every one of its distances stays
within CLIP_FLOOR LU of the median, since its peaks fall with it. A rig whose level is held
("heldLevel") moves its held L along.

Usage: fit_rig_levels.py factory_rig_levels.csv factory_rigs.json [--min DB]

Rigs whose fit is under --min dB (default 0.05) keep their level. The file is edited in place,
line by line, so that its layout stays as written.
"""
import csv
import re
import statistics
import sys


# How far under its group's median a rig that bends peaks may go, at most (LU): inside the 2 LU
# the rigs are held to, with room for what the next measurement moves.
CLIP_FLOOR = 1.8
CLIP_SHARE_PERCENT = 0.1


def fits(path, least):
    out = {}
    rows = list(csv.DictReader(open(path, newline="", encoding="utf-8")))
    for row in rows:
        if row["name"] == "FX ONLY" or not row.get("fit dB"):
            continue
        change = float(row["fit dB"])
        clip = max(float(row["worst soft clip %"]), float(row["soft clip %"]))
        if clip > CLIP_SHARE_PERCENT:
            lowest = -change - 0.5 * float(row["spread"])
            change = min(change, -CLIP_FLOOR - lowest)
        out[row["name"]] = change
    # One change for a whole group leaves every distance from its median as it was: the one that
    # keeps the group's median on the played DI where it stood, at the group's target.
    for group in set(row["group"] for row in rows):
        members = [row for row in rows if row["group"] == group and row["name"] in out]
        before = statistics.median(float(row["L"]) for row in members)
        after = statistics.median(float(row["L"]) + out[row["name"]] for row in members)
        for row in members:
            out[row["name"]] -= after - before
    return {name: change for name, change in out.items() if abs(change) >= least}


def apply(lines, changes):
    moved = set()
    i = 0
    while i < len(lines):
        m = re.match(r'\s*"name": "(.*)",\s*$', lines[i])
        if not m or m.group(1) not in changes:
            i += 1
            continue
        name, change = m.group(1), changes[m.group(1)]
        indent = re.match(r"\s*", lines[i]).group(0)
        end = i + 1
        while end < len(lines) and not lines[end].startswith(indent[:-2] + "}"):
            end += 1
        level = next((j for j in range(i, end) if lines[j].lstrip().startswith('"levelDb":')), None)
        if level is not None:
            old = float(re.search(r'"levelDb": (-?[0-9.]+)', lines[level]).group(1))
            new = round(old + change, 2)
            if new == 0:
                del lines[level]
                end -= 1
            else:
                lines[level] = re.sub(r'"levelDb": -?[0-9.]+', '"levelDb": %s' % new, lines[level])
        else:
            anchor = next(j for j in range(i, end) if lines[j].lstrip().startswith('"capture":'))
            lines.insert(anchor + 1, '%s"levelDb": %s,\n' % (indent, round(change, 2)))
            end += 1
        for j in range(i, end):
            held = re.search(r'"heldLevel": \{"L": (-?[0-9.]+)', lines[j])
            if held:
                lines[j] = lines[j].replace(held.group(0), '"heldLevel": {"L": %s' % round(float(held.group(1)) + change, 2))
        moved.add(name)
        i = end
    return moved


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--min"):
        print(__doc__, file=sys.stderr)
        return 2
    changes = fits(argv[1], float(argv[4]) if len(argv) == 5 else 0.05)
    lines = open(argv[2], encoding="utf-8").readlines()
    moved = apply(lines, changes)
    missing = sorted(set(changes) - moved)
    if missing:
        print("no rig entry for: %s" % ", ".join(missing), file=sys.stderr)
        return 1
    open(argv[2], "w", encoding="utf-8").writelines(lines)
    for name in sorted(moved):
        print("%s %+.2f dB" % (name, changes[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
