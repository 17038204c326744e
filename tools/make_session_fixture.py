#!/usr/bin/env python3
"""A session chunk made by another encoder (Python's zlib at level 9 and a base64 of our own),
so that the restore is tested against more than its own writer, and the reverse: a decoder of
the program's chunks that owes nothing to JUCE.

    tools/make_session_fixture.py              writes the chunk and its cabinet IR under tests/data/session
    tools/make_session_fixture.py --check      fails when the committed files differ from what it writes
    tools/make_session_fixture.py --decode CHUNK KEY ORIGINAL
                                               fails unless the chunk's copy of file KEY inflates to ORIGINAL

The chunk: "VC2!", the XML byte count (u32 little-endian), the XML, one 0 byte. A file copy is
its zlib stream written as "<byte count>.<characters>", each character carrying the next six
bits of the stream, least significant bit first.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "tests", "data", "session")
CHUNK_NAME = "python-encoded.vornsession"
IR_NAME = "python-cab.wav"

MAGIC = b"VC2!"
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

# The cabinet IR's place on the machine that saved the session: a folder no machine has, so the
# restore has to rebuild the file from its copy.
IR_PATH = "/vorn-session-fixture-gone/Python Cab.wav"

# Plain parameter values, each exactly representable and on its parameter's step.
PARAMS = [
    ("outGain", "-7.5"),
    ("gateThresh", "-55.5"),
    ("ampModel", "1"),
    ("ampGain", "6.25"),
    ("ampBass", "3.5"),
    ("eq3", "-3.5"),
    ("slMix", "0.125"),
    ("transpose", "0"),
]

# Markers of a current session, so that no migration touches the values above.
MARKERS = [
    ("rigKind", "user"),
    ("rigName", "PYTHON RIG"),
    ("quClassic", "0"),
    ("soundV", "1"),
    ("anTrimV", "3"),
    ("brightV", "2"),
    ("dbVer", "2"),
    ("matchV", "2"),
    ("midiMap", "7=outGain;80=hzOn"),
    ("vornVersion", "0.1.0"),
    ("fmtV", "3"),
]


def cabinet_wav():
    """A 48 kHz mono 16-bit IR of 600 samples: a full-scale lead sample, then noise from a fixed
    linear congruential generator under a linear fade (integers only, so every machine agrees)."""
    samples = []
    state = 12345
    n = 600
    for i in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (state >> 8) % 16001 - 8000
        samples.append(30000 if i == 0 else noise * (n - i) // n)
    data = struct.pack("<%dh" % n, *samples)
    rate, channels, bits = 48000, 1, 16
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def encode(data):
    """The count, a dot, then ceil(8n/6) characters of six bits each, least significant first."""
    value = int.from_bytes(data, "little")
    chars = [ALPHABET[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)]
    return "%d.%s" % (len(data), "".join(chars))


def decode(text):
    count, _, chars = text.partition(".")
    n = int(count)
    if len(chars) != (n * 8 + 5) // 6:
        raise ValueError("copy of %d bytes has %d characters" % (n, len(chars)))
    value = 0
    for i, c in enumerate(chars):
        value |= ALPHABET.index(c) << (6 * i)
    return (value & ((1 << (8 * n)) - 1)).to_bytes(n, "little")


def attribute(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")


def session_chunk(ir_bytes):
    packer = zlib.compressobj(9, zlib.DEFLATED, 15)
    stream = packer.compress(ir_bytes) + packer.flush()
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<VORN %s>" % " ".join(
        '%s="%s"' % (k, attribute(v)) for k, v in MARKERS)]
    for pid, value in PARAMS:
        lines.append('  <PARAM id="%s" value="%s"/>' % (pid, value))
    files = [("ampCapture", ""), ("ir0", IR_PATH), ("ir0_data", encode(stream)), ("ir1", ""), ("spaceIr", "")]
    lines.append("  <VORN_FILES %s/>" % " ".join('%s="%s"' % (k, attribute(v)) for k, v in files))
    lines.append("</VORN>")
    xml = ("\r\n".join(lines) + "\r\n").encode("utf-8")
    return MAGIC + struct.pack("<I", len(xml)) + xml + b"\0"


def outputs():
    ir = cabinet_wav()
    return {IR_NAME: ir, CHUNK_NAME: session_chunk(ir)}


def check_copy(chunk_path, key, original_path):
    with open(chunk_path, "rb") as fh:
        chunk = fh.read()
    with open(original_path, "rb") as fh:
        original = fh.read()
    if chunk[:4] != MAGIC:
        return "not a session chunk"
    (length,) = struct.unpack("<I", chunk[4:8])
    if length + 9 != len(chunk) or chunk[-1] != 0:
        return "XML byte count %d does not fit a chunk of %d bytes" % (length, len(chunk))
    root = ET.fromstring(chunk[8 : 8 + length])
    files = root.find("VORN_FILES")
    if files is None or key + "_data" not in files.attrib:
        return "no copy of %s" % key
    if os.path.basename(files.attrib[key]) != os.path.basename(original_path):
        return "%s names %s" % (key, files.attrib[key])
    stream = decode(files.attrib[key + "_data"])
    if stream[0] != 0x78:
        return "the copy is not a zlib stream"
    if zlib.decompress(stream) != original:
        return "the copy of %s does not inflate to %s" % (key, original_path)
    return ""


def main(argv):
    if len(argv) == 4 and argv[0] == "--decode":
        problem = check_copy(argv[1], argv[2], argv[3])
        print(problem or "the copy of %s inflates to the original" % argv[2])
        return 1 if problem else 0
    if argv == ["--check"]:
        stale = []
        for name, data in outputs().items():
            path = os.path.join(OUT_DIR, name)
            if not os.path.isfile(path) or open(path, "rb").read() != data:
                stale.append(name)
        if stale:
            print("stale: %s (run tools/make_session_fixture.py)" % ", ".join(stale))
            return 1
        print("the session fixture is what the script writes")
        return 0
    if argv:
        print(__doc__)
        return 2
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, data in outputs().items():
        with open(os.path.join(OUT_DIR, name), "wb") as fh:
            fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
