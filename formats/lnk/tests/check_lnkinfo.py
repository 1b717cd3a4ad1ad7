#!/usr/bin/env python3
"""Reads the shortcuts the shortcut test made through the platform's shell with lnkinfo
(liblnk) and checks that each one's local path is the target the test expected.
Usage: check_lnkinfo.py MANIFEST
MANIFEST lines (Shift-JIS bytes): shortcut path TAB expected target, both Windows paths
on drive Z: (the Linux root)."""
import subprocess
import sys


def unix_path(windows):
    if windows[:2].upper() != "Z:":
        raise SystemExit("not on drive Z: " + windows)
    return windows[2:].replace("\\", "/")


def local_path(link):
    out = subprocess.run(["lnkinfo", "-c", "windows-932", link], capture_output=True, check=True).stdout
    for line in out.decode("utf-8", "replace").splitlines():
        key, _, value = line.partition(":")
        if key.strip() == "Local path":
            return value.strip()
    return None


def main():
    with open(sys.argv[1], "rb") as f:
        lines = [l for l in f.read().split(b"\n") if l.strip()]
    if not lines:
        raise SystemExit("empty manifest")
    failures = 0
    for line in lines:
        link, target = line.rstrip(b"\r").decode("cp932").split("\t")
        got = local_path(unix_path(link))
        if got is None or got.lower() != target.lower():
            print("%s: lnkinfo reads %r, expected %r" % (link, got, target))
            failures += 1
    print("%d shortcuts read by lnkinfo, %d mismatches" % (len(lines), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
