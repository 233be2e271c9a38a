#!/usr/bin/env python3
"""Draws the Vorelune logo: a crescent moon holding three sound bars.

White on transparent; the app tints it (only its alpha matters). Pure
standard library so that it runs anywhere:

    python3 scripts/draw_logo.py assets/images/logo_vorelune.png
"""
import math
import struct
import sys
import zlib

SIZE = 512
SAMPLES = 4  # per axis, for anti-aliasing

# Crescent: inside the outer disc, outside the cut-out disc.
OUTER = (228.0, 262.0, 200.0)
CUT = (318.0, 196.0, 168.0)
# Sound bars in the crescent's hollow: x, top, bottom (round-ended).
BAR_WIDTH = 34.0
BARS = [(300.0, 218.0, 318.0), (362.0, 150.0, 326.0), (424.0, 236.0, 302.0)]


def inside(x, y):
    ox, oy, orad = OUTER
    cx, cy, crad = CUT
    if (x - ox) ** 2 + (y - oy) ** 2 <= orad * orad and (x - cx) ** 2 + (y - cy) ** 2 > crad * crad:
        return True
    half = BAR_WIDTH / 2
    for bx, top, bottom in BARS:
        if abs(x - bx) > half:
            continue
        ny = min(max(y, top), bottom)
        if (x - bx) ** 2 + (y - ny) ** 2 <= half * half:
            return True
    return False


def render():
    step = 1.0 / SAMPLES
    offsets = [(i + 0.5) * step for i in range(SAMPLES)]
    total = SAMPLES * SAMPLES
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            hits = 0
            for oy in offsets:
                for ox in offsets:
                    if inside(px + ox, py + oy):
                        hits += 1
            alpha = round(255 * hits / total)
            row += bytes((255, 255, 255, alpha))
        rows.append(bytes(row))
    return b"".join(rows)


def png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "assets/images/logo_vorelune.png"
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, render()))


if __name__ == "__main__":
    main()
