#!/usr/bin/env python3
"""Makes the control's help-picture files from text sources of drawings.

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

usage: mkpictures.py --out FILE SOURCE
"""

import argparse
import os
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


def main(argv):
    ap = argparse.ArgumentParser(description="Makes a help-picture file.")
    ap.add_argument("--out", required=True)
    ap.add_argument("source")
    args = ap.parse_args(argv)
    try:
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
