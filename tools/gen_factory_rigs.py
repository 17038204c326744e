#!/usr/bin/env python3
"""Turns tools/data/factory_rigs.json (the factory rigs, the base rig and the exact default
rig) into the C++ tables that engine/factory/RigPresets.cpp and engine/factory/BaseRig.cpp
copy into their function-local statics.

Usage: gen_factory_rigs.py factory_rigs.json params.csv FactoryRigTable.inc DefaultRigTable.inc

The data are checked against the parameter layout before anything is written, so that a typo
fails the build instead of being skipped silently when a rig is applied:
- every parameter id must be in the layout;
- a plain target must lie in its parameter's range and on its step grid (switches 0 or 1,
  choices and ints whole numbers); a value of the exact default list must lie in 0..1 and
  convert (with the parameter's skew) to a value on the step grid;
- the last ampModel and outGain a rig's list gives (after its opening list and, for a derived
  rig, after its anchor's) must be the ones the row states, "-" meaning none;
- a rig with an exact list carries no targets; the exact list runs in layout order;
- the rigs named "BASS ..." are exactly the ones whose first ampModel is the bass amp (4);
- some lists are fixed in length, or open with another rig's whole list (OPENINGS, LENGTHS).

A rig that lists its "units" (the unit switches standing on once it has loaded) is voiced, and
holds to its kind's frame as well: a bass rig is the bass amp behind the split with the bass
cabinet pair, "FX ONLY" has neither amp nor cabinet, "RIVAVOVORA LEAD" opens with the gate off
and switches it on further down. Its "units" are unit switches in the order of
engine/factory/RigUnits.cpp, which this script reads so that the list lives in one place, and
its "probes" are words the render test knows. "levelDb" is a rig's own level correction over
its trim, where its list, extras and trim leave it off its group's loudness. "heldLevel" gives the
level a rig is held to when it cannot sit at its target loudness, and why (with the soft clip's share in percent where that
level bends peaks). "heldOnPrograms" gives, with its cause, how far from its group's median a rig
lies at worst over the DI programs ("worstLU") where its loudness moves more over them than its
level can make up for; the soft clip stays idle on every program, so it holds nothing else.
"""
import csv
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_params import cstr  # noqa: E402

# A value counts as on the step grid when it is within this fraction of a step of a grid point:
# far finer than any step (0.01 and up) and far coarser than single-precision rounding.
STEP_TOLERANCE = 1e-3


UNITS_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine", "factory", "RigUnits.cpp")
PROBES = ("mono", "stereo", "gated", "octaveDown", "tremolo", "tail", "monoSum", "gateOpens", "darkTop", "fullLows")
BASS_AMP = 4
BASS_IRS = "I2"
BASS_RIGS = 19
# Rig name: (the rig whose whole list it opens with, its length with that opening).
OPENINGS = {"ION STORM": ("CLEAN SPARKLE", 87),
            "EVENT HORIZON": ("METAL - BRUTAL V30", 64),
            "METAL - DEAD STAR BINARY": ("METAL - BRUTAL V30", 32)}
LENGTHS = {"CLEAN SPARKLE": 20, "METAL - BRUTAL V30": 24}


class DataError(Exception):
    pass


def load_unit_switches(path=UNITS_SOURCE):
    text = open(path, encoding="utf-8").read()
    block = re.search(r"switches\s*\{(.*?)\};", text, re.S)
    if block is None:
        raise DataError("no list of unit switches in %s" % path)
    return re.findall(r'"([A-Za-z0-9]+)"', block.group(1))


def is_bass_name(name):
    return name == "BASS" or name.startswith("BASS ")


def first_value(targets, pid):
    return next((float(v) for key, v in targets if key == pid), None)


# The delay's and the reverb's shape, each with the switch that must stand on for it to be heard.
EFFECT_UNITS = (("tl", "tlOn", "delay"), ("sl", "slOn", "reverb"))


def check_effects_on(where, units, own_targets):
    """A voiced rig that shapes its delay or reverb has that unit on: values for a unit left off
    are never heard and mean the rig lost the effect it was voiced with."""
    for prefix, switch, unit in EFFECT_UNITS:
        shaped = [pid for pid, _ in own_targets
                  if pid.startswith(prefix) and pid != switch and not pid.startswith("slShim")]
        if shaped and switch not in units:
            raise DataError("%s: it sets %s values (%s) with the %s (%s) off" % (where, unit, shaped[0], unit, switch))


def check_voicing(where, row, targets, switches, own_targets):
    """What a voiced rig ("units" listed) or a derived rig's entry carries beyond its targets;
    own_targets: the entries the row itself lists (without an opening or an anchor's list)."""
    if "units" in row:
        units = row["units"]
        unknown = [u for u in units if u not in switches]
        if unknown:
            raise DataError("%s: %s is no unit switch" % (where, unknown[0]))
        if units != sorted(set(units), key=switches.index):
            raise DataError("%s: its units are not in the order of the unit switches, or repeat one" % where)
    for word in row.get("probes", []):
        if word not in PROBES:
            raise DataError('%s: no probe "%s" (known: %s)' % (where, word, ", ".join(PROBES)))
    if "units" in row:
        check_effects_on(where, row["units"], own_targets)
    if "levelDb" in row:
        level = row["levelDb"]
        if not isinstance(level, (int, float)) or isinstance(level, bool) or not -18.0 <= level <= 18.0 or level == 0:
            raise DataError("%s: its levelDb is a correction in dB, not 0, within 18 dB" % where)
    if "heldLevel" in row:
        held = row["heldLevel"]
        if not isinstance(held.get("L"), (int, float)) or not str(held.get("cause", "")).strip():
            raise DataError("%s: a held level gives its L and its cause" % where)
        if "softClipPercent" in held and not isinstance(held["softClipPercent"], (int, float)):
            raise DataError("%s: a held soft clip is a percentage" % where)
    if "heldOnPrograms" in row:
        # The soft clip stays idle on every program: only the loudness may be held off the median.
        held = row["heldOnPrograms"]
        if not str(held.get("cause", "")).strip() or set(held) != {"worstLU", "cause"}:
            raise DataError("%s: what a rig is held to on the DI programs gives its worstLU and its cause" % where)
        if not isinstance(held["worstLU"], (int, float)) or isinstance(held["worstLU"], bool) or held["worstLU"] <= 0:
            raise DataError("%s: its heldOnPrograms worstLU is a positive number" % where)


def check_frame(where, row, targets):
    """The rules a voiced rig's list holds to beyond its row's last ampModel and outGain."""
    name = row["name"]
    if is_bass_name(name):
        for pid, wanted in (("bassOn", 1.0), ("qbChannel", None), ("bxXover", None)):
            value = last_value(targets, pid)
            if value is None or (wanted is not None and value != wanted):
                raise DataError("%s: a bass rig sets %s%s" % (where, pid, "" if wanted is None else " %g" % wanted))
        if row["irs"] != BASS_IRS:
            raise DataError('%s: a bass rig loads the IR pair "%s"' % (where, BASS_IRS))
    if name == "FX ONLY":
        for pid in ("ampOn", "cabOn"):
            if last_value(targets, pid) != 0.0:
                raise DataError("%s: it ends with %s 0" % (where, pid))
    if name == "RIVAVOVORA LEAD":
        gate = [float(v) for key, v in targets if key == "hzOn"]
        if 0.0 not in gate or gate[-1] != 1.0 or gate.index(0.0) > len(gate) - 2:
            raise DataError("%s: its list sets hzOn 0 early and hzOn 1 later" % where)
    if name in LENGTHS and len(targets) != LENGTHS[name]:
        raise DataError("%s: its list has %d entries, not %d" % (where, len(targets), LENGTHS[name]))
    if name in OPENINGS:
        opener, length = OPENINGS[name]
        if row.get("opensWith") != opener:
            raise DataError('%s: its list opens with the whole list of "%s"' % (where, opener))
        if len(targets) != length:
            raise DataError("%s: its list has %d entries, not %d" % (where, len(targets), length))


def load_layout(path):
    layout = {}
    for r in csv.DictReader(open(path, newline="", encoding="utf-8")):
        if r["kind"] == "bool":
            lo, hi, step = 0.0, 1.0, 1.0
        else:
            lo, hi = float(r["min"]), float(r["max"])
            step = float(r["step"]) if r["step"] else 0.0
        skew = float(r["skew"]) if r["skew"] else 1.0
        layout[r["id"]] = dict(pos=int(r["pos"]), kind=r["kind"], lo=lo, hi=hi, step=step, skew=skew)
    return layout


def check_plain(layout, where, pid, value):
    if pid not in layout:
        raise DataError('%s: parameter id "%s" is not in the parameter layout' % (where, pid))
    p = layout[pid]
    if not (p["lo"] <= value <= p["hi"]):
        raise DataError("%s: %s = %r is off its range %g..%g" % (where, pid, value, p["lo"], p["hi"]))
    if p["step"] > 0:
        steps = (value - p["lo"]) / p["step"]
        if abs(steps - round(steps)) > STEP_TOLERANCE:
            raise DataError("%s: %s = %r is off its step of %g" % (where, pid, value, p["step"]))


def check_normalised(layout, where, pid, value):
    if pid not in layout:
        raise DataError('%s: parameter id "%s" is not in the parameter layout' % (where, pid))
    if not (0.0 <= value <= 1.0):
        raise DataError("%s: %s = %r is off the normalised range 0..1" % (where, pid, value))
    p = layout[pid]
    proportion = value if p["skew"] == 1.0 or value == 0.0 else math.exp(math.log(value) / p["skew"])
    check_plain(layout, where, pid, p["lo"] + (p["hi"] - p["lo"]) * proportion)


def check_targets(layout, where, targets):
    for pid, value in targets:
        check_plain(layout, where, pid, float(value))


def last_value(targets, pid):
    found = None
    for key, value in targets:
        if key == pid:
            found = float(value)
    return found


def check_last(where, targets, row):
    for pid in ("ampModel", "outGain"):
        stated = row[pid]
        expected = None if stated == "-" else float(stated)
        actual = last_value(targets, pid)
        if actual != expected:
            raise DataError("%s: its list ends with %s %s, the row states %s"
                            % (where, pid, "none" if actual is None else "%g" % actual, stated))


def pick(table, label, where):
    if label is None:
        return None
    if label not in table:
        raise DataError('%s: no factory file labelled "%s"' % (where, label))
    return table[label]


def flt(x):
    s = repr(float(x))
    return s + "f"


def targets_text(targets):
    return ",\n".join("    { %s, %s }" % (cstr(pid), flt(v)) for pid, v in targets)


def opt(text):
    return "nullptr" if text is None else cstr(text)


def build(data, layout, switches):
    files = (data["captures"], data["pedalCaptures"], data["irPairs"])

    base = data["baseRig"]
    check_targets(layout, "base rig", base["targets"])

    exact = data["defaultRigExact"]
    last_pos = 0
    for pid, value in exact:
        check_normalised(layout, "exact default rig", pid, float(value))
        if layout[pid]["pos"] <= last_pos:
            raise DataError("exact default rig: %s is out of layout order" % pid)
        last_pos = layout[pid]["pos"]

    rigs, by_name, written = [], {}, []
    for row in data["rigs"]:
        where = 'rig "%s"' % row["name"]
        if row["name"] in by_name:
            raise DataError("%s: the name is used twice" % where)
        targets = list(row["targets"])
        check_targets(layout, where, targets)
        if "opensWith" in row:
            if row["opensWith"] not in by_name:
                raise DataError('%s: opens with "%s", which is no earlier rig' % (where, row["opensWith"]))
            targets = list(by_name[row["opensWith"]]["targets"]) + targets
        if row["exact"] and targets:
            raise DataError("%s: a rig with the exact default list carries no targets" % where)
        check_last(where, targets, row)
        first_amp = first_value(targets, "ampModel")
        if is_bass_name(row["name"]) != (first_amp == BASS_AMP):
            raise DataError("%s: %s" % (where, "a bass rig's first ampModel is %d" % BASS_AMP if is_bass_name(row["name"])
                                        else "only a rig named BASS opens on the bass amp (ampModel %d)" % BASS_AMP))
        check_voicing(where, row, targets, switches, row["targets"])
        if "units" in row:
            check_frame(where, row, targets)
        irs = pick(files[2], row["irs"], where)
        rig = dict(name=row["name"], description=row["description"], targets=targets,
                   tl=row["tlPreset"], sl=row["slPreset"],
                   capture=pick(files[0], row["capture"], where),
                   pedal=pick(files[1], row["pedalCapture"], where),
                   defaultCab=row["defaultCab"], mic1=irs[0] if irs else None, mic2=irs[1] if irs else None,
                   exact=row["exact"], **({"levelDb": row["levelDb"]} if "levelDb" in row else {}))
        written.append(rig)
        rigs.append(rig)
        by_name[row["name"]] = rig

    derived = []
    for entry in data["derivedRigs"]:
        where = 'derived rig "%s"' % entry["name"]
        check_targets(layout, where, entry["targets"])
        check_voicing(where, entry, entry["targets"], switches, entry["targets"])
        capture = pick(files[0], entry["capture"], where)
        pedal = pick(files[1], entry["pedalCapture"], where)
        derived.append(dict(entry, captureFile=capture, pedalFile=pedal))
        # Derive as the program does, to hold the result against the row's stated values.
        anchor = next((r for r in rigs if r["name"] == entry["anchor"]), None)
        if anchor is None:
            raise DataError('%s: its anchor "%s" is no rig' % (where, entry["anchor"]))
        targets = list(anchor["targets"]) + list(entry["targets"])
        check_last(where, targets, entry)
        rigs.append(dict(anchor, name=entry["name"], targets=targets))

    bass = [r["name"] for r in rigs if is_bass_name(r["name"])]
    if len(bass) != BASS_RIGS:
        raise DataError("%d rigs are named BASS, not %d" % (len(bass), BASS_RIGS))
    return base, exact, written, derived


def write_rigs(path, written, derived):
    flat, rows = [], []
    for r in written:
        rows.append("    { %s,\n      %s,\n      %d, %d, %d, %d, %s, %s, %s, %s, %s, %s },"
                    % (cstr(r["name"]), cstr(r["description"]), len(flat), len(r["targets"]), r["tl"], r["sl"],
                       opt(r["capture"]), opt(r["pedal"]), "true" if r["defaultCab"] else "false",
                       opt(r["mic1"]), opt(r["mic2"]), "true" if r["exact"] else "false"))
        flat.extend(r["targets"])
    dflat, drows = [], []
    for d in derived:
        drows.append("    { %s, %s,\n      %s,\n      %s, %s, %d, %d },"
                     % (cstr(d["anchor"]), cstr(d["name"]), cstr(d["description"]),
                        opt(d["captureFile"]), opt(d["pedalFile"]), len(dflat), len(d["targets"])))
        dflat.extend(d["targets"])
    with open(path, "w", encoding="ascii") as out:
        out.write("// Generated by tools/gen_factory_rigs.py from tools/data/factory_rigs.json. Do not edit.\n")
        out.write("static constexpr RigTarget kWrittenTargets[] = {\n%s\n};\n\n" % targets_text(flat))
        out.write("static constexpr WrittenRig kWrittenRigs[] = {\n%s\n};\n\n" % "\n".join(rows))
        out.write("static constexpr RigTarget kDerivedTargets[] = {\n%s\n};\n\n" % targets_text(dflat))
        out.write("static constexpr RigDerivation kDerivations[] = {\n%s\n};\n\n" % "\n".join(drows))
        levels = ["    { %s, %sf }," % (cstr(r["name"]), repr(float(r["levelDb"]))) for r in list(written) + list(derived)
                  if "levelDb" in r]
        out.write("static constexpr RigLevel kRigLevels[] = {\n%s\n};\n" % "\n".join(levels + ["    { nullptr, 0.0f },"]))


def write_default(path, base, exact):
    with open(path, "w", encoding="ascii") as out:
        out.write("// Generated by tools/gen_factory_rigs.py from tools/data/factory_rigs.json. Do not edit.\n")
        out.write("static constexpr const char* kBaseRigName = %s;\n" % cstr(base["name"]))
        out.write("static constexpr const char* kBaseRigDescription = %s;\n" % cstr(base["description"]))
        out.write("static constexpr int kBaseRigTlPreset = %d;\n" % base["tlPreset"])
        out.write("static constexpr int kBaseRigSlPreset = %d;\n" % base["slPreset"])
        out.write("static constexpr bool kBaseRigDefaultCab = %s;\n\n" % ("true" if base["defaultCab"] else "false"))
        out.write("static constexpr RigTarget kBaseRigTargets[] = {\n%s\n};\n\n" % targets_text(base["targets"]))
        out.write("static constexpr RigTarget kDefaultRigExact[] = {\n%s\n};\n" % targets_text(exact))


def main(src, params, rigs_out, default_out):
    try:
        data = json.load(open(src, encoding="utf-8"))
        base, exact, written, derived = build(data, load_layout(params), load_unit_switches())
    except DataError as e:
        sys.exit("%s: %s" % (os.path.basename(src), e))
    write_rigs(rigs_out, written, derived)
    write_default(default_out, base, exact)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
