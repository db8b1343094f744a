#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the tray pictures and the close glyph as XPM files.

The pictures are described as layered shapes (signed distance functions in
pixel units) and rasterised with 4 x 4 samples per pixel, each pixel taking
the colour most of its samples saw. No anti-aliasing: the result stays within
the 16-colour palette, and each file stays hand-editable text.

Run from anywhere: python3 draw_pictures.py  (writes next to this script).
"""

import math
import os

# The classic 16-colour palette, plus transparency.
PALETTE = {
    " ": None,
    "k": "#000000",  # black
    "w": "#FFFFFF",  # white
    "y": "#FFFF00",  # yellow
    "o": "#808000",  # olive: shaded yellow
    "r": "#FF0000",  # red
    "m": "#800000",  # maroon: shaded red
    "s": "#C0C0C0",  # silver
    "g": "#808080",  # grey
}
COLOURS = {v: k for k, v in PALETTE.items()}

SIZE = 32
SAMPLES = 4


# --- shapes: functions (x, y) -> signed distance, negative inside ------------


def polygon(points):
    """A convex polygon, points in clockwise screen order (y down)."""
    edges = []
    n = len(points)
    for i in range(n):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        # Outward normal of a clockwise (screen) polygon.
        edges.append((x0, y0, dy / length, -dx / length))

    def sdf(x, y):
        return max((x - ex) * nx + (y - ey) * ny for ex, ey, nx, ny in edges)

    return sdf


def rect(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def capsule(x0, y0, x1, y1, r):
    """A stroke from (x0, y0) to (x1, y1) with round ends, half-width r."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def sdf(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - r

    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def rotated(shape, cx, cy, degrees):
    """The shape turned by degrees (clockwise on screen) about (cx, cy)."""
    a = math.radians(-degrees)
    c, s = math.cos(a), math.sin(a)

    def sdf(x, y):
        dx, dy = x - cx, y - cy
        return shape(cx + dx * c - dy * s, cy + dx * s + dy * c)

    return sdf


# --- layers: (shape, fill, outline colour or None, outline width) ------------


def layer(shape, fill, outline=None, width=1.0):
    return (shape, fill, outline, width)


def render(layers):
    """Rows of palette keys; later layers lie on top."""
    rows = []
    for py in range(SIZE):
        row = ""
        for px in range(SIZE):
            votes = {}
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape, fill, outline, width in reversed(layers):
                        d = shape(x, y)
                        if d <= 0:
                            colour = fill
                            break
                        if outline is not None and d <= width:
                            colour = outline
                            break
                    votes[colour] = votes.get(colour, 0) + 1
            best = max(votes.items(), key=lambda kv: kv[1])[0]
            row += COLOURS[best]
        rows.append(row)
    return rows


# --- the pictures --------------------------------------------------------------

BLACK, WHITE, YELLOW, OLIVE = "#000000", "#FFFFFF", "#FFFF00", "#808000"
RED, MAROON, SILVER, GREY = "#FF0000", "#800000", "#C0C0C0", "#808080"


def chip_layers():
    """A processor package turned by 30 degrees: yellow pins on all four sides,
    a black body with a bevelled edge and a few white lines of lettering."""
    cx, cy, tilt = 16.0, 16.0, -22.0
    half = 8.0  # half the body's side
    pins = []
    for k in range(3):
        offset = -4.5 + 4.5 * k
        reach = half + 4.0
        pins += [
            rect(cx + offset - 1.2, cy - reach, cx + offset + 1.2, cy + reach),
            rect(cx - reach, cy + offset - 1.2, cx + reach, cy + offset + 1.2),
        ]
    pin_shape = rotated(union(*pins), cx, cy, tilt)
    body = rotated(rect(cx - half, cy - half, cx + half, cy + half), cx, cy, tilt)
    bevel = rotated(rect(cx - half + 1.6, cy - half + 1.6, cx + half - 1.6, cy + half - 1.6), cx, cy, tilt)
    lettering = rotated(
        union(
            capsule(cx - 4.6, cy - 2.4, cx + 4.6, cy - 2.4, 0.75),
            capsule(cx - 4.6, cy + 1.0, cx + 1.8, cy + 1.0, 0.65),
            capsule(cx - 4.6, cy + 4.0, cx + 3.4, cy + 4.0, 0.55),
        ),
        cx,
        cy,
        tilt,
    )
    notch = rotated(circle(cx - half + 2.6, cy - half + 2.6, 0.9), cx, cy, tilt)
    return [
        layer(pin_shape, YELLOW, OLIVE, 0.6),
        layer(body, GREY, BLACK, 0.6),
        layer(bevel, BLACK),
        layer(lettering, WHITE),
        layer(notch, SILVER),
    ]


def thermometer_layers():
    """An upright thermometer: glass tube with a scale, red liquid risen to
    about two thirds, a round bulb at the foot."""
    x0, x1 = 7.0, 13.0  # the tube's outer sides
    top, foot = 2.5, 23.0
    tube = union(rect(x0, top + 3.0, x1, foot), circle((x0 + x1) / 2, top + 3.0, (x1 - x0) / 2))
    bulb = circle((x0 + x1) / 2, 25.0, 5.2)
    bore = rect(x0 + 2.0, 10.0, x1 - 2.0, foot + 1.0)
    shine = rect(x0 + 1.0, top + 3.0, x0 + 1.9, foot - 1.0)
    bulb_shine = circle((x0 + x1) / 2 - 1.8, 23.6, 1.1)
    ticks = union(*[rect(x1 + 1.0, y, x1 + (3.0 if i % 2 == 0 else 2.0), y + 0.9) for i, y in
                    enumerate([5.0, 8.0, 11.0, 14.0, 17.0])])
    return [
        layer(union(tube, bulb), SILVER, BLACK, 1.0),
        layer(bulb, RED, MAROON, 0.8),
        layer(bore, RED),
        layer(shine, WHITE),
        layer(bulb_shine, WHITE),
        layer(ticks, BLACK),
    ]


def arrow_up_down_layers():
    """A yellow arrow pointing both up and down, at the right half."""
    cx = 24.0
    shaft = rect(cx - 1.6, 9.0, cx + 1.6, 23.0)
    head_up = polygon([(cx, 2.0), (cx + 6.0, 10.0), (cx - 6.0, 10.0)])
    head_down = polygon([(cx + 6.0, 22.0), (cx, 30.0), (cx - 6.0, 22.0)])
    return [layer(union(shaft, head_up, head_down), YELLOW, BLACK, 1.0)]


def arrow_down_layers():
    """A yellow arrow pointing down, below the alarm square."""
    cx = 24.5
    shaft = rect(cx - 1.6, 16.0, cx + 1.6, 24.0)
    head = polygon([(cx + 5.5, 23.0), (cx, 30.5), (cx - 5.5, 23.0)])
    return [layer(union(shaft, head), YELLOW, BLACK, 1.0)]


def alarm_layers():
    """A white square with a red frame and a red exclamation mark, at the upper right."""
    x0, y0, x1, y1 = 17.0, 0.0, 32.0, 15.0
    frame = rect(x0, y0, x1, y1)
    inside = rect(x0 + 1.6, y0 + 1.6, x1 - 1.6, y1 - 1.6)
    mx = (x0 + x1) / 2
    mark = union(
        polygon([(mx - 1.5, 3.0), (mx + 1.5, 3.0), (mx + 1.0, 9.0), (mx - 1.0, 9.0)]),
        rect(mx - 1.0, 10.0, mx + 1.0, 12.0),
    )
    return [layer(frame, RED), layer(inside, WHITE), layer(mark, RED)]


def close_glyph():
    """The close button's 10 x 10 glyph: a black X on white. White is the
    transparent colour of the button, so it is drawn as transparency."""
    rows = []
    for y in range(10):
        row = ""
        for x in range(10):
            on_stroke = x in (y, 9 - y) or x in (y + 1, 8 - y)
            inside = 1 <= y <= 8
            row += "k" if (on_stroke and inside and 1 <= x <= 8) else " "
        rows.append(row)
    return rows


def write_xpm(path, name, rows):
    keys = sorted({k for row in rows for k in row})
    width, height = len(rows[0]), len(rows)
    lines = ["/* XPM */", "static const char *%s[] = {" % name, '"%d %d %d 1",' % (width, height, len(keys))]
    for k in keys:
        lines.append('"%s c %s",' % (k, PALETTE[k] or "None"))
    for i, row in enumerate(rows):
        lines.append('"%s"%s' % (row, "," if i + 1 < len(rows) else ""))
    lines.append("};")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {
        "tray_chip": chip_layers(),
        "tray_thermometer": thermometer_layers() + arrow_up_down_layers(),
        "tray_chip_alarm": chip_layers() + alarm_layers(),
        "tray_thermometer_alarm": thermometer_layers() + arrow_down_layers() + alarm_layers(),
    }
    for name, layers in pictures.items():
        write_xpm(os.path.join(here, name + ".xpm"), name, render(layers))
    write_xpm(os.path.join(here, "close_glyph.xpm"), "close_glyph", close_glyph())


if __name__ == "__main__":
    main()
