#!/usr/bin/env python3
"""Makes the control's help-picture files, BMP pictures and picture containers
from text sources of drawings.

A source holds screens, each of them an id and its elements, one a line, in
the help-picture file's units of 50 pixels from the window's top-left corner:

  screen ID
  line STYLE COLOUR X1 Y1 X2 Y2          style 0 solid, 1 dashed
  arc COLOUR CX CY RADIUS START END      angles in degrees
  circle COLOUR CX CY RADIUS
  cross X Y
  text X Y SMALL1 SMALL2 CENTRED "TEXT"  flags 0 or 1; UTF-8 text

Blank lines and everything after a '#' outside the quotes are skipped.  The
file written (little-endian): int16 count of screens; per screen int32 offset
and int16 id; at each offset the five int16 counts, the lines (22 bytes), the
arcs (24), the circles (16), the crosses (8), the text headers (16) and the
texts with their NUL.

With --bmps, the sources are of BMP pictures and picture containers instead.
Such a source holds pictures, each started by a header line and drawn by the
element lines after it, in pixels of the picture (x to the right, y down
from the top-left corner):

  container FILE             the following entries go into this container
  entry NAME W H [BITS]      a picture of the current container, named NAME
  bmp FILE W H [BITS]        a picture written as a file of its own
  background C               the whole picture in colour C
  pixel C X Y
  line C X1 Y1 X2 Y2
  rect C X1 Y1 X2 Y2         outline; box: filled
  box C X1 Y1 X2 Y2
  circle C CX CY R           outline; disc: filled
  disc C CX CY R
  arc C CX CY R START END    degrees, counter-clockwise from the right
  fill C X Y                 the area of (X, Y)'s colour filled with C

BITS is 1, 2, 4 (the default), 8 or 24.  A colour C is a screen colour 0-15
or, in a 24-bit picture, 0xRRGGBB.  A picture starts in colour 15.  FILE is
relative to the output folder ('/' separates folders).  Blank lines and
everything after a '#' are skipped.

The BMP files: 14-byte file header, 40-byte information header, palette,
rows bottom-up, each padded to 4 bytes.  An indexed picture's palette entry
k holds the screen's default colour of the screen colour that the reader's
swap gives index k (1 and 4, 3 and 6, 9 and 12, 11 and 14 exchanged), and a
pixel of screen colour c holds that swap of c; entries above 15 are black.
A container (little-endian): "bmps", int32 count, int32 base offset (just
past the table), count entries of 92 bytes (name, 80 bytes with its NUL; two
int32 0; int32 offset of the image from the base), then the images.

usage: mkpictures.py --out FILE SOURCE
       mkpictures.py --bmps DIR SOURCE...
"""

import argparse
import os
import math
import shlex
import struct
import sys


class SourceError(Exception):
    pass


def parse(path):
    screens = []
    with open(path, "r", encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            try:
                words = shlex.split(raw, comments=True)
            except ValueError as e:
                raise SourceError("%s line %d: %s" % (path, number, e))
            if not words:
                continue
            kind, args = words[0], words[1:]
            try:
                if kind == "screen":
                    screens.append({"id": int(args[0]), "line": [], "arc": [], "circle": [],
                                    "cross": [], "text": []})
                    continue
                if not screens:
                    raise SourceError("%s line %d: an element before the first screen" % (path, number))
                s = screens[-1]
                if kind == "line" and len(args) == 6:
                    s["line"].append((int(args[0]), int(args[1])) + tuple(float(a) for a in args[2:]))
                elif kind == "arc" and len(args) == 6:
                    s["arc"].append((int(args[0]),) + tuple(float(a) for a in args[1:]))
                elif kind == "circle" and len(args) == 4:
                    s["circle"].append((int(args[0]),) + tuple(float(a) for a in args[1:]))
                elif kind == "cross" and len(args) == 2:
                    s["cross"].append(tuple(float(a) for a in args))
                elif kind == "text" and len(args) == 6:
                    s["text"].append((float(args[0]), float(args[1]), int(args[2]), int(args[3]),
                                      int(args[4]), args[5].encode("utf-8")))
                else:
                    raise SourceError("%s line %d: cannot read %r" % (path, number, raw.strip()))
            except (ValueError, IndexError):
                raise SourceError("%s line %d: cannot read %r" % (path, number, raw.strip()))
    if not screens:
        raise SourceError("%s: no screen" % path)
    return screens


def screen_bytes(s):
    out = struct.pack("<5h", len(s["line"]), len(s["arc"]), len(s["circle"]), len(s["cross"]),
                      len(s["text"]))
    for style, colour, x1, y1, x2, y2 in s["line"]:
        out += struct.pack("<3h4f", style, 0, colour, x1, y1, x2, y2)
    for colour, cx, cy, r, a0, a1 in s["arc"]:
        out += struct.pack("<2h5f", 0, colour, cx, cy, r, a0, a1)
    for colour, cx, cy, r in s["circle"]:
        out += struct.pack("<2h3f", 0, colour, cx, cy, r)
    for x, y in s["cross"]:
        out += struct.pack("<2f", x, y)
    for x, y, small1, small2, centred, text in s["text"]:
        out += struct.pack("<2f4h", x, y, small1, small2, centred, len(text) + 1)
    for t in s["text"]:
        out += t[5] + b"\0"
    return out


def picture_file(screens):
    bodies = [screen_bytes(s) for s in screens]
    offset = 2 + 6 * len(screens)
    index = b""
    for s, body in zip(screens, bodies):
        index += struct.pack("<ih", offset, s["id"])
        offset += len(body)
    return struct.pack("<h", len(screens)) + index + b"".join(bodies)


# The screen's default colours (the 16-colour mode's DAC, 0-63 per component
# scaled to 0-255).
SCREEN_RGB = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
SWAP = {1: 4, 4: 1, 3: 6, 6: 3, 9: 12, 12: 9, 11: 14, 14: 11}


def swap(c):
    return SWAP.get(c, c)


class Picture:
    def __init__(self, where, kind, name, width, height, bits):
        if bits not in (1, 2, 4, 8, 24):
            raise SourceError("%s: bits per pixel %d" % (where, bits))
        if width < 1 or height < 1:
            raise SourceError("%s: size %d x %d" % (where, width, height))
        self.kind, self.name, self.width, self.height, self.bits = kind, name, width, height, bits
        self.px = [[15] * width for _ in range(height)]

    def colour(self, word, where):
        if word.lower().startswith("0x"):
            if self.bits != 24 or len(word) != 8:
                raise SourceError("%s: colour %s" % (where, word))
            v = int(word[2:], 16)
            return ("rgb", (v >> 16) & 255, (v >> 8) & 255, v & 255)
        c = int(word)
        if not 0 <= c <= 15 or (self.bits < 4 and swap(c) >= (1 << self.bits)):
            raise SourceError("%s: colour %s" % (where, word))
        return c

    def put(self, c, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = c

    def line(self, c, x1, y1, x2, y2):
        dx, dy = abs(x2 - x1), -abs(y2 - y1)
        sx, sy = (1 if x1 < x2 else -1), (1 if y1 < y2 else -1)
        err = dx + dy
        while True:
            self.put(c, x1, y1)
            if x1 == x2 and y1 == y2:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x1 += sx
            if e2 <= dx:
                err += dx
                y1 += sy

    def rect(self, c, x1, y1, x2, y2, filled):
        x1, x2 = sorted((x1, x2))
        y1, y2 = sorted((y1, y2))
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                if filled or y in (y1, y2) or x in (x1, x2):
                    self.put(c, x, y)

    def circle(self, c, cx, cy, r, filled):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = math.hypot(x - cx, y - cy)
                if d <= r + 0.5 and (filled or d >= r - 0.5):
                    self.put(c, x, y)

    def arc(self, c, cx, cy, r, start, end):
        while end < start:
            end += 360
        steps = max(8, int(abs(end - start) * r / 20) + 1)
        last = None
        for i in range(steps + 1):
            a = math.radians(start + (end - start) * i / steps)
            p = (int(round(cx + r * math.cos(a))), int(round(cy - r * math.sin(a))))
            if last:
                self.line(c, last[0], last[1], p[0], p[1])
            last = p

    def fill(self, c, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return
        old = self.px[y][x]
        if old == c:
            return
        todo = [(x, y)]
        while todo:
            x, y = todo.pop()
            if 0 <= x < self.width and 0 <= y < self.height and self.px[y][x] == old:
                self.px[y][x] = c
                todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]

    def bmp(self):
        bits, w, h = self.bits, self.width, self.height
        row_size = (bits * w + 31) // 32 * 4
        palette = b""
        if bits != 24:
            for k in range(1 << bits):
                r, g, b = SCREEN_RGB[swap(k)] if k < 16 else (0, 0, 0)
                palette += bytes((b, g, r, 0))
        rows = b""
        for y in range(h - 1, -1, -1):
            row = bytearray(row_size)
            for x, c in enumerate(self.px[y]):
                if bits == 24:
                    r, g, b = c[1:] if isinstance(c, tuple) else SCREEN_RGB[c]
                    row[3 * x:3 * x + 3] = bytes((b, g, r))
                else:
                    bit = x * bits
                    row[bit // 8] |= swap(c) << (8 - bits - bit % 8)
            rows += bytes(row)
        offset = 14 + 40 + len(palette)
        head = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(rows), 2835, 2835,
                           0 if bits == 24 else 1 << bits, 0)
        return head + info + palette + rows


def bmp_parse(path):
    pictures, containers = [], {}
    container = current = None
    with open(path, "r", encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = "%s line %d" % (path, number)
            try:
                words = shlex.split(raw, comments=True)
                if not words:
                    continue
                kind, args = words[0], words[1:]
                if kind == "container" and len(args) == 1:
                    container = args[0]
                    containers.setdefault(container, [])
                    continue
                if kind in ("entry", "bmp") and len(args) in (3, 4):
                    bits = int(args[3]) if len(args) == 4 else 4
                    p = Picture(where, kind, args[0], int(args[1]), int(args[2]), bits)
                    if kind == "entry":
                        if container is None:
                            raise SourceError("%s: an entry before the first container" % where)
                        if len(args[0].encode("ascii")) > 79:
                            raise SourceError("%s: name too long" % where)
                        containers[container].append(p)
                    else:
                        pictures.append(p)
                    current = p
                    continue
                if current is None:
                    raise SourceError("%s: an element before the first picture" % where)
                p = current
                c = p.colour(args[0], where) if args else None
                n = [int(a) for a in args[1:]]
                if kind == "background" and len(args) == 1:
                    p.rect(c, 0, 0, p.width - 1, p.height - 1, True)
                elif kind == "pixel" and len(n) == 2:
                    p.put(c, *n)
                elif kind == "line" and len(n) == 4:
                    p.line(c, *n)
                elif kind in ("rect", "box") and len(n) == 4:
                    p.rect(c, *n, kind == "box")
                elif kind in ("circle", "disc") and len(n) == 3:
                    p.circle(c, *n, kind == "disc")
                elif kind == "arc" and len(n) == 5:
                    p.arc(c, *n)
                elif kind == "fill" and len(n) == 2:
                    p.fill(c, *n)
                else:
                    raise SourceError("%s: cannot read %r" % (where, raw.strip()))
            except (ValueError, IndexError, UnicodeEncodeError):
                raise SourceError("%s: cannot read %r" % (where, raw.strip()))
    return pictures, containers


def container_bytes(entries):
    base = 12 + 92 * len(entries)
    table, images = b"", b""
    for p in entries:
        table += p.name.encode("ascii").ljust(80, b"\0") + struct.pack("<iii", 0, 0, len(images))
        images += p.bmp()
    return b"bmps" + struct.pack("<ii", len(entries), base) + table + images


def bmp_write(out_dir, name, data):
    path = os.path.join(out_dir, *name.split("/"))
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description="Makes a help-picture file.")
    ap.add_argument("--out")
    ap.add_argument("--bmps", metavar="DIR")
    ap.add_argument("sources", nargs="+")
    args = ap.parse_args(argv)
    if (args.out is None) == (args.bmps is None) or (args.out and len(args.sources) != 1):
        ap.error("give --out FILE SOURCE or --bmps DIR SOURCE...")
    args.source = args.sources[0]
    try:
        if args.bmps:
            for source in args.sources:
                pictures, containers = bmp_parse(source)
                for p in pictures:
                    bmp_write(args.bmps, p.name, p.bmp())
                for name, entries in containers.items():
                    bmp_write(args.bmps, name, container_bytes(entries))
            return 0
        data = picture_file(parse(args.source))
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        tmp = args.out + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, args.out)
    except (OSError, SourceError) as e:
        print("mkpictures: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
