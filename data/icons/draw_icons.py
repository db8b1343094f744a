#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the menu icon: the tray's processor picture as PNG files for the
hicolor theme, at the sizes menus and software centres ask for.

The shapes are the ones src/resources/draw_pictures.py draws the tray's 32 x 32
XPM from. The tray picture is confined to 16 colours and to whole pixels; an
icon may blend, so each pixel here takes the mean colour of its samples and
the picture stays smooth at every size.

Run from anywhere: python3 draw_icons.py  (writes calidor-<size>.png next to
this script).
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "resources"))
import draw_pictures  # noqa: E402

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def colour_at(layers, x, y):
    """The RGBA colour of the topmost layer at (x, y) in the 32-unit picture."""
    for shape, fill, outline, width in reversed(layers):
        d = shape(x, y)
        if d <= 0:
            return fill
        if outline is not None and d <= width:
            return outline
    return None


def rgba(colour):
    if colour is None:
        return (0, 0, 0, 0)
    return (int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16), 255)


def render(layers, size):
    """Rows of RGBA bytes, size x size. Under 32 pixels each pixel takes the
    colour most of its samples saw, as the tray picture does: blended edges
    blur a picture that small. From 32 up the colours are averaged with their
    alpha, so a transparent sample does not darken the edge."""
    samples = 4 if size <= 64 else 2
    crisp = size < 32
    scale = draw_pictures.SIZE / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            votes = {}
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    colour = colour_at(layers, x, y)
                    votes[colour] = votes.get(colour, 0) + 1
                    cr, cg, cb, ca = rgba(colour)
                    r, g, b, a = r + cr * ca, g + cg * ca, b + cb * ca, a + ca
            if crisp:
                row += bytes(rgba(max(votes.items(), key=lambda kv: kv[1])[0]))
                continue
            n = samples * samples
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0]) // 4

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    layers = draw_pictures.chip_layers()
    for size in SIZES:
        write_png(os.path.join(HERE, f"calidor-{size}.png"), render(layers, size))


if __name__ == "__main__":
    main()
