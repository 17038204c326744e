#!/usr/bin/env python3
"""Checks that each layer of the sources only includes its own folder and the layers below it:
ui -> engine -> dsp / capture / store -> nam / platform. Every quoted #include of a source under
engine/, dsp/, capture/, store/, nam/ or platform/ is read; a path is taken from the top folder
(or, when it names no top folder, relative to the including file). Prints each include that
reaches up and exits 1 when there is one.

Usage: check_layers.py ROOT
"""
import os
import re
import sys

# What each lower layer may include besides itself.
ALLOWED = {
    "dsp": set(),
    "nam": set(),
    "platform": set(),
    "capture": {"nam", "platform"},
    "store": {"platform"},
    "engine": {"dsp", "capture", "store", "nam", "platform"},
}
LAYERS = set(ALLOWED) | {"ui"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(root, including_dir, path):
    """The top folder an include names, or None when it leaves our layers (generated headers)."""
    first = path.split("/", 1)[0]
    if "/" in path and first in LAYERS:
        return first
    resolved = os.path.relpath(os.path.normpath(os.path.join(including_dir, path)), root)
    first = resolved.split(os.sep, 1)[0]
    return first if first in LAYERS else None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    faults = []
    for layer, allowed in sorted(ALLOWED.items()):
        for folder, _, names in sorted(os.walk(os.path.join(root, layer))):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                source = os.path.join(folder, name)
                with open(source, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = layer_of(root, folder, m.group(1))
                        if target is not None and target != layer and target not in allowed:
                            faults.append("%s:%d includes %s (%s may not reach %s)"
                                          % (os.path.relpath(source, root), number, m.group(1), layer, target))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
