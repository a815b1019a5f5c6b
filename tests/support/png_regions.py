#!/usr/bin/env python3
"""Counts the pixels that differ between two screenshots of one size, inside boxes.

    png_regions.py A.png B.png x0,y0,x1,y1 [x0,y0,x1,y1 ...]

prints one count a box (pixels whose summed RGB difference is over 24; x1 and y1 outside
the box). The screenshots are 8-bit RGB or RGBA PNGs without interlacing, as the game
writes them."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path} is no PNG")
    pos, idat, size = 8, b"", None
    while pos + 8 <= len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(f"{path} is not 8-bit RGB")
            size, bpp = (w, h), 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    if size is None:
        sys.exit(f"{path} has no header")
    w, h = size
    raw, stride = zlib.decompress(idat), w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return size, bpp, rows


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
