# The pixels of the 8-bit RGB or RGBA PNG files the game writes, for the scripts that run it:
# pixels(path) gives the width, the height, the channels a pixel and the bytes row by row;
# pixel_rows(path) the same with the bytes as a list of rows.
import struct
import zlib


def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    assert depth == 8 and colour in (2, 6), path + " is not 8-bit RGB or RGBA"
    chunks, at = b"", 8
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            chunks += data[at + 8:at + 8 + n]
        at += 12 + n
    raw, bpp = zlib.decompress(chunks), 3 if colour == 2 else 4
    stride, rows, prev = w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c][f]
            line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, b"".join(rows)


def pixel_rows(path):
    w, h, bpp, data = pixels(path)
    stride = w * bpp
    return w, h, bpp, [data[y * stride:(y + 1) * stride] for y in range(h)]
