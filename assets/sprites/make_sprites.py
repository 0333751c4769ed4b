#!/usr/bin/env python3
"""Writes the showcase's white sprites (tinted at draw time) as PNGs, standard library only."""
import math
import pathlib
import struct
import zlib


def png(path, w, h, alpha):
    rows = b"".join(b"\x00" + b"".join(bytes((255, 255, 255, alpha(x, y))) for x in range(w)) for y in range(h))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    pathlib.Path(path).write_bytes(data)


def cover(d):  # distance inside the edge -> alpha, one pixel of soft edge
    return max(0, min(255, int(round((d + 0.5) * 255))))


def circle(x, y, n=128):
    c = (n - 1) / 2
    return cover(c - math.hypot(x - c, y - c))


def rounded(x, y, w=128, h=128, r=28):
    dx = max(r - x, 0, x - (w - 1 - r))
    dy = max(r - y, 0, y - (h - 1 - r))
    return cover(r - math.hypot(dx, dy)) if dx and dy else 255


here = pathlib.Path(__file__).parent
png(here / "circle.png", 128, 128, circle)
png(here / "panel.png", 128, 128, rounded)
