#!/usr/bin/env python3
"""Makes the installer tests' cabinets and packages: real MSZIP cabinets by gcab (files
with set times, sub-folders), packages by our builder (instpack.py), and damaged or
hostile ones (cut short, counts past the table, names that leave the folder).

    make_fixtures.py OUTDIR PROBE.EXE
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
import instpack  # noqa: E402

STUB = b'MZ' + bytes(510)  # stands for the program image: the reader looks only at the end


def set_time(path, text):
    """Sets a file's modification time from 'YYYY-MM-DD HH:MM:SS' local time (touch -d)."""
    subprocess.run(['touch', '-d', text, path], check=True)


def write(path, data):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def gcab(cab, folder, names):
    if os.path.exists(cab):
        os.remove(cab)
    subprocess.run(['gcab', '-c', '-z', cab] + names, cwd=folder, check=True)
    with open(cab, 'rb') as f:
        return f.read()


def raw_cab(members, declared=None):
    """An MSCF cabinet with one uncompressed folder; members are (name bytes, data, date,
    time, attributes). Names are written as given, which gcab would not allow. declared
    maps a member's name to the size its entry gives instead of its data's."""
    data = b''.join(m[1] for m in members)
    entries = b''
    offset = 0
    for name, body, date, tm, attr in members:
        size = (declared or {}).get(name, len(body))
        entries += struct.pack('<IIHHHH', size, offset, 0, date, tm, attr) + name + b'\0'
        offset += len(body)
    blocks = b''
    pos = 0
    count = 0
    while pos < len(data) or count == 0:
        piece = data[pos:pos + 32768]
        blocks += struct.pack('<IHH', 0, len(piece), len(piece)) + piece
        pos += len(piece)
        count += 1
        if not piece:
            break
    header_size = 36
    folder_size = 8
    files_offset = header_size + folder_size
    data_offset = files_offset + len(entries)
    total = data_offset + len(blocks)
    header = struct.pack('<4sIIIIIBBHHHHH', b'MSCF', 0, total, 0, files_offset, 0, 3, 1, 1,
                         len(members), 0, 0, 0)
    folder = struct.pack('<IHH', data_offset, count, 0)
    return header + folder + entries + blocks


def dos_date(y, mo, d):
    return ((y - 1980) << 9) | (mo << 5) | d


def dos_time(h, mi, s):
    return (h << 11) | (mi << 5) | (s // 2)


def half(title, folder='', checks=(), commands=(), version='', notice=''):
    return {'title': title, 'version': version, 'notice': notice, 'folder': folder,
            'checks': list(checks), 'commands': list(commands)}


def bmp24(width, height, colour_at):
    """A bottom-up 24-bit BMP file."""
    stride = (width * 3 + 3) & ~3
    rows = b''
    for y in range(height - 1, -1, -1):
        row = b''
        for x in range(width):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        rows += row + bytes(stride - width * 3)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(rows), 0, 0, 54) + info + rows


def main():
    out = sys.argv[1]
    probe = sys.argv[2]
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    rnd = random.Random(17)

    # ---- A folder tree with set times, as gcab's MSZIP cabinet ----
    tree = os.path.join(out, 'tree')
    files = {
        'a.txt': (b'first member\r\n' * 3, '2001-02-03 04:05:06'),
        'sub/b.bin': (bytes(rnd.getrandbits(8) for _ in range(100000)), '2010-07-08 09:10:12'),
        'sub/deep/c.txt': (b'deep', '1999-12-31 23:59:58'),
        'sub/deep/empty.txt': (b'', '2020-02-29 12:00:00'),
        'zeros.bin': (bytes(300000), '2015-06-15 18:30:44'),
    }
    for name, (body, when) in files.items():
        path = os.path.join(tree, name)
        write(path, body)
        set_time(path, when)
    tree_cab = gcab(os.path.join(out, 'tree.cab'), tree, sorted(files))

    # ---- Members larger than the extraction's buffers, in a cabinet larger than them ----
    def noise(n):
        return rnd.getrandbits(8 * n).to_bytes(n, 'little')
    large = os.path.join(out, 'large')
    mixed = b''.join(noise(70000) + b'text between the noise %d\r\n' % i * 900
                     for i in range(20))
    large_files = {
        'big/mixed.bin': mixed,
        'big/noise.bin': noise(700001),
        'small.txt': b'after the large ones',
    }
    for name, body in large_files.items():
        write(os.path.join(large, name), body)
    gcab(os.path.join(out, 'large.cab'), large, sorted(large_files))

    # ---- A package of our builder that reads back its strings, checks and commands ----
    long_notice = 'N' * 508 + 'END'  # 511 bytes: one more would be refused
    ja = half('グリモラ表示', '%ProgramFiles%\\表示\\Glimmora',
              [(1, 'GlimmoClass', '起動中です'), (0, 'a.txt', 'ありません'), (7, 'x', 'y')],
              [('copy a.txt "b c.txt"', 0), ('probe.exe', 1)],
              version='バージョン 1.00', notice='著作権表示')
    en = half('Glimmora Test', '%ProgramFiles%\\Glimmora',
              [(1, 'GlimmoClass', 'It is running'), (0, 'a.txt', 'It is missing')],
              [('copy a.txt "b c.txt"', 0), ('probe.exe', 1), ('', 0)],
              version='Version 1.00', notice=long_notice)
    good = instpack.build(STUB, tree_cab, [ja, en])
    write(os.path.join(out, 'strings.pkg'), good)

    # ---- Damaged and hostile packages (each must be refused) ----
    def patched(data, offset, fmt, value):
        d = bytearray(data)
        struct.pack_into(fmt, d, offset, value)
        return bytes(d)

    trailer = len(good) - 44
    b0off, b0size, b1off, b1size = struct.unpack_from('<IIII', good, trailer)
    write(os.path.join(out, 'bad_cut.pkg'), good[:-100])
    write(os.path.join(out, 'bad_tiny.pkg'), good[-20:])
    write(os.path.join(out, 'bad_tag.pkg'), good[:-16] + b'InstBuilt'.ljust(16, b'\0'))
    write(os.path.join(out, 'upper_tag.pkg'), good[:-16] + b'INSTBUILD'.ljust(16, b'\0'))
    write(os.path.join(out, 'bad_counts.pkg'), patched(good, b0off + 32, '<I', 4))
    write(os.path.join(out, 'bad_hugecount.pkg'), patched(good, b1off + 36, '<I', 0x15555556))
    write(os.path.join(out, 'bad_table.pkg'), patched(good, trailer + 12, '<I', 0x7FFFFFFF))
    write(os.path.join(out, 'bad_smalltable.pkg'), patched(good, trailer + 4, '<I', 36))
    write(os.path.join(out, 'bad_strref.pkg'), patched(good, b1off + 8, '<I', len(good) - 10))
    write(os.path.join(out, 'bad_strwrap.pkg'), patched(good, b1off + 8, '<I', 0xFFFFFFF0))
    instpack.STR_MAX = 512
    write(os.path.join(out, 'bad_long.pkg'),
          instpack.build(STUB, tree_cab, [ja, half('T', 'C:\\x', version='V' * 512)]))
    instpack.STR_MAX = 511
    write(os.path.join(out, 'bad_cabrange.pkg'), patched(good, trailer + 24, '<I', len(good)))
    write(os.path.join(out, 'zero_total.pkg'), instpack.build(STUB, tree_cab, [ja, en], total=0))

    # ---- Attributes: members with every attribute bit the cabinet can carry ----
    d1, t1 = dos_date(2003, 4, 5), dos_time(6, 7, 8)
    attr_members = [
        (b'ro.txt', b'read only', d1, t1, 0x21),
        (b'hidden.txt', b'hidden', d1, t1, 0x22),
        (b'system.txt', b'system', d1, t1, 0x04),
        (b'exec.txt', b'exec bit set', d1, t1, 0x61),
        (b'plain.txt', b'plain', d1, t1, 0x00),
    ]
    write(os.path.join(out, 'attr.cab'), raw_cab(attr_members))

    # ---- Names that would leave the folder: each cabinet holds a good member first ----
    first = (b'ok.txt', b'ok', d1, t1, 0x20)
    evil = {
        'evil_dotdot': b'..\\evil1.txt',
        'evil_deep': b'sub\\..\\..\\evil2.txt',
        'evil_slash': b'sub/../../evil3.txt',
        'evil_drive': b'C:\\evil4.txt',
        'evil_drive_rel': b'C:evil5.txt',
        'evil_abs': b'\\evil6.txt',
        'evil_unc': b'\\\\server\\share\\evil7.txt',
        'evil_dots': b'sub\\...\\..\\evil8.txt',
        'evil_stream': b'ok.txt:evil9',
        # device names: the member's bytes would go to the device, not into a file
        'evil_nul': b'NUL',
        'evil_com1': b'COM1',
        'evil_aux_sub': b'sub\\aux.txt',
        'evil_lpt_dots': b'Lpt9.log. ',
        'evil_con_blank': b'con .txt\\x.txt',
        'evil_prn_deep': b'sub\\Prn.a.b\\x.txt',
    }
    for name, member in evil.items():
        write(os.path.join(out, name + '.cab'),
              raw_cab([first, (member, b'must not be written', d1, t1, 0x20)]))
    evil_cab = raw_cab([first, (b'..\\evil1.txt', b'must not be written', d1, t1, 0x20)])
    write(os.path.join(out, 'evil.pkg'),
          instpack.build(STUB, evil_cab, [half('悪い', 'C:\\x'), half('Evil Test', 'C:\\x')]))

    # ---- An update that breaks off inside a member: cut short, or a member said to be
    # larger than its data (its data blocks end first) ----
    update = [(b'keep.txt', b'new keep', d1, t1, 0x20),
              (b'sub\\app.bin', bytes(rnd.getrandbits(8) for _ in range(100000)), d1, t1, 0x20)]
    update_cab = raw_cab(update)
    write(os.path.join(out, 'update.cab'), update_cab)
    write(os.path.join(out, 'update_cut.cab'), update_cab[:-30000])
    write(os.path.join(out, 'update_long.cab'), raw_cab(update, {b'sub\\app.bin': 200000}))
    # (and an MSZIP cabinet cut inside its second member, big/noise.bin)
    with open(os.path.join(out, 'large.cab'), 'rb') as f:
        large_cab = f.read()
    write(os.path.join(out, 'large_cut.cab'), large_cab[:len(large_cab) * 9 // 10])

    # ---- Reserved members, "$BMP" in capitals among them ----
    reserved = raw_cab([(b'$BMP', b'picture', d1, t1, 0x20), (b'$mask', b'mask', d1, t1, 0x20),
                        (b'$', b'skip', d1, t1, 0x20), (b'readme.txt', b'read me', d1, t1, 0x20)])
    write(os.path.join(out, 'reserved.cab'), reserved)

    # ---- Progress: a total of 10,000,000 with a first member of 2,500,000 bytes ----
    prog = os.path.join(out, 'progress')
    write(os.path.join(prog, 'big1.bin'), bytes(2500000))
    write(os.path.join(prog, 'big2.bin'), bytes(7500000))
    write(os.path.join(out, 'progress.cab'),
          gcab(os.path.join(out, 'progress.cab'), prog, ['big1.bin', 'big2.bin']))
    shutil.rmtree(prog)

    # ---- Packages for the window tests ----
    pkgdir = os.path.join(out, 'pkgfiles')
    os.makedirs(pkgdir)
    shutil.copy(probe, os.path.join(pkgdir, 'probe.exe'))
    write(os.path.join(pkgdir, 'src.txt'), b'source of the copy\r\n')
    write(os.path.join(pkgdir, 'sub', 'data.txt'), b'in a sub-folder\r\n')
    cmd_cab = gcab(os.path.join(out, 'cmds.cab'), pkgdir, ['probe.exe', 'src.txt', 'sub/data.txt'])

    def both(title_en, title_ja, checks_en=(), checks_ja=(), commands=()):
        return [half(title_ja, '%ProgramFiles%\\テスト', checks_ja, commands,
                     'バージョン 2.00', '著作権 テスト'),
                half(title_en, '%ProgramFiles%\\Test', checks_en, commands,
                     'Version 2.00', 'Copyright test')]

    commands = [('COPY src.txt "copied file.txt"', 0), ('probe.exe', 1),
                ('probe.exe first "second arg"', 0)]
    write(os.path.join(out, 'cmds.pkg'), instpack.build(
        STUB, cmd_cab, both('Command Test', 'コマンド テスト', [(0, 'probe.exe', 'missing')],
                            [(0, 'probe.exe', 'ありません')], commands)))
    write(os.path.join(out, 'missing.pkg'), instpack.build(
        STUB, cmd_cab, both('Missing Test', '不足 テスト',
                            [(0, 'nothere.dll', 'nothere.dll is missing')],
                            [(0, 'nothere.dll', 'nothere.dll がありません')],
                            [('copy src.txt should-not.txt', 0)])))
    write(os.path.join(out, 'running.pkg'), instpack.build(
        STUB, cmd_cab, both('Running Test', '起動中 テスト',
                            [(1, 'InstTestRunningClass', 'The test program is running.')],
                            [(1, 'InstTestRunningClass', 'テストが起動しています。')])))
    # A splash picture: a 240 x 120 red panel with a green bar, its mask black there and
    # white around a transparent corner.
    def picture(x, y):
        if x < 40 and y < 40:
            return (0, 0, 0)  # transparent corner: black in the picture, white in the mask
        return (0, 200, 0) if 50 <= y < 70 else (220, 20, 20)

    def mask(x, y):
        return (255, 255, 255) if x < 40 and y < 40 else (0, 0, 0)

    write(os.path.join(pkgdir, '$bmp'), bmp24(240, 120, picture))
    write(os.path.join(pkgdir, '$mask'), bmp24(240, 120, mask))
    splash_cab = gcab(os.path.join(out, 'splash.cab'), pkgdir, ['$bmp', '$mask', 'src.txt'])
    write(os.path.join(out, 'splash.pkg'),
          instpack.build(STUB, splash_cab, both('Splash Test', 'スプラッシュ テスト')))
    write(os.path.join(out, 'notitle.pkg'),
          instpack.build(STUB, cmd_cab, [half('', '', version='', notice=''),
                                         half('', '', version='', notice='')]))
    write(os.path.join(out, 'stamp'), b'%d\n' % int(time.time()))


if __name__ == '__main__':
    main()
