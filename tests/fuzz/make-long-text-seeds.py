#!/usr/bin/env python3
"""Long-text seeds for the text readers: documents that are short on the wire (a share code
inflates them) or plain repetition, whose one text node, attribute or JSON string is long in the
dimension a reader could pay for squared: line ends, entities, escapes. Deterministic: the same
bytes on every run.

    make-long-text-seeds.py codes DIR   the two share codes (about 1 KB and 16 KB), kept as seeds
                                        in tests/data/store-fuzz/text
    make-long-text-seeds.py json DIR    the 2 MB JSON documents, written at run time by
                                        run-store-fuzz.sh: one a settings file, one a capture
"""
import base64
import os
import sys
import zlib

SHARE_HEAD = ('<VORN_SHARE shareFmt="1" minVersion="1.60" app="v1" name="long text" creator="seed">'
              '<VORN_RIG name="long text"><FILES/></VORN_RIG>')


def code_of(xml):
    """A share code: "VRN1-", then the raw deflate stream in unpadded URL-safe base64."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(xml.encode("utf-8")) + packer.flush()
    return "VRN1-" + base64.urlsafe_b64encode(packed).decode("ascii").rstrip("=")


def codes(out):
    seeds = {
        # One text node of the share's root holding 400,000 CR LF (about 1,100 characters).
        "code-of-400000-line-ends": SHARE_HEAD + "<T>" + "\r\n" * 400000 + "x</T></VORN_SHARE>",
        # One attribute of 1,600,000 entities (about 16,000 characters, still a link).
        "code-of-1600000-entities-in-one-attribute":
            SHARE_HEAD.replace('creator="seed"', 'creator="' + "&amp;" * 1600000 + '"') + "</VORN_SHARE>",
    }
    for name, xml in seeds.items():
        with open(os.path.join(out, name), "w", encoding="ascii", newline="") as fh:
            fh.write(code_of(xml))


def json_docs(out):
    escapes = "\\n" * (1 << 20)   # 2 MB of escaped line ends in one string
    seeds = {
        "settings-of-2mb-escapes": '{"showTips": true, "updateNotes": "' + escapes + '"}',
        "capture-of-2mb-escapes": '{"version": "0.5.4", "architecture": "Linear", "metadata": {"gear_type": "'
                                  + escapes + '"}, "config": {"receptive_field": 1, "bias": false}, "weights": [1.0]}',
    }
    for name, text in seeds.items():
        with open(os.path.join(out, name), "w", encoding="ascii", newline="") as fh:
            fh.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("codes", "json"):
        sys.exit(__doc__)
    os.makedirs(sys.argv[2], exist_ok=True)
    (codes if sys.argv[1] == "codes" else json_docs)(sys.argv[2])
