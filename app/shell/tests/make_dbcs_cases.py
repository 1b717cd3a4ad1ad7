#!/usr/bin/env python3
"""Expected results of the string helpers on Shift-JIS (CP932) texts.

Python's cp932 codec decides what a double-byte character is: each text is decoded, the
scan is done over characters, and every position and token is encoded back to CP932
bytes. The helpers under test work on the bytes alone, so a trail byte that equals a
backslash (0x5C in 表, ソ, 能), a quote or a separator shows up as a wrong split.

Output: one case a line, fields separated by blanks, texts as hex of their CP932 bytes
("-" for an empty text):
  find <text> <char code> <first flag> <position>
  tokq <text> <token>:<end> ...        (StrTokenQuoted repeated from each end)
  tok  <text> <token>:<end> ...        (StrToken)
  arg  <text> <name> ...               (StrNextArgument)
  trim <text> <result>
"""
import random
import sys

SEPARATORS = " \t\r\n,="


def hx(text):
    b = text.encode("cp932")
    return b.hex() if b else "-"


def blen(text):
    return len(text.encode("cp932"))


def find(text, ch, first):
    idx = text.find(ch) if first else text.rfind(ch)
    return -1 if idx < 0 else blen(text[:idx])


def token(text, quotes):
    """(token, end in characters) or None, as the tokenizers define them."""
    i, n = 0, len(text)
    while i < n and text[i] in SEPARATORS:
        i += 1
    if i >= n:
        return None
    if quotes and text[i] in "\"'":
        q = text[i]
        j = text.find(q, i + 1)
        if j < 0:
            return text[i + 1:], n
        return text[i + 1:j], j + 1
    j = i
    while j < n and text[j] not in SEPARATORS:
        j += 1
    return text[i:j], j


def all_tokens(text, quotes):
    out, rest, base = [], text, 0
    while True:
        t = token(rest, quotes)
        if t is None:
            return out
        tok, end = t
        base += end
        out.append((tok, blen(text[:base])))
        rest = text[base:]


def arguments(text):
    """File names of a command line: blanks skipped first, quoted names whole, an
    unquoted name up to two characters before the next drive colon, else up to the next
    pair of backslashes, else to the end."""
    out, rest = [], text
    while rest:
        rest = rest.lstrip(" ")
        if not rest:
            break
        if rest[0] == '"':
            j = rest.find('"', 1)
            name, used = (rest[1:], len(rest)) if j < 0 else (rest[1:j], j + 1)
        else:
            stop = len(rest)
            c = rest.find(":", 2)
            if c >= 0:
                stop = c - 2
            else:
                u = rest.find("\\\\", 2)
                if u >= 0:
                    stop = u
            if stop <= 0:
                stop = len(rest)
            name, used = rest[:stop], stop
        name = name.strip(" ")
        if name:
            out.append(name)
        rest = rest[used:]
    return out


FIXED = [
    "表示\\a",
    "C:\\ソフト\\能力.bmp",
    "\\表\\ソ\\能\\",
    "AppTopDir=\"C:\\表 ソ\\能\"",
    "key = '能 表' , next",
    "\"表\"\"ソ\"",
    "  表ソ能  ",
    "\"C:\\a b.bmp\" \"D:\\c d.bmp\"",
    "C:\\a b.bmp D:\\c.bmp",
    "\"C:\\x y.gif\" \\\\srv\\p.bmp",
    "C:\\表 示.bmp D:\\ソ能.bmp",
    "\"C:\\表 ソ.bmp\" \"D:\\能 力.bmp\"",
    "C:\\ソ \\\\srv\\能\\a.bmp",
    "表:能",
    "ソ=表,能\t\"\"",
    "",
]

ALPHABET = list("表ソ能あ亜") + list("\\\"' ,=\t:aC.")


def main():
    out_path = sys.argv[1]
    rnd = random.Random(1142)
    texts = list(FIXED)
    for _ in range(400):
        texts.append("".join(rnd.choice(ALPHABET) for _ in range(rnd.randint(1, 14))))
    lines = []
    for t in texts:
        for ch in "\\\"' :=":
            for first in (1, 0):
                lines.append("find %s %d %d %d" % (hx(t), ord(ch), first, find(t, ch, first)))
        lines.append("tokq %s %s" % (hx(t), " ".join("%s:%d" % (hx(a), e) for a, e in all_tokens(t, True))))
        lines.append("tok %s %s" % (hx(t), " ".join("%s:%d" % (hx(a), e) for a, e in all_tokens(t, False))))
        lines.append("arg %s %s" % (hx(t), " ".join(hx(a) for a in arguments(t))))
        lines.append("trim %s %s" % (hx(t), hx(t.strip(" "))))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d cases in %s" % (len(lines), out_path))


if __name__ == "__main__":
    main()
