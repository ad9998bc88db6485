#!/usr/bin/env python3
"""Draws the program's mark (a white chevron on a black rounded square) and
writes every icon file the build and the tray use. Standard library only.

    icons/make_icons.py        # rewrites the files beside this script
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def coverage(size, inside, samples=4):
    """Fraction of each pixel covered by the shape `inside(x, y)` (0..1 coords)."""
    out = []
    for py in range(size):
        for px in range(size):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if inside((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size):
                        hits += 1
            out.append(hits / (samples * samples))
    return out


def rounded_square(x, y, margin=0.06, radius=0.2):
    lo, hi = margin, 1 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def chevron(x, y, width=0.11):
    """A "V": two strokes meeting at the bottom centre."""
    def near(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2
    return near(0.3, 0.3, 0.5, 0.72) or near(0.7, 0.3, 0.5, 0.72)


def app_icon(size):
    square = coverage(size, rounded_square)
    mark = coverage(size, chevron)
    rgba = []
    for s, m in zip(square, mark):
        grey = round(255 * m)  # white chevron on black
        rgba += [grey, grey, grey, round(255 * max(s, m))]
    return png(size, size, rgba)


def tray_icon(size):
    # A black chevron alone on transparent: reads on light and dark panels.
    mark = coverage(size, lambda x, y: chevron(x, y, width=0.16))
    rgba = []
    for m in mark:
        rgba += [0, 0, 0, round(255 * m)]
    return png(size, size, rgba)


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main():
    files = {
        "32x32.png": app_icon(32),
        "128x128.png": app_icon(128),
        "128x128@2x.png": app_icon(256),
        "tray_icon.png": tray_icon(32),
    }
    files["icon.icns"] = icns([(b"ic11", files["32x32.png"]), (b"ic07", files["128x128.png"]),
                               (b"ic08", files["128x128@2x.png"])])
    files["icon.ico"] = ico([(32, files["32x32.png"]), (128, files["128x128.png"]),
                             (256, files["128x128@2x.png"])])
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
