#!/usr/bin/python3
"""Draws the tab bar's add icon into resources/: add.png, 64 x 64.

A green disc with a white plus on transparent, so it shows on the dark strip
of the movie builder as well as on a light window. Same pure-Python PNG
writer and 4 x 4 sampling as make_player_icons.py.
"""
import math
import os
import sys

from make_player_icons import SIZE, SUB, png

DISC = (46, 139, 87)  # sea green
PLUS = (255, 255, 255)
CENTRE = SIZE / 2.0
RADIUS = 29.0
ARM_HALF_LENGTH = 17.0
ARM_HALF_WIDTH = 4.0


def in_disc(x, y):
    return math.hypot(x - CENTRE, y - CENTRE) <= RADIUS


def in_plus(x, y):
    dx, dy = abs(x - CENTRE), abs(y - CENTRE)
    return (dx <= ARM_HALF_LENGTH and dy <= ARM_HALF_WIDTH) or (dy <= ARM_HALF_LENGTH and dx <= ARM_HALF_WIDTH)


def render_add():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            disc = plus = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x, y = px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB
                    if in_plus(x, y):
                        plus += 1
                    elif in_disc(x, y):
                        disc += 1
            covered = disc + plus
            if covered == 0:
                row += bytes([0, 0, 0, 0])
                continue
            # Colour averaged over the covered samples, coverage as alpha.
            colour = [round((DISC[i] * disc + PLUS[i] * plus) / covered) for i in range(3)]
            row += bytes(colour + [round(255 * covered / (SUB * SUB))])
        rows.append(bytes(row))
    return b"".join(rows)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    with open(os.path.join(folder, "add.png"), "wb") as out:
        out.write(png(render_add()))


if __name__ == "__main__":
    main()
