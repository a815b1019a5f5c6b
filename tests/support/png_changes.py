#!/usr/bin/env python3
"""Where a screenshot shows something: the pixels that changed between two screenshots of one
size, or the pixels of a colour in one screenshot.

    png_changes.py changed A.png B.png
        the largest patch of touching pixels whose summed RGB difference is over 24: the thing
        drawn in one and not the other, without what it changes elsewhere (its light, its
        reflection) and without noise
    png_changes.py green A.png x0,y0,x1,y1
        the pixels inside the box (x1 and y1 outside it) whose green is over their red and
        their blue by more than 30
    png_changes.py near A.png B.png C.png x0,y0,x1,y1
        the green pixels of C inside the box that lie within 3 pixels of a pixel changed
        between A and B (any, not only the largest patch's)
    png_changes.py darkened A.png B.png x0,y0,x1,y1
        the bright pixels of B inside the box (summed RGB over 360) that are dark in A (summed
        RGB under 150): what A covers with something dark of what B shows lit
    png_changes.py streaks A.png x0,y0,x1,y1
        the pixels inside the box on thin bright upright lines (rain): brighter than the pixels
        two to their left and two to their right by more than 6 levels of luma, as the pixel
        above or the one below is too
    png_changes.py blocks A.png B.png N x0,y0,x1,y1
        how blocky what A adds over B is inside the box (fog over the same frame without it,
        marched on a grid of N x N pixels), where it adds more than 4 levels of luma: the mean
        step between neighbouring pixels that lie in two cells of the grid over the mean step
        between those in one cell. A layer brought up in square blocks changes only at the
        cells' edges (far above 1); a smooth one changes alike everywhere (about 1). Prints
        that and the pairs of pixels it was taken over

Each prints one line: the count, the box (x0 y0 x1 y1, inclusive) and the centre of those
pixels, "0" alone when there are none; "near" prints the count of C's green pixels in the box
first, "darkened" the count of B's bright pixels in the box first; "blocks" prints its measure
and the count of the pairs. The screenshots are 8-bit RGB or RGBA PNGs without interlacing, as
the game writes them."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import pixel_rows  # noqa: E402


def changes(a, b):
    (w, h, bpp_a, ra), (w_b, h_b, bpp_b, rb) = pixel_rows(a), pixel_rows(b)
    if (w, h) != (w_b, h_b):
        sys.exit(f"sizes differ: {w}x{h} and {w_b}x{h_b}")
    return w, h, [[sum(abs(ra[y][x * bpp_a + k] - rb[y][x * bpp_b + k]) for k in range(3)) > 24 for x in range(w)]
                  for y in range(h)]


def changed(a, b):
    w, h, hit = changes(a, b)
    best, seen = [], [[False] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if not hit[y][x] or seen[y][x]:
                continue
            patch, todo = [], [(x, y)]
            seen[y][x] = True
            while todo:
                px, py = todo.pop()
                patch.append((px, py))
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= nx < w and 0 <= ny < h and hit[ny][nx] and not seen[ny][nx]:
                        seen[ny][nx] = True
                        todo.append((nx, ny))
            if len(patch) > len(best):
                best = patch
    return best


def green(a, box):
    w, h, bpp, rows = pixel_rows(a)
    x0, y0, x1, y1 = (int(v) for v in box.split(","))
    points = []
    for y in range(max(0, y0), min(h, y1)):
        for x in range(max(0, x0), min(w, x1)):
            r, g, b = rows[y][x * bpp:x * bpp + 3]
            if g > r + 30 and g > b + 30:
                points.append((x, y))
    return points


def near(a, b, c, box):
    w, h, hit = changes(a, b)
    points = green(c, box)
    close = [(x, y) for x, y in points
             if any(hit[j][i] for j in range(max(0, y - 3), min(h, y + 4)) for i in range(max(0, x - 3), min(w, x + 4)))]
    return len(points), close


def darkened(a, b, box):
    (w, h, bpp_a, ra), (w_b, h_b, bpp_b, rb) = pixel_rows(a), pixel_rows(b)
    if (w, h) != (w_b, h_b):
        sys.exit(f"sizes differ: {w}x{h} and {w_b}x{h_b}")
    x0, y0, x1, y1 = (int(v) for v in box.split(","))
    bright, dark = 0, []
    for y in range(max(0, y0), min(h, y1)):
        for x in range(max(0, x0), min(w, x1)):
            if sum(rb[y][x * bpp_b:x * bpp_b + 3]) <= 360:
                continue
            bright += 1
            if sum(ra[y][x * bpp_a:x * bpp_a + 3]) < 150:
                dark.append((x, y))
    return bright, dark


def luma_rows(path):
    w, h, bpp, rows = pixel_rows(path)
    return w, h, [[0.2126 * r[x * bpp] + 0.7152 * r[x * bpp + 1] + 0.0722 * r[x * bpp + 2] for x in range(w)]
                  for r in rows]


def streaks(a, box):
    w, h, lum = luma_rows(a)
    x0, y0, x1, y1 = (int(v) for v in box.split(","))
    x0, y0, x1, y1 = max(2, x0), max(1, y0), min(w - 2, x1), min(h - 1, y1)

    def bright(x, y):
        v = lum[y][x]
        return v > lum[y][x - 2] + 6 and v > lum[y][x + 2] + 6

    lit = {(x, y) for y in range(y0 - 1, y1 + 1) for x in range(x0, x1) if 0 <= y < h and bright(x, y)}
    return [(x, y) for (x, y) in lit if y0 <= y < y1 and ((x, y - 1) in lit or (x, y + 1) in lit)]


def blocks(a, b, side, box):
    (w, h, la), (w_b, h_b, lb) = luma_rows(a), luma_rows(b)
    if (w, h) != (w_b, h_b):
        sys.exit(f"sizes differ: {w}x{h} and {w_b}x{h_b}")
    n = int(side)
    x0, y0, x1, y1 = (int(v) for v in box.split(","))
    x0, y0, x1, y1 = max(0, x0), max(0, y0), min(w - 1, x1), min(h - 1, y1)
    d = [[la[y][x] - lb[y][x] for x in range(w)] for y in range(h)]

    def cell(i):  # the grid cell whose centre lies at or before pixel i's centre
        return math.floor((i + 0.5) / n - 0.5)

    across, within = [0.0, 0], [0.0, 0]
    for y in range(y0, y1):
        for x in range(x0, x1):
            if d[y][x] <= 4:
                continue
            for nx, ny, edge in ((x + 1, y, cell(x) != cell(x + 1)), (x, y + 1, cell(y) != cell(y + 1))):
                if d[ny][nx] > 4:
                    sums = across if edge else within
                    sums[0] += abs(d[ny][nx] - d[y][x])
                    sums[1] += 1
    if not across[1] or not within[1]:
        return 0.0, 0
    return (across[0] / across[1]) / max(within[0] / within[1], 1e-3), across[1] + within[1]


def describe(points):
    if not points:
        return "0"
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return f"{len(points)} {min(xs)} {min(ys)} {max(xs)} {max(ys)} {round(sum(xs) / len(xs))} {round(sum(ys) / len(ys))}"


def main():
    mode, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    if mode == "changed" and len(args) == 2:
        print(describe(changed(*args)))
    elif mode == "green" and len(args) == 2:
        print(describe(green(*args)))
    elif mode == "near" and len(args) == 4:
        total, close = near(*args)
        print(total, describe(close))
    elif mode == "darkened" and len(args) == 3:
        bright, dark = darkened(*args)
        print(bright, describe(dark))
    elif mode == "streaks" and len(args) == 2:
        print(describe(streaks(*args)))
    elif mode == "blocks" and len(args) == 4:
        share, pixels = blocks(*args)
        print(f"{share:.3f} {pixels}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
