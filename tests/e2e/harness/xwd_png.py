"""Turns an XWD dump (what `xwd` writes) into a PNG, with the standard
library only: enough for the 24/32-bit true-colour screens of Xvfb."""

import struct
import zlib

_HEADER_FIELDS = (
    "header_size file_version pixmap_format pixmap_depth pixmap_width pixmap_height "
    "xoffset byte_order bitmap_unit bitmap_bit_order bitmap_pad bits_per_pixel "
    "bytes_per_line visual_class red_mask green_mask blue_mask bits_per_rgb "
    "colormap_entries ncolors window_width window_height window_x window_y window_bdrwidth"
).split()


def _shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift, mask


def xwd_to_png(data):
    if len(data) < 100:
        raise ValueError("not an XWD dump: too short")
    header = dict(zip(_HEADER_FIELDS, struct.unpack(">25I", data[:100])))
    if header["file_version"] != 7 or header["pixmap_format"] != 2:
        raise ValueError("only XWD version 7 ZPixmap dumps are read")
    bpp = header["bits_per_pixel"]
    if bpp not in (24, 32):
        raise ValueError(f"unsupported {bpp} bits per pixel")
    width, height = header["pixmap_width"], header["pixmap_height"]
    stride = header["bytes_per_line"]
    offset = header["header_size"] + header["ncolors"] * 12
    pixels = data[offset:offset + stride * height]
    if len(pixels) < stride * height:
        raise ValueError("XWD dump is cut short")
    order = "<" if header["byte_order"] == 0 else ">"
    step = bpp // 8
    masks = [_shift_of(header[k]) for k in ("red_mask", "green_mask", "blue_mask")]
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # PNG filter: none
        line = pixels[y * stride:y * stride + width * step]
        for x in range(0, width * step, step):
            chunk = line[x:x + step]
            value = int.from_bytes(chunk, "little" if order == "<" else "big")
            for shift, size in masks:
                component = (value >> shift) & size
                rows.append(component * 255 // size if size else 0)
    return _png(width, height, bytes(rows))


def _png(width, height, raw_rows):
    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw_rows, 6)) + chunk(b"IEND", b""))
