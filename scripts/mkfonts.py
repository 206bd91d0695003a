#!/usr/bin/env python3
"""Makes the control's HXF screen fonts from free bitmap fonts.

The nine scheme fonts come from the PSF console fonts of the Debian package
console-setup-linux; the supplementary font UC-DEF-W.HXF comes from the
unifont.hex file of the package unifont.  Every glyph is placed by its Unicode
code point: the scheme fonts hold 20h-7Eh and A0h-FFh, the arrows up, down,
right and left (U+2191, U+2193, U+2192, U+2190) at 18h-1Bh, and the markers of
the conversational module's list and forms at 02h-05h and 07h (U+263B, U+2665,
U+2666, U+2663, U+2022) from the FullGreek console font of the scheme font's
family and size (the rest of 00h-1Fh and 7Fh-9Fh stays empty), the supplementary font holds every unifont glyph of plane 0 from 80h up.

Kinds of scheme font:
  F  fixed: every glyph keeps its full cell;
  P  proportional: each glyph is trimmed to its ink plus one clear column on
     the right (a glyph of one or two columns of ink, as '.', ',' or ':', gets
     one on its left as well, so that it stands apart from its neighbours: a
     period between two letters reads as one), a glyph without ink (the blank)
     is half a cell wide;
  D  proportional as P, except that the digits, '-', '+', '.' and the blank
     share one width (the read-outs redraw single characters in place).

HXF is plain text: a header line holding "0x" and the hexadecimal code point,
then one line per glyph row, 'O' a set pixel and '.' a clear one.

The text mode's font (--textfont FILE) is the display adapter's own character
set: 256 glyphs of 8 x 16 in code page 437 order, each glyph that of its
character's code point (the code page's symbols for 01h-1Fh and 7Fh), from the
VGA console font where it has the character, else from unifont; 00h is blank.
It is written as a C initializer of 4096 bytes (16 rows per glyph, bit 7 the
left pixel) that the VGA stand-in compiles in.

usage: mkfonts.py --out DIR [--consolefonts DIR] [--unifont FILE]
       mkfonts.py --textfont FILE [--consolefonts DIR] [--unifont FILE]
"""

import argparse
import gzip
import os
import struct
import sys

# file, console font (in the console-fonts folder), kind
SCHEME_FONTS = [
    ("VARNMENU.HXF", "Lat15-Terminus16.psf.gz", "P"),
    ("VARNPARM.HXF", "Lat15-VGA16.psf.gz", "F"),
    ("VARNSQSH.HXF", "Lat15-Terminus12x6.psf.gz", "F"),
    ("VARNDRO.HXF", "Lat15-Terminus32x16.psf.gz", "D"),
    ("VARNTOOL.HXF", "Lat15-VGA16.psf.gz", "F"),
    ("VARNUTIL.HXF", "Lat15-Terminus14.psf.gz", "P"),
    ("CNCDSMLL.HXF", "Lat15-VGA8.psf.gz", "P"),
    ("VARNMESQ.HXF", "Lat15-Terminus14.psf.gz", "P"),
    ("VARNDRO2.HXF", "Lat15-Terminus28x14.psf.gz", "D"),
]
SUPPLEMENTARY = "UC-DEF-W.HXF"

SCHEME_CODES = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))
# The arrows of the keypad indicator, at the codes 18h-1Bh of every scheme
# font, from their Unicode code points.
ARROWS = {0x18: 0x2191, 0x19: 0x2193, 0x1A: 0x2192, 0x1B: 0x2190}
# The markers of the conversational module (the face, the card suits and the
# bullet), at 02h-05h and 07h, from the FullGreek font of the same family and
# size as the scheme font (the Lat15 fonts lack them).
MARKERS = {0x02: 0x263B, 0x03: 0x2665, 0x04: 0x2666, 0x05: 0x2663, 0x07: 0x2022}
MARKER_FAMILY = ("Lat15-", "FullGreek-")
READOUT_CODES = [ord(c) for c in "0123456789-+. "]


class FontError(Exception):
    pass


def read_psf(path):
    """Glyphs of a PSF1 or PSF2 font as {code point: list of rows}, rows as
    lists of 0/1, and the cell width and height."""
    with gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":
        mode, charsize = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, height, bpr = 8, charsize, 1
        off = 4
        table = mode & 6
        glyphs = [data[off + i * charsize: off + (i + 1) * charsize] for i in range(count)]
        pos = off + count * charsize
        uni = {}
        if table:
            for i in range(count):
                seq = False
                while pos + 1 < len(data):
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        seq = True
                    elif not seq:
                        uni.setdefault(u, i)
        else:
            uni = {i: i for i in range(count)}
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, hdr, flags, count, charsize, height, width = struct.unpack_from("<7I", data, 4)
        bpr = (width + 7) // 8
        glyphs = [data[hdr + i * charsize: hdr + (i + 1) * charsize] for i in range(count)]
        pos = hdr + count * charsize
        uni = {}
        if flags & 1:
            for i in range(count):
                end = data.index(b"\xff", pos)
                entry = data[pos:end]
                pos = end + 1
                entry = entry.split(b"\xfe")[0]
                for ch in entry.decode("utf-8", errors="ignore"):
                    uni.setdefault(ord(ch), i)
        else:
            uni = {i: i for i in range(count)}
    else:
        raise FontError("%s: not a PSF font" % path)

    def rows_of(index):
        g = glyphs[index]
        rows = []
        for r in range(height):
            line = g[r * bpr:(r + 1) * bpr]
            bits = int.from_bytes(line, "big")
            total = bpr * 8
            rows.append([(bits >> (total - 1 - c)) & 1 for c in range(width)])
        return rows

    out = {u: rows_of(i) for u, i in uni.items() if i < len(glyphs)}
    return out, width, height


def ink_columns(rows):
    cols = [c for c in range(len(rows[0])) if any(r[c] for r in rows)]
    return (cols[0], cols[-1]) if cols else None


NARROW_INK = 2


def trim(rows, cell_w):
    ink = ink_columns(rows)
    if ink is None:
        w = max(1, cell_w // 2)
        return [[0] * w for _ in rows]
    a, b = ink
    left = [0] if b - a + 1 <= NARROW_INK else []
    return [left + r[a:b + 1] + [0] for r in rows]


def place(rows, width):
    """The ink of a glyph centred in a cell of the given width."""
    ink = ink_columns(rows)
    if ink is None:
        return [[0] * width for _ in rows]
    a, b = ink
    cw = b - a + 1
    left = (width - cw) // 2
    return [[0] * left + r[a:b + 1] + [0] * (width - left - cw) for r in rows]


def scheme_glyphs(glyphs, cell_w, kind, markers=None):
    out = {}
    sources = [(u, u, glyphs) for u in SCHEME_CODES] + [(c, u, glyphs) for c, u in sorted(ARROWS.items())]
    if markers is not None:
        sources += [(c, u, markers) for c, u in sorted(MARKERS.items())]
    for code, u, font in sources:
        if u not in font:
            if code in ARROWS or code in MARKERS:
                raise FontError("no glyph for U+%04X" % u)
            continue
        rows = font[u]
        if kind == "F":
            out[code] = rows
        else:
            out[code] = trim(rows, cell_w)
    if kind == "D":
        widths = []
        for u in READOUT_CODES:
            if u in glyphs:
                ink = ink_columns(glyphs[u])
                if ink:
                    widths.append(ink[1] - ink[0] + 1)
        common = (max(widths) if widths else cell_w - 1) + 1
        for u in READOUT_CODES:
            if u in glyphs:
                out[u] = place(glyphs[u], common)
    return out


def read_unifont(path):
    out = {}
    with open(path, "r", encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or ":" not in line:
                continue
            code, bits = line.split(":", 1)
            u = int(code, 16)
            if u < 0x80 or u > 0xFFFF:
                continue
            n = len(bits)
            if n == 32:
                width = 8
            elif n == 64:
                width = 16
            else:
                continue
            per_row = width // 4
            rows = []
            for r in range(16):
                v = int(bits[r * per_row:(r + 1) * per_row], 16)
                rows.append([(v >> (width - 1 - c)) & 1 for c in range(width)])
            out[u] = rows
    return out


# A console font whose double-line box characters are glyphs of their own.
TEXT_FONT = "FullGreek-VGA16.psf.gz"
CP437_LOW = "\u0000\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
            "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"


def cp437_code_points():
    """The code point shown by each of the 256 characters of code page 437."""
    high = bytes(range(0x80, 0x100)).decode("cp437")
    return [ord(c) for c in CP437_LOW] + list(range(0x20, 0x7F)) + [0x2302] + [ord(c) for c in high]


def read_unifont_8x16(path, wanted):
    out = {}
    with open(path, "r", encoding="ascii") as f:
        for line in f:
            code, _, bits = line.strip().partition(":")
            if not bits or len(bits) != 32:
                continue
            u = int(code, 16)
            if u in wanted:
                out[u] = [int(bits[r * 2:r * 2 + 2], 16) for r in range(16)]
    return out


def text_font_bytes(consolefonts, unifont):
    glyphs, w, h = read_psf(os.path.join(consolefonts, TEXT_FONT))
    if (w, h) != (8, 16):
        raise FontError("%s: not an 8 x 16 font" % TEXT_FONT)
    codes = cp437_code_points()
    uni = read_unifont_8x16(unifont, set(u for u in codes if u not in glyphs))
    out = bytearray()
    for i, u in enumerate(codes):
        if i == 0:
            rows = [0] * 16
        elif u in glyphs:
            rows = [int("".join(str(b) for b in r), 2) for r in glyphs[u]]
        elif u in uni:
            rows = uni[u]
        else:
            raise FontError("no glyph for character %02Xh (U+%04X)" % (i, u))
        out.extend(rows)
    return bytes(out)


def write_text_font(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write("// The text mode's 8 x 16 font in code page 437 order (made by mkfonts.py).\n")
        for i in range(0, len(data), 16):
            f.write(", ".join("0x%02X" % b for b in data[i:i + 16]) + ",\n")
    os.replace(tmp, path)


def write_hxf(path, glyphs, note):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write("HXF font: %s\n" % note)
        for u in sorted(glyphs):
            f.write("0x%04X\n" % u)
            for r in glyphs[u]:
                f.write("".join("O" if b else "." for b in r) + "\n")
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description="Makes the HXF screen fonts.")
    ap.add_argument("--out")
    ap.add_argument("--textfont")
    ap.add_argument("--consolefonts", default="/usr/share/consolefonts")
    ap.add_argument("--unifont", default="/usr/share/unifont/unifont.hex")
    args = ap.parse_args(argv)
    if args.textfont:
        try:
            write_text_font(args.textfont, text_font_bytes(args.consolefonts, args.unifont))
        except (OSError, FontError) as e:
            print("mkfonts: %s" % e, file=sys.stderr)
            return 1
        return 0
    if not args.out:
        ap.error("--out or --textfont is needed")
    os.makedirs(args.out, exist_ok=True)
    try:
        for name, source, kind in SCHEME_FONTS:
            glyphs, cw, ch = read_psf(os.path.join(args.consolefonts, source))
            marker_source = source.replace(*MARKER_FAMILY)
            markers, mw, mh = read_psf(os.path.join(args.consolefonts, marker_source))
            if (mw, mh) != (cw, ch):
                raise FontError("%s is not of the size of %s" % (marker_source, source))
            out = scheme_glyphs(glyphs, cw, kind, markers)
            write_hxf(os.path.join(args.out, name), out,
                      "%s, cell %dx%d, kind %s" % (source, cw, ch, kind))
        uni = read_unifont(args.unifont)
        write_hxf(os.path.join(args.out, SUPPLEMENTARY), uni, "unifont plane 0 from 80h")
    except (OSError, FontError) as e:
        print("mkfonts: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
