#!/usr/bin/env python3
"""Writes a share code made by another encoder (Python's zlib: raw DEFLATE, level 9, 32 KiB
window, memory level 8) so that the reader is tested against more than its own writer.

    tools/make_share_fixture.py tests/data/share/python-zlib.code
"""
import base64
import sys
import zlib

DOCUMENT = (
    '<VORN_SHARE shareFmt="1" minVersion="1.60" app="v1.76.51" name="Zlib &amp; Friends" creator="Py">'
    '<VORN_RIG name="Zlib &amp; Friends" gain="0.625">'
    '<FILES ampCapture="vorn-factory:Captures/Clean/amp one.nam" ir0="/home/someone/IRs/cab.wav"/>'
    '<CHAIN_B><VORN_RIG name="B"><FILES ir1="vorn-factory:IRs/4x12 V30.wav"/></VORN_RIG></CHAIN_B>'
    '</VORN_RIG></VORN_SHARE>'
)


def main():
    out = sys.argv[1]
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    raw = packer.compress(DOCUMENT.encode("utf-8")) + packer.flush()
    code = "VRN1-" + base64.urlsafe_b64encode(raw).decode("ascii").rstrip("=")
    with open(out, "w", encoding="ascii") as fh:
        fh.write(code + "\n")


if __name__ == "__main__":
    main()
