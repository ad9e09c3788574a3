#!/usr/bin/env python3
"""Draws the demo's pictures: an evening background and a character with a
soft alpha edge, and a title-screen button. Standard library only; run
from anywhere, writes next to the demo's scripts (bg.png, chara.png,
button.png)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)


def write_png(path, width, height, rows, alpha):
    """rows: list of bytearrays, RGB or RGBA per pixel."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if alpha else 2
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def background(width=800, height=600):
    top, horizon = (34, 40, 92), (238, 150, 110)
    hill_near, hill_far = (40, 62, 58), (86, 96, 110)
    rows = []
    for y in range(height):
        sky = mix(top, horizon, min(1.0, y / (height * 0.7)))
        row = bytearray()
        for x in range(width):
            far = height * 0.62 + 28 * math.sin(x / 90.0) + 14 * math.sin(x / 31.0)
            near = height * 0.75 + 36 * math.sin(x / 140.0 + 1.3)
            if y > near:
                c = hill_near
            elif y > far:
                c = hill_far
            else:
                c = sky
                # A low sun.
                d = math.hypot(x - width * 0.7, y - height * 0.55)
                if d < 60:
                    c = mix(c, (255, 236, 190), min(1.0, (60 - d) / 6.0))
            row += bytes(c)
        rows.append(row)
    return width, height, rows


def character(width=300, height=500):
    # Head, body and arms as soft-edged ellipses; alpha from the distance to
    # the nearest edge, one pixel wide.
    shapes = [
        ((150, 118, 80, 96), (70, 48, 40)),      # hair, behind the face
        ((72, 300, 24, 105), (246, 222, 204)),   # left arm
        ((228, 300, 24, 105), (246, 222, 204)),  # right arm
        ((150, 340, 90, 160), (92, 120, 190)),   # dress
        ((150, 128, 58, 66), (246, 222, 204)),   # face
        ((150, 78, 60, 26), (70, 48, 40)),       # fringe
        ((128, 132, 7, 10), (50, 40, 60)),       # eyes
        ((172, 132, 7, 10), (50, 40, 60)),
        ((150, 168, 12, 4), (214, 120, 120)),    # mouth
    ]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            rgba = (0, 0, 0, 0)
            for (cx, cy, rx, ry), colour in shapes:
                d = math.sqrt(((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2)
                edge = (1.0 - d) * min(rx, ry)
                if edge <= 0:
                    continue
                a = min(1.0, edge)
                # Later shapes lie on top.
                ba = rgba[3] / 255.0
                out_a = a + ba * (1 - a)
                rgb = tuple(int(round((c * a + b * ba * (1 - a)) / out_a)) for c, b in zip(colour, rgba[:3]))
                rgba = rgb + (int(round(out_a * 255)),)
            row += bytes(rgba)
        rows.append(row)
    return width, height, rows


def button(width=240, height=52, radius=14):
    # A rounded plate, light at the top; its alpha falls off over one pixel at
    # the rounded edge so the rollover brightening looks clean.
    top, bottom = (250, 246, 236), (214, 200, 176)
    rows = []
    for y in range(height):
        row = bytearray()
        c = mix(top, bottom, y / (height - 1))
        for x in range(width):
            dx = max(radius - (x + 0.5), (x + 0.5) - (width - radius), 0)
            dy = max(radius - (y + 0.5), (y + 0.5) - (height - radius), 0)
            a = min(1.0, max(0.0, radius - math.hypot(dx, dy)))
            row += bytes(c + (int(round(a * 255)),))
        rows.append(row)
    return width, height, rows


def main():
    w, h, rows = background()
    write_png(os.path.join(OUT, "bg.png"), w, h, rows, alpha=False)
    w, h, rows = character()
    write_png(os.path.join(OUT, "chara.png"), w, h, rows, alpha=True)
    w, h, rows = button()
    write_png(os.path.join(OUT, "button.png"), w, h, rows, alpha=True)


if __name__ == "__main__":
    main()
