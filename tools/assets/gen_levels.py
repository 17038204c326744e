#!/usr/bin/env python3
"""Writes the multi-capture amp's five level tables into the given folder (default assets/).

Each table maps a bank's gain steps to the level, in dB, at which that capture was taken; the
amp keeps the negated value as the capture's level trim. Key order and spacing differ from
table to table on purpose: readers must take the files as JSON objects, not as fixed text.
"""
import os
import sys

TABLES = {
    "rizuvirur_blast1_levelmeta.json":
        '{"gpre":0.48,"g010":2.07,"g025":1.04,"g050":0.47,"g075":0.47,"g100":-0.39}',
    "rizuvirur_blast2_levelmeta.json":
        '{"g010":0.31,"g025":0.12,"g050":-0.28,"g075":-0.2,"g100":-1.46,"gpre":-0.28}',
    "rizuvirur_clean1_levelmeta.json":
        '{"g010":-7.19,"g025":-8.11,"gpre":-7.0,"g050":-8.26,"g075":-8.33,"g100":-8.57}',
    "rizuvirur_clean2_levelmeta.json":
        '{"g100":-8.12,"g075":-7.82,"g050":-7.16,"g025":-7.16,"g010":-6.84,"gpre":-7.61}',
    "rizuvirur_crunch_levelmeta.json":
        '{"g010": 8.69, "g025": 3.03, "g050": 1.84, "g075": 1.92, "g100": 1.96}\n',
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "assets")
    os.makedirs(out, exist_ok=True)
    for name, text in TABLES.items():
        with open(os.path.join(out, name), "w", encoding="ascii", newline="") as fh:
            fh.write(text)


if __name__ == "__main__":
    main()
