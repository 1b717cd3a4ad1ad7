#!/usr/bin/env python3
"""gifmeta.py: reads giflib's dump of a GIF (`gifbuild -d FILE`) on stdin and writes what the
file holds, as the tests expect it, one item a line:
  screen W H
  loop N                      (each looping block, in file order)
  comment HEX                 (each comment block's text, hex-coded, in file order)
  frame X Y W H DELAY DISPOSAL USERINPUT TINDEX INTERLACED
DELAY in 1/100 s; TINDEX -1 when the frame has no transparent index."""
import sys

out = []
control = None
lines = sys.stdin.read().split("\n")
i = 0
frame = None


def flush():
    global frame
    if frame:
        out.append("frame " + " ".join(str(v) for v in frame))
    frame = None


while i < len(lines):
    line = lines[i].strip()
    if line.startswith("screen width"):
        w = int(line.split()[2])
    elif line.startswith("screen height"):
        out.append(f"screen {w} {int(line.split()[2])}")
    elif line.startswith("netscape loop"):
        out.append(f"loop {int(line.split()[2])}")
    elif line == "comment":
        text = []
        i += 1
        while lines[i] != "end":
            text.append(lines[i])
            i += 1
        out.append("comment " + "\n".join(text).encode().hex())
    elif line == "graphics control":
        control = {"disposal": 0, "user": 0, "delay": 0, "tindex": -1}
        i += 1
        while lines[i].strip() != "end":
            f = lines[i].split()
            if f[0] == "disposal":
                control["disposal"] = int(f[2])
            elif f[0] == "user":
                control["user"] = 1 if f[3] == "on" else 0
            elif f[0] == "delay":
                control["delay"] = int(f[1])
            elif f[0] == "transparent":
                control["tindex"] = int(f[2])
            i += 1
    elif line.startswith("image #"):
        flush()
        c = control or {"disposal": 0, "user": 0, "delay": 0, "tindex": -1}
        frame = [0, 0, 0, 0, c["delay"], c["disposal"], c["user"], c["tindex"], 0]
        control = None
    elif line.startswith("image left"):
        frame[0] = int(line.split()[2])
    elif line.startswith("image top"):
        frame[1] = int(line.split()[2])
    elif line == "image interlaced":
        frame[8] = 1
    elif line.startswith("image bits"):
        f = line.split()
        frame[2], frame[3] = int(f[2]), int(f[4])
    i += 1
flush()
print("\n".join(out))
