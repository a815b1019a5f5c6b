#!/usr/bin/env python3
"""Counts the pixels that differ between two screenshots of one size, inside boxes.

    png_regions.py A.png B.png x0,y0,x1,y1 [x0,y0,x1,y1 ...]

prints one count a box (pixels whose summed RGB difference is over 24; x1 and y1 outside
the box). The screenshots are 8-bit RGB or RGBA PNGs without interlacing, as the game
writes them."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import pixel_rows  # noqa: E402


def read_png(path):
    w, h, bpp, rows = pixel_rows(path)
    return (w, h), bpp, rows


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    (size_a, bpp_a, a), (size_b, bpp_b, b) = read_png(sys.argv[1]), read_png(sys.argv[2])
    if size_a != size_b:
        sys.exit(f"sizes differ: {size_a} and {size_b}")
    w, h = size_a
    counts = []
    for text in sys.argv[3:]:
        x0, y0, x1, y1 = (int(v) for v in text.split(","))
        if not (0 <= x0 < x1 <= w and 0 <= y0 < y1 <= h):
            sys.exit(f"box {text} outside the {w}x{h} picture")
        n = 0
        for y in range(y0, y1):
            ra, rb = a[y], b[y]
            for x in range(x0, x1):
                pa, pb = x * bpp_a, x * bpp_b
                if sum(abs(ra[pa + k] - rb[pb + k]) for k in range(3)) > 24:
                    n += 1
        counts.append(str(n))
    print(" ".join(counts))


if __name__ == "__main__":
    main()
