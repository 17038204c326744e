#!/usr/bin/env python3
"""Writes the credits of everything that ships: the factory content under assets/content
(captures and IRs, each credited to the author and terms its file name states:
"Title (Author, Licence).wav" or "Title (Author).nam") and the files embedded in the program
(tools/data/credits.csv). The About panel shows the result, so the credits follow the content.

Usage: gen_credits.py credits.csv assets_dir assets_manifest.csv out.inc

The output is a list of C++ string literals, one credits line each, in a fixed order: authors
by name with VORN last, their files in natural order. A content file without an author in its
name, an embedded file that does not exist, or a licence text the credits point to that does
not ship beside the files, stops the build.
"""
import csv
import fnmatch
import os
import re
import sys

from gen_params import cstr

NAME = re.compile(r"^(?P<title>.*\S)\s+\((?P<who>[^()]+)\)$")


def natural_key(text):
    return [(0, int(p)) if p.isdigit() else (1, p.casefold()) for p in re.split(r"(\d+)", text) if p]


def read_table(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = [line for line in f if line.strip() and not line.lstrip().startswith("#")]
    return list(csv.DictReader(rows))


def author_order(name):
    return (name == "VORN", name.casefold())


def joined(names):
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def main():
    table_path, assets, manifest_path, out_path = sys.argv[1:5]
    table = read_table(table_path)
    with open(manifest_path, encoding="utf-8", newline="") as f:
        manifest = [row[0] for row in csv.reader(f) if row]

    licences = {r["source"]: r["licence"] for r in table if r["kind"] == "content-licence"}
    licence_texts = {r["source"]: r["shown"] for r in table if r["kind"] == "content-licence"}

    def licence_text(folder):
        """The file that holds a folder's licence text: the credits point to it, so it must ship."""
        name = licence_texts.get(folder, "")
        if not name or not os.path.isfile(os.path.join(assets, "content", folder, name)):
            sys.exit("%s: the licence text %r does not ship in the folder" % (folder, name))
        return name
    marks = {r["source"]: r["author"] for r in table if r["kind"] == "content-mark"}
    names = {r["source"]: r["author"] for r in table if r["kind"] == "author"}
    ir_summaries = {r["source"]: r["shown"] for r in table if r["kind"] == "author"}

    def content(folder, extension):
        """(author, licence, title, note) for every file of one content folder."""
        entries = []
        directory = os.path.join(assets, "content", folder)
        for name in sorted(os.listdir(directory)):
            stem, ext = os.path.splitext(name)
            if ext.lower() != extension:
                continue
            m = NAME.match(stem)
            if not m:
                sys.exit("%s/%s: the file name names no author" % (folder, name))
            parts = [p.strip() for p in m.group("who").split(",")]
            who, licence = parts[0], (parts[1] if len(parts) > 1 else licences.get(folder, ""))
            if not licence:
                sys.exit("%s/%s: no licence in the name and none for the folder" % (folder, name))
            note = ""
            if who in marks:
                note, who = " (marked %s)" % who, marks[who]
            who = re.sub(r"\s+original$", "", who)
            entries.append((who, licence, m.group("title"), note))
        return entries

    def embedded(kind):
        found = []
        for r in (r for r in table if r["kind"] == kind):
            files = [n for n in manifest if fnmatch.fnmatchcase(n, r["source"])]
            if not files:
                sys.exit("%s: no embedded file matches %s" % (kind, r["source"]))
            found.append((r, len(files)))
        return found

    def grouped(entries):
        groups = {}
        for who, licence, title, note in entries:
            groups.setdefault((who, licence), []).append(title + note)
        return sorted(groups.items(), key=lambda item: (author_order(item[0][0]), item[0][1]))

    def author_lines(entries, noun, summaries):
        lines = []
        for (who, licence), titles in grouped(entries):
            count = "%d %s%s" % (len(titles), noun, "" if len(titles) == 1 else "s")
            lines.append("- %s: %s, %s" % (names.get(who, who), summaries.get(who, count), licence))
            lines += ["    " + t for t in sorted(titles, key=natural_key)]
        return lines

    irs = content("irs", ".wav")
    irs += [(r["author"], r["licence"], r["shown"], " (built in)") for r, _ in embedded("embedded-ir")]
    captures = content("captures", ".nam")
    contributors = sorted({who for who, *_ in captures}, key=author_order)

    lines = ["CAB IR CREDITS - THANK YOU"] + author_lines(irs, "IR", ir_summaries) + [""]
    lines += ["COMMUNITY CAPTURE CREDITS - THANK YOU",
              "- COMMUNITY captures by %s: separate \".nam\" files under %s, the licence text in "
              "\"%s\" in the Captures folder." % (joined(contributors), licences.get("captures", ""),
                                                 licence_text("captures"))]
    lines += author_lines(captures, "capture", {}) + [""]
    lines += ["BUILT-IN CAPTURES AND SAMPLES"]
    for kind in ("embedded-capture", "embedded-sample"):
        for r, n in embedded(kind):
            what = ("%d %s" % (n, r["shown"])) if n > 1 else r["shown"]
            lines.append("- %s: %s, %s" % (r["author"], what, r["licence"]))

    os.makedirs(os.path.dirname(out_path) or ".", exist_ok=True)
    text = "// Generated by tools/gen_credits.py from assets/content and tools/data/credits.csv.\n"
    text += "".join("%s,\n" % cstr(line) for line in lines)
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(text)
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main()
