#!/usr/bin/python3
"""Draws the player row's icons (white on transparent, 64 x 64) into resources/.

media-play.png, media-pause.png, volume_medium.png and volume_off.png. Pure
Python (zlib and struct only), so it runs on a bare Debian. Each pixel is
sampled 4 x 4 times for smooth edges.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 64
SUB = 4


def inside_polygon(x, y, points):
    result = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def near_segment(x, y, a, b, half_width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def on_arc(x, y, centre, inner, outer, max_degrees):
    dx, dy = x - centre[0], y - centre[1]
    r = math.hypot(dx, dy)
    if r < inner or r > outer or dx <= 0:
        return False
    return abs(math.degrees(math.atan2(dy, dx))) <= max_degrees


SPEAKER = [(8, 23), (20, 23), (34, 10), (34, 54), (20, 41), (8, 41)]


def play(x, y):
    return inside_polygon(x, y, [(18, 10), (18, 54), (54, 32)])


def pause(x, y):
    return 15 <= x <= 27 and 10 <= y <= 54 or 37 <= x <= 49 and 10 <= y <= 54


def volume_medium(x, y):
    return (inside_polygon(x, y, SPEAKER)
            or on_arc(x, y, (34, 32), 8, 12, 50)
            or on_arc(x, y, (34, 32), 17, 21, 50))


def volume_off(x, y):
    return (inside_polygon(x, y, SPEAKER)
            or near_segment(x, y, (42, 22), (58, 42), 2.5)
            or near_segment(x, y, (42, 42), (58, 22), 2.5))


def render(shape):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    if shape(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB):
                        hits += 1
            alpha = round(255 * hits / (SUB * SUB))
            row += bytes([255, 255, 255, alpha])
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    for name, shape in (("media-play.png", play), ("media-pause.png", pause),
                        ("volume_medium.png", volume_medium), ("volume_off.png", volume_off)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(render(shape)))


if __name__ == "__main__":
    main()
