#!/usr/bin/env python3
"""Checks that each layer of the sources only includes its own folder and the layers below it:
ui -> engine -> dsp / capture / store -> nam / platform. Every quoted #include of a source under
engine/, dsp/, capture/, store/, nam/ or platform/ is read; a path is taken from the top folder
(or, when it names no top folder, relative to the including file). Prints each include that
reaches up and exits 1 when there is one.

The interface's pages keep to their own folders as well: a source under ui/pages/X/ includes
nothing from another page's folder ui/pages/Y/ (what two pages share lives under ui/, beside the
page folders or above them). The sources at the top of ui/pages/ are not held to this.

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
PAGES = ("ui", "pages")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def resolve(root, including_dir, path):
    """The included file's path from the root as a list of folder names, or None when it leaves
    our layers (generated headers)."""
    parts = path.split("/")
    if len(parts) > 1 and parts[0] in LAYERS:
        return [p for p in os.path.normpath(path).split(os.sep)]
    resolved = os.path.relpath(os.path.normpath(os.path.join(including_dir, path)), root)
    parts = resolved.split(os.sep)
    return parts if parts[0] in LAYERS else None


def page_of(parts):
    """The page folder a path from the root lies in (ui/pages/<page>/...), or None."""
    if len(parts) > 3 and tuple(parts[:2]) == PAGES:
        return parts[2]
    return None


def includes(root, top):
    """Each quoted include of the sources under root/top: (source, line number, text, target)."""
    for folder, _, names in sorted(os.walk(os.path.join(root, top))):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            source = os.path.join(folder, name)
            with open(source, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        yield source, number, m.group(1), resolve(root, folder, m.group(1))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    faults = []
    for layer, allowed in sorted(ALLOWED.items()):
        for source, number, text, target in includes(root, layer):
            reached = target[0] if target is not None else None
            if reached is not None and reached != layer and reached not in allowed:
                faults.append("%s:%d includes %s (%s may not reach %s)"
                              % (os.path.relpath(source, root), number, text, layer, reached))
    for source, number, text, target in includes(root, os.path.join(*PAGES)):
        own = page_of(os.path.relpath(source, root).split(os.sep))
        reached = page_of(target) if target is not None else None
        if own is not None and reached is not None and reached != own:
            faults.append("%s:%d includes %s (page %s may not reach page %s)"
                          % (os.path.relpath(source, root), number, text, own, reached))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
