#!/usr/bin/env python3
"""Writes the new-size dialog's preset tables into the program folder: newSizee.tbl
from newsize_en.txt and newSizej.tbl from newsize_ja.txt, in the program's code pages
(the Japanese one in Shift-JIS), with Windows line ends. Lines starting with ';' are
notes and stay out."""
import os
import sys

src, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
for name, table in (("newsize_en.txt", "newSizee.tbl"), ("newsize_ja.txt", "newSizej.tbl")):
    with open(os.path.join(src, name), encoding="utf-8") as f:
        lines = [l.rstrip("\r\n") for l in f if not l.startswith(";")]
    with open(os.path.join(out, table), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp932"))
