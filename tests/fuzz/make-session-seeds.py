#!/usr/bin/env python3
"""Seeds of the session fuzz targets (tests/data/store-fuzz/session), small enough for a fuzzer
to mutate: hand-made chunks of older formats and at the reader's bounds, and shrunk copies of the
chunks the session round-trip test writes.

    tests/fuzz/make-session-seeds.py                 writes the hand-made seeds
    tests/fuzz/make-session-seeds.py --shrink DIR    adds each chunk in DIR, shrunk: at most 40
                                                     parameters and two file copies of at most
                                                     2 KB per chain (the other copies dropped,
                                                     their paths kept), chain B's chunk shrunk
                                                     the same way

The round-trip test writes its chunks into the folder VORN_SESSION_SEEDS names:

    VORN_SESSION_SEEDS=/tmp/chunks build/tests/vorn_tests --gtest_filter=SessionRoundTrip.*
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_session_fixture as fixture  # noqa: E402  (the chunk layout and the copy's base64)

OUT_DIR = os.path.join(ROOT, "tests", "data", "store-fuzz", "session")
MAX_COPY_CHARS = 2048
MAX_PARAMS = 40
MAX_COPIES = 2


def chunk_of(xml_text):
    xml = xml_text.encode("utf-8")
    return fixture.MAGIC + struct.pack("<I", len(xml)) + xml + b"\0"


def copy_of(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, 15)
    return fixture.encode(packer.compress(data) + packer.flush())


def element(tag, attributes, children=""):
    text = " ".join('%s="%s"' % (k, fixture.attribute(str(v))) for k, v in attributes)
    return "<%s %s>%s</%s>" % (tag, text, children, tag) if children else "<%s %s/>" % (tag, text)


def state(markers, params, files=None, chain_b=None):
    body = "".join(element("PARAM", [("id", k), ("value", v)]) for k, v in params)
    if files is not None:
        body += element("VORN_FILES", files)
    if chain_b is not None:
        body += element("CHAIN_B", [("state", fixture.encode(chain_b))])
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + element("VORN", markers, body)


def hand_made():
    ir = fixture.cabinet_wav()
    seeds = {"python-encoded": fixture.session_chunk(ir)}

    # The first format: no fmtV, dbVer, ptOn or version markers; the retired speaker, a negative
    # level, the bright switch under a capture amp, the retired shimmer algorithm, a stale
    # loudness match, and a cab file gone from its place with its copy.
    seeds["format-1-retired-values"] = chunk_of(state(
        [("rigKind", "factory"), ("rigName", "OCTAVE DOOM"), ("pmTight", "1"), ("matchDb", "1.5")],
        [("cabSpeaker", "12"), ("auLevel", "-3"), ("ampBright", "1"), ("anOn", "1"), ("ampModel", "3"),
         ("slAlgo", "4"), ("dbOn", "1")],
        [("ampCapture", "/gone/old capture.nam"), ("ir0", "/gone/Old Cab.wav"), ("ir0_data", copy_of(ir))]))

    # The second format: the ORBIT shimmer of older rigs, the BINARY version unset, cabSpk of
    # the list before last, values out of range and not numbers.
    seeds["format-2-orbit-shimmer"] = chunk_of(state(
        [("fmtV", "2"), ("rigKind", "user"), ("rigName", "ORBIT"), ("brightV", "1"), ("wmMode", "x")],
        [("orShimOn", "1"), ("orOn", "1"), ("orShim", "0.7"), ("orMix", "0.005"), ("cabSpk", "8"),
         ("outGain", "1e308"), ("ampGain", "nan"), ("teqOn", "1"), ("wmMode", "2")]))

    # Chain B's own chunk with a file copy of its own, and a MIDI map.
    inner = chunk_of(state(
        [("fmtV", "3"), ("rigKind", "user"), ("dbVer", "1"), ("soundV", "1")],
        [("ampModel", "2"), ("outGain", "-3")],
        [("irB", "/gone/B Cab.wav"), ("irB_data", copy_of(ir)), ("spaceIr", "")]))
    seeds["chain-b-with-its-own-copy"] = chunk_of(state(
        [("fmtV", "3"), ("rigKind", "user"), ("rigName", "TWO CHAINS"), ("dbVer", "2"), ("matchV", "2"),
         ("soundV", "1"), ("midiMap", "7=outGain;80=B:ampGain")],
        [("outGain", "-6"), ("ptOn", "0")],
        [("ir1", "/gone/Second Cab.wav"), ("ir1_data", copy_of(ir[:300]))],
        chain_b=inner))

    # Damaged copies: one cut short, one whose count disagrees with its characters, one that
    # inflates to nothing. (A copy past the 16 MiB bound costs seconds an input under the
    # sanitizers, so it is the reader's unit test, SessionReader.*, not a seed.)
    whole = copy_of(ir)
    seeds["damaged-copies"] = chunk_of(state(
        [("fmtV", "3"), ("rigKind", "user"), ("soundV", "1")],
        [("outGain", "0")],
        [("ir1", "/gone/Cut.wav"), ("ir1_data", whole[: len(whole) // 2]),
         ("spaceIr", "/gone/Space.wav"), ("spaceIr_data", "99" + whole[whole.index("."):]),
         ("userIr0", "/gone/Empty.wav"), ("userIr0_data", copy_of(b""))]))
    return seeds


def shrink_state(chunk):
    (length,) = struct.unpack("<I", chunk[4:8])
    root = ET.fromstring(chunk[8 : 8 + length])
    params = [c for c in root if c.tag == "PARAM"]
    for extra in params[MAX_PARAMS:]:
        root.remove(extra)
    files = root.find("VORN_FILES")
    if files is not None:
        copies = [k for k, v in files.attrib.items() if k.endswith("_data")]
        kept = [k for k in copies if len(files.attrib[k]) <= MAX_COPY_CHARS][:MAX_COPIES]
        for key in copies:
            if key not in kept:
                del files.attrib[key]
    chain_b = root.find("CHAIN_B")
    if chain_b is not None and "state" in chain_b.attrib:
        chain_b.set("state", fixture.encode(shrink_state(fixture.decode(chain_b.attrib["state"]))))
    return chunk_of('<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode"))


def main(argv):
    os.makedirs(OUT_DIR, exist_ok=True)
    if len(argv) == 2 and argv[0] == "--shrink":
        for name in sorted(os.listdir(argv[1])):
            with open(os.path.join(argv[1], name), "rb") as fh:
                shrunk = shrink_state(fh.read())
            with open(os.path.join(OUT_DIR, os.path.splitext(name)[0]), "wb") as fh:
                fh.write(shrunk)
        return 0
    if argv:
        print(__doc__)
        return 2
    for name, data in hand_made().items():
        with open(os.path.join(OUT_DIR, name), "wb") as fh:
            fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
