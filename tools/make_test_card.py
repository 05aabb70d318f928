#!/usr/bin/env python3
"""Draws the test card picview's web page shows: a 640 x 480, 8-bit BMP.

A grid on grey, colour bars, a grey ramp, a colour wheel in a circle, and fine lines at the
edges, so that a wrong palette, a shifted row or a stretched picture shows. Deterministic.

Usage: tools/make_test_card.py OUTPUT.BMP
"""

import colorsys
import math
import struct
import sys

WIDTH, HEIGHT = 640, 480


def palette():
    colours = []
    # 0..15: black, white and the bars; 16..79: a grey ramp; 80..255: a hue wheel.
    bars = [(0, 0, 0), (255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
            (255, 0, 255), (255, 0, 0), (0, 0, 255), (128, 128, 128), (64, 64, 64),
            (192, 192, 192), (255, 128, 0), (0, 128, 255), (128, 0, 255), (0, 96, 0), (96, 0, 0)]
    colours += bars
    colours += [(g * 255 // 63,) * 3 for g in range(64)]
    for i in range(176):
        r, g, b = colorsys.hsv_to_rgb(i / 176, 1.0, 1.0)
        colours.append((round(r * 255), round(g * 255), round(b * 255)))
    return colours


def pixel(x, y):
    cx, cy, radius = WIDTH // 2, HEIGHT // 2 + 20, 150
    dx, dy = x - cx, y - cy
    if x in (0, WIDTH - 1) or y in (0, HEIGHT - 1):
        return 1
    if 40 <= y < 100 and 40 <= x < 600:
        return 2 + (x - 40) * 7 // 560  # the bars
    if 410 <= y < 440 and 64 <= x < 576:
        return 16 + (x - 64) // 8  # the grey ramp
    distance = math.hypot(dx, dy)
    if distance < radius:
        if distance < 3:
            return 1
        angle = (math.atan2(dy, dx) + math.pi) / (2 * math.pi)
        return 80 + min(175, int(angle * 176))
    if abs(distance - radius) < 1.5:
        return 1
    if x % 40 == 0 or y % 40 == 0:
        return 10
    return 9


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = []
    for y in reversed(range(HEIGHT)):  # bottom-up, as BMP stores them
        rows.append(bytes(pixel(x, y) for x in range(WIDTH)))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette())
    offset = 14 + 40 + len(table)
    size = offset + WIDTH * HEIGHT
    header = struct.pack("<2sIHHI", b"BM", size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, WIDTH * HEIGHT, 2835, 2835,
                       256, 0)
    with open(sys.argv[1], "wb") as out:
        out.write(header + info + table + b"".join(rows))


if __name__ == "__main__":
    main()
