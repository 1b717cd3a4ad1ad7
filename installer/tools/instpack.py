#!/usr/bin/env python3
"""Package builder of the installer: appends a cabinet, the two language blocks and the
trailer to the installer program (bilsetup.exe).

    instpack.py pack --stub bilsetup.exe --cab product.cab --desc product.txt --out setup.exe
    instpack.py show PACKAGE        (prints what a package holds; a check of a built one)

Package layout after the program image (little-endian u32 everywhere, absolute offsets):
the cabinet; the string pool and the table of block 0 (Japanese); the same of block 1
(English); the 44-byte trailer (offsets and sizes of both tables, the total of the
members' uncompressed sizes, the cabinet's offset and length, the tag "InstBuild").
Strings carry no terminating zero and are stored exclusive-or'ed with KEY.

The description is a UTF-8 text with a section per language:

    [ja]                      (block 0)      [en]   (block 1)
    title = ...
    version = ...
    notice = ...
    folder = %ProgramFiles%\\Product
    check = window CLASSNAME | message shown when a window of that class is running
    check = file NAME | message shown when NAME is missing after installation
    command = nowait COMMAND LINE          (started, not waited for)
    command = wait PROGRAM                 (started in the folder and waited for)
    command = nowait copy SOURCE DEST      (the installer's built-in copy)

Texts are stored in the Japanese code page (932), which leaves English text as it is.
"""
import struct
import sys

KEY = 0xA7               # the installer's scrambling byte (installer/instcore.h)
TAG = b'InstBuild'
STR_MAX = 511            # longest string the installer accepts
CHECK_KINDS = {'file': 0, 'window': 1}
LANGS = ('ja', 'en')     # block 0, block 1


class PackError(Exception):
    pass


def scramble(data):
    return bytes(b ^ KEY for b in data)


def encode(text, what):
    data = text.encode('cp932') if isinstance(text, str) else bytes(text)
    if len(data) > STR_MAX:
        raise PackError('%s is %d bytes long; the installer takes at most %d' % (what, len(data), STR_MAX))
    return data


def empty_half():
    return {'title': '', 'version': '', 'notice': '', 'folder': '', 'checks': [], 'commands': []}


def read_desc(path):
    """The two language halves of a description file: [ja half, en half]."""
    halves = {lang: empty_half() for lang in LANGS}
    current = None
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip('\r\n')
            stripped = line.strip()
            if not stripped or stripped.startswith('#'):
                continue
            where = '%s:%d' % (path, number)
            if stripped.startswith('[') and stripped.endswith(']'):
                current = stripped[1:-1].strip()
                if current not in halves:
                    raise PackError('%s: unknown language [%s]' % (where, current))
                continue
            if current is None or '=' not in line:
                raise PackError('%s: expected a [ja] or [en] section and key = value' % where)
            key, value = line.split('=', 1)
            key = key.strip()
            value = value.strip()
            half = halves[current]
            if key in ('title', 'version', 'notice', 'folder'):
                half[key] = value
            elif key == 'check':
                head, _, message = value.partition('|')
                parts = head.split(None, 1)
                if len(parts) != 2 or parts[0] not in CHECK_KINDS:
                    raise PackError('%s: check = file|window NAME | MESSAGE' % where)
                half['checks'].append((CHECK_KINDS[parts[0]], parts[1].strip(), message.strip()))
            elif key == 'command':
                parts = value.split(None, 1)
                if len(parts) != 2 or parts[0] not in ('wait', 'nowait'):
                    raise PackError('%s: command = wait|nowait COMMAND' % where)
                half['commands'].append((parts[1], 1 if parts[0] == 'wait' else 0))
            else:
                raise PackError('%s: unknown key %s' % (where, key))
    return [halves[lang] for lang in LANGS]


def cab_members(cab):
    """(name, uncompressed size, date, time, attributes) of every member of an MSCF cabinet."""
    if len(cab) < 36 or cab[:4] != b'MSCF':
        raise PackError('not a cabinet')
    files_offset = struct.unpack_from('<I', cab, 16)[0]
    count = struct.unpack_from('<H', cab, 28)[0]
    members = []
    at = files_offset
    for _ in range(count):
        if at + 16 > len(cab):
            raise PackError('cabinet cut short')
        size, _offset, _folder, date, time, attribs = struct.unpack_from('<IIHHHH', cab, at)
        end = cab.index(b'\0', at + 16)
        members.append((cab[at + 16:end], size, date, time, attribs))
        at = end + 1
    return members


def block(half, base, what):
    """String pool and table of one language half, the pool starting at offset base.
    Returns (pool + table, offset of the table, size of the table)."""
    pool = bytearray()

    def ref(text, name):
        data = encode(text, '%s %s' % (what, name))
        offset = base + len(pool) if data else 0
        pool.extend(scramble(data))
        return struct.pack('<II', offset, len(data))

    table = bytearray()
    for key in ('title', 'version', 'notice', 'folder'):
        table += ref(half[key], key)
    table += struct.pack('<II', len(half['checks']), len(half['commands']))
    for kind, name, message in half['checks']:
        table += struct.pack('<I', kind) + ref(name, 'check name') + ref(message, 'check message')
    for command, wait in half['commands']:
        table += ref(command, 'command') + struct.pack('<I', wait)
    return bytes(pool) + bytes(table), base + len(pool), len(table)


def build(stub, cab, halves, total=None):
    """The whole package: stub, cabinet, both blocks, trailer. total defaults to the sum
    of the cabinet's member sizes."""
    if total is None:
        total = sum(m[1] for m in cab_members(cab))
    out = bytearray(stub)
    cab_offset = len(out)
    out += cab
    places = []
    for half, lang in zip(halves, LANGS):
        data, table_offset, table_size = block(half, len(out), '[%s]' % lang)
        out += data
        places.append((table_offset, table_size))
    out += struct.pack('<IIIIIII16s', places[0][0], places[0][1], places[1][0], places[1][1],
                       total, cab_offset, len(cab), TAG)
    if len(out) > 0xFFFFFFFF:
        raise PackError('the package is larger than 4 GB')
    return bytes(out)


def read_package(data):
    """Reads a package back: (trailer fields, [half, half]) with the texts decoded."""
    fields = struct.unpack_from('<IIIIIII16s', data, len(data) - 44)

    def string(offset, count):
        return scramble(data[offset:offset + count]).decode('cp932')

    halves = []
    for offset, size in ((fields[0], fields[1]), (fields[2], fields[3])):
        t = data[offset:offset + size]
        half = empty_half()
        for i, key in enumerate(('title', 'version', 'notice', 'folder')):
            half[key] = string(*struct.unpack_from('<II', t, i * 8))
        checks, commands = struct.unpack_from('<II', t, 32)
        at = 40
        for _ in range(checks):
            kind, no, nc, mo, mc = struct.unpack_from('<IIIII', t, at)
            half['checks'].append((kind, string(no, nc), string(mo, mc)))
            at += 20
        for _ in range(commands):
            co, cc, wait = struct.unpack_from('<III', t, at)
            half['commands'].append((string(co, cc), wait))
            at += 12
        halves.append(half)
    return fields, halves


def main(argv):
    if len(argv) >= 2 and argv[1] == 'show':
        with open(argv[2], 'rb') as f:
            fields, halves = read_package(f.read())
        print('total %d, cabinet at %d, %d bytes, tag %r' % (fields[4], fields[5], fields[6],
                                                             fields[7].rstrip(b'\0')))
        for lang, half in zip(LANGS, halves):
            print('[%s] %r' % (lang, half))
        return 0
    if len(argv) < 2 or argv[1] != 'pack':
        print(__doc__, file=sys.stderr)
        return 2
    args = {}
    rest = argv[2:]
    while rest:
        if len(rest) < 2 or not rest[0].startswith('--'):
            print(__doc__, file=sys.stderr)
            return 2
        args[rest[0][2:]] = rest[1]
        rest = rest[2:]
    for need in ('stub', 'cab', 'desc', 'out'):
        if need not in args:
            print('instpack.py pack: --%s is missing' % need, file=sys.stderr)
            return 2
    try:
        with open(args['stub'], 'rb') as f:
            stub = f.read()
        with open(args['cab'], 'rb') as f:
            cab = f.read()
        data = build(stub, cab, read_desc(args['desc']))
    except (PackError, OSError, UnicodeError) as e:
        print('instpack.py: %s' % e, file=sys.stderr)
        return 1
    tmp = args['out'] + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    import os
    os.replace(tmp, args['out'])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
