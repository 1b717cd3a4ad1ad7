#!/usr/bin/env python3
"""Usage: make_ani.py OUT.ani SPEC
Puts an animated cursor together by hand (no common tool writes them). SPEC is a
Python literal: {"frames": [file, ...], "anih": {"frames": n, "steps": n, "rate": r,
"flags": f}, "rate": [...] or None, "seq": [...] or None, "title": str, "author": str,
"order": [chunk names]} where each file is an icon or cursor file put into one "icon"
chunk."""
import ast
import struct
import sys


def chunk(cid, data):
    pad = b"\0" if len(data) % 2 else b""
    return cid + struct.pack("<I", len(data)) + data + pad


def text(cid, s):
    b = s.encode() + b"\0"
    return chunk(cid, b)


out, spec = sys.argv[1], ast.literal_eval(sys.argv[2])
a = spec["anih"]
parts = {
    "anih": chunk(b"anih", struct.pack("<9I", 36, a["frames"], a["steps"], 0, 0, 0, 0, a["rate"], a["flags"])),
    "rate": chunk(b"rate", b"".join(struct.pack("<I", r) for r in spec["rate"])) if spec.get("rate") else b"",
    "seq": chunk(b"seq ", b"".join(struct.pack("<I", s) for s in spec["seq"])) if spec.get("seq") else b"",
    "info": b"",
    "fram": chunk(b"LIST", b"fram" + b"".join(chunk(b"icon", open(f, "rb").read()) for f in spec["frames"])),
    "junk": chunk(b"junk", b"xyz"),
}
info = b""
if spec.get("title"):
    info += text(b"INAM", spec["title"])
if spec.get("author"):
    info += text(b"IART", spec["author"])
if info:
    parts["info"] = chunk(b"LIST", b"INFO" + info)
order = spec.get("order", ["info", "anih", "rate", "seq", "fram"])
body = b"ACON" + b"".join(parts[o] for o in order)
open(out, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
