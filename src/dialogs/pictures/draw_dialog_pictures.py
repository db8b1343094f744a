#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the pictures of the Setting dialog and the About box as XPM files.

Each picture is a stack of shapes (signed distance functions, pixel units,
negative inside) painted back to front. A pixel takes the colour of the shape
most of its 4 x 4 samples saw, so every file keeps a small palette and stays
readable text. The About banner is the exception: a colour gradient reduced to
the 6 x 6 x 6 colour cube, a 256-colour picture.

Run from anywhere: python3 draw_dialog_pictures.py  (writes next to this script).
"""

import math
import os

SAMPLES = 4
HERE = os.path.dirname(os.path.abspath(__file__))


# --- shapes -------------------------------------------------------------------


def box(x0, y0, x1, y1):
    def sdf(x, y):
        return max(x0 - x, x - x1, y0 - y, y - y1)

    return sdf


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, half_width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half_width


def stroke(x0, y0, x1, y1, r):
    """A line from (x0, y0) to (x1, y1) with round ends, half-width r."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1.0

    def sdf(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - r

    return sdf


def triangle(p0, p1, p2):
    """A triangle; the corners may come in either order."""
    pts = [p0, p1, p2]
    area = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0])
    if area > 0:
        pts.reverse()
    edges = []
    for i in range(3):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % 3]
        length = math.hypot(bx - ax, by - ay)
        edges.append((ax, ay, (by - ay) / length, -(bx - ax) / length))

    def sdf(x, y):
        return max(-((x - ax) * nx + (y - ay) * ny) for ax, ay, nx, ny in edges)

    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def outline(shape, width):
    """The band of the given width just inside the shape's edge."""
    return lambda x, y: max(shape(x, y), -shape(x, y) - width)


# --- rasterising --------------------------------------------------------------


def rasterise(width, height, layers):
    """layers: (colour key, shape) back to front. Returns rows of keys."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            votes = {}
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    key = " "
                    for colour, shape in layers:
                        if shape(x, y) < 0:
                            key = colour
                    votes[key] = votes.get(key, 0) + 1
            row.append(max(votes, key=lambda k: (votes[k], k != " ")))
        rows.append(row)
    return rows


def write_xpm(name, rows, palette, chars=1):
    used = sorted({k for row in rows for k in row})
    lines = ["/* XPM */", "static const char *%s[] = {" % name]
    lines.append('"%d %d %d %d",' % (len(rows[0]), len(rows), len(used), chars))
    for key in used:
        colour = palette[key]
        lines.append('"%s c %s",' % (key, colour if colour else "None"))
    body = ['"%s"' % "".join(row) for row in rows]
    lines.append(",\n".join(body))
    lines.append("};")
    with open(os.path.join(HERE, name + ".xpm"), "w") as f:
        f.write("\n".join(lines) + "\n")


PALETTE = {
    " ": None,
    "k": "#000000",
    "w": "#FFFFFF",
    "s": "#C0C0C0",
    "g": "#808080",
    "b": "#0000FF",
    "n": "#000080",
    "c": "#00FFFF",
    "t": "#008080",
    "r": "#FF0000",
    "m": "#800000",
    "y": "#FFFF00",
    "o": "#808000",
    "e": "#00A000",
    "d": "#006000",
}


# --- the four alarm actions, 28 x 28 --------------------------------------------


def monitor_window():
    """A small window with a title bar and a temperature line."""
    frame = box(3, 5, 25, 23)
    return [
        ("k", frame),
        ("w", box(4, 9, 24, 22)),
        ("n", box(4, 6, 24, 9)),
        ("w", box(20.5, 6.8, 23, 8.2)),
        ("r", stroke(8, 17, 20, 17, 1.2)),
        ("g", stroke(8, 13, 16, 13, 0.9)),
    ]


def warning_sound():
    """A loudspeaker with two sound waves."""
    body = union(box(4, 11, 9, 17), triangle((8, 11), (15, 5), (15, 23)), triangle((8, 11), (8, 17), (15, 23)))
    right = lambda x, y: 16 - x  # noqa: E731 - the half-plane right of the cone
    return [
        ("k", body),
        ("s", union(box(5, 12, 8.5, 16), triangle((9, 12), (14, 7), (14, 21)), triangle((9, 12), (9, 16), (14, 21)))),
        ("b", intersect(ring(14, 14, 5, 0.9), right)),
        ("b", intersect(ring(14, 14, 9, 0.9), right)),
    ]


def system_shut_down():
    """The power symbol: an open ring with a bar through the gap."""
    gap = triangle((14, 14), (6, 0), (22, 0))
    return [
        ("r", minus(ring(14, 15, 8.5, 1.8), gap)),
        ("r", stroke(14, 4, 14, 14, 1.8)),
    ]


def system_suspend():
    """A crescent moon with a small star."""
    moon = minus(circle(13, 15, 9), circle(18, 11, 8))
    return [
        ("n", moon),
        ("y", union(stroke(21, 18, 21, 24, 0.6), stroke(18, 21, 24, 21, 0.6))),
    ]


# --- the buttons' small pictures, 16 x 16 ---------------------------------------


def ok_glyph():
    return [("e", union(stroke(3, 8.5, 6.5, 12, 1.4), stroke(6.5, 12, 13, 4, 1.4)))]


def cancel_glyph():
    return [("r", union(stroke(4, 4, 12, 12, 1.4), stroke(12, 4, 4, 12, 1.4)))]


# --- the About banner, 87 x 40, 256 colours --------------------------------------


CUBE = [0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF]


def cube_key(r, g, b):
    """The nearest colour of the 6 x 6 x 6 cube, as a two-character key."""
    idx = [min(range(6), key=lambda i: abs(CUBE[i] - v)) for v in (r, g, b)]
    n = idx[0] * 36 + idx[1] * 6 + idx[2]
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"
    return alphabet[n // 32] + alphabet[n % 32], "#%02X%02X%02X" % tuple(CUBE[i] for i in idx)


def about_banner():
    """A cool-to-warm sky over hills, with a thermometer: the program's theme."""
    width, height = 87, 40
    bulb = circle(70, 31, 5)
    tube = box(67, 5, 73, 31)
    glass = union(bulb, tube, circle(70, 5, 3))
    liquid = union(circle(70, 31, 3.4), box(68.6, 14, 71.4, 31))
    ticks = [stroke(75, y, 78, y, 0.45) for y in (9, 14, 19, 24)]
    rows, palette = [], {}
    for py in range(height):
        row = []
        for px in range(width):
            x, y = px + 0.5, py + 0.5
            t = x / width
            # The sky runs from a cold blue at the left to a warm orange.
            r = 40 + 215 * t
            g = 110 + 60 * math.sin(math.pi * t) - 20 * (y / height)
            b = 230 - 200 * t
            hill = 30 + 4 * math.sin(x / 9.0) + 2 * math.sin(x / 4.0 + 1)
            if y > hill:
                r, g, b = 30 + 40 * t, 120 - 30 * (y - hill) / 10, 40
            if glass(x, y) < 0:
                r, g, b = 235, 240, 245
            if liquid(x, y) < 0:
                r, g, b = 220, 20, 20
            if glass(x, y) < 0 < glass(x, y) + 0.9:
                r, g, b = 40, 40, 40
            if any(s(x, y) < 0 for s in ticks):
                r, g, b = 255, 255, 255
            key, colour = cube_key(max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b)))
            palette[key] = colour
            row.append(key)
        rows.append(row)
    write_xpm("about_banner", rows, palette, chars=2)


def main():
    for name, size, layers in (
        ("action_monitor_window", 28, monitor_window()),
        ("action_warning_sound", 28, warning_sound()),
        ("action_shut_down", 28, system_shut_down()),
        ("action_suspend", 28, system_suspend()),
        ("glyph_ok", 16, ok_glyph()),
        ("glyph_cancel", 16, cancel_glyph()),
    ):
        write_xpm(name, rasterise(size, size, layers), PALETTE)
    about_banner()


if __name__ == "__main__":
    main()
