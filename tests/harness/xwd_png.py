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


class Pixels:
    """RGB pixels of a rectangle of a dump: pixel(x, y) -> (r, g, b)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def png(self):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)  # PNG filter: none
            rows += self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
        return _png(self.width, self.height, bytes(rows))


def xwd_pixels(data, region=None, ground=None):
    """The pixels of the dump, or of `region` (x, y, width, height) in it.
    A dump of a window with an alpha channel (depth 32) is laid over the
    colour `ground` (r, g, b) when one is given, as a compositing manager
    lays it over the desktop; without one its alpha is dropped, as an X
    server without compositing does."""
    if len(data) < 100:
        raise ValueError("not an XWD dump: too short")
    header = dict(zip(_HEADER_FIELDS, struct.unpack(">25I", data[:100])))
    if header["file_version"] != 7 or header["pixmap_format"] != 2:
        raise ValueError("only XWD version 7 ZPixmap dumps are read")
    bpp = header["bits_per_pixel"]
    if bpp not in (24, 32):
        raise ValueError(f"unsupported {bpp} bits per pixel")
    full_width, full_height = header["pixmap_width"], header["pixmap_height"]
    left, top, width, height = region or (0, 0, full_width, full_height)
    left, top = max(0, left), max(0, top)
    width, height = min(width, full_width - left), min(height, full_height - top)
    stride = header["bytes_per_line"]
    offset = header["header_size"] + header["ncolors"] * 12
    pixels = data[offset:offset + stride * full_height]
    if len(pixels) < stride * full_height:
        raise ValueError("XWD dump is cut short")
    byteorder = "little" if header["byte_order"] == 0 else "big"
    step = bpp // 8
    masks = [_shift_of(header[k]) for k in ("red_mask", "green_mask", "blue_mask")]
    colour_bits = header["red_mask"] | header["green_mask"] | header["blue_mask"]
    alpha = _shift_of(0xFFFFFFFF & ~colour_bits) if header["pixmap_depth"] == 32 and ground else None
    rgb = bytearray()
    for y in range(top, top + height):
        line = pixels[y * stride + left * step:y * stride + (left + width) * step]
        for x in range(0, width * step, step):
            value = int.from_bytes(line[x:x + step], byteorder)
            coverage = ((value >> alpha[0]) & alpha[1]) / alpha[1] if alpha else 1.0
            for i, (shift, size) in enumerate(masks):
                component = ((value >> shift) & size) * 255 // size if size else 0
                if alpha:  # premultiplied colour over the ground
                    component = min(255, round(component + (1 - coverage) * ground[i]))
                rgb.append(component)
    return Pixels(width, height, rgb)


def xwd_to_png(data):
    return xwd_pixels(data).png()


def _png(width, height, raw_rows):
    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw_rows, 6)) + chunk(b"IEND", b""))
