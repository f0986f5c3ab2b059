#!/usr/bin/env python3
"""Builds a Windows .ico file from a text description (see resources/icon/TemoHand.icon).

The description holds named inks, vector shapes drawn at any size, hand-set pixel
grids for the smallest sizes, and the list of images that go into the file. Only the
Python standard library is used, and the same description always gives the same bytes.

usage: make-icon.py SOURCE OUTPUT.ico [--preview-dir DIR]
"""

import argparse
import math
import os
import struct
import sys
import zlib

DESIGN_UNITS = 256

# The classic 16-colour palette, the colour table of every 4-bit image.
VGA_PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


class SourceError(Exception):
    pass


class Ink:
    def __init__(self, rgb, vga):
        self.rgb = rgb  # None for transparent
        self.vga = vga


# ---------------------------------------------------------------- description

def parse_source(text):
    inks = {}
    shapes = []
    grids = {}
    images = []
    stroke = None
    lines = text.splitlines()
    i = 0

    def fail(msg):
        raise SourceError(f"line {i + 1}: {msg}")

    def known_ink(ink):
        if ink != "-" and ink not in inks:
            fail(f"unknown ink {ink!r}")
        return ink

    while i < len(lines):
        words = lines[i].split("#", 1)[0].split()
        kind, args = (words[0], words[1:]) if words else (None, [])
        try:
            if kind is None:
                pass
            elif kind == "ink":
                if len(args) != 3 or len(args[0]) != 1:
                    fail("ink CHAR RRGGBB|none VGA-INDEX")
                rgb = None if args[1] == "none" else tuple(bytes.fromhex(args[1]))
                if rgb is not None and len(rgb) != 3:
                    fail("colour must be RRGGBB")
                vga = int(args[2])
                if not 0 <= vga < 16:
                    fail("VGA index must be 0..15")
                inks[args[0]] = Ink(rgb, vga)
            elif kind == "stroke":
                stroke = float(args[0])
            elif kind in SHAPES:
                if stroke is None:
                    fail("stroke must come before the shapes")
                if len(args) != 7:
                    fail(f"{kind} FILL-INK LINE-INK and 5 numbers")
                numbers = [float(a) for a in args[2:]]
                sdf, bbox = SHAPES[kind](*numbers)
                shapes.append(Shape(sdf, bbox, known_ink(args[0]), known_ink(args[1]), stroke))
            elif kind == "grid":
                size = int(args[0])
                rows = lines[i + 1:i + 1 + size]
                if len(rows) != size or any(len(r) != size for r in rows):
                    fail(f"grid {size} needs {size} rows of {size} characters")
                for ch in set("".join(rows)):
                    if ch not in inks:
                        fail(f"unknown ink {ch!r} in grid")
                grids[size] = rows
                i += size
            elif kind == "image":
                if len(args) != 3 or args[1] not in ("vector", "grid") or args[2] not in FORMATS:
                    fail("image SIZE vector|grid bmp4|bmp32|png")
                size = int(args[0])
                if not 1 <= size <= 256:
                    fail("an icon image is 1 to 256 pixels wide")
                if args[2] == "bmp4" and args[1] != "grid":
                    fail("a 4-bit image is drawn as a grid")
                images.append((size, args[1], args[2]))
            else:
                fail(f"unknown statement {kind!r}")
        except (ValueError, IndexError) as e:
            fail(f"{kind}: {e}")
        i += 1

    for size, source, _ in images:
        if source == "grid" and size not in grids:
            raise SourceError(f"image {size} wants a grid of that size")
    return inks, shapes, grids, images


# ---------------------------------------------------------------- shapes
# Every shape is a signed distance function in design units: negative inside.

def seg_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    ex, ey = px - ax - t * dx, py - ay - t * dy
    return math.sqrt(ex * ex + ey * ey)


def capsule(ax, ay, bx, by, r):
    return (lambda x, y: seg_distance(x, y, ax, ay, bx, by) - r,
            (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r))


def rounded_box(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return sdf, (x0, y0, x1, y1)


class Shape:
    def __init__(self, sdf, bbox, fill, line, stroke):
        self.sdf, self.bbox, self.fill, self.line, self.stroke = sdf, bbox, fill, line, stroke


SHAPES = {"capsule": capsule, "box": rounded_box}
FORMATS = ("bmp4", "bmp32", "png")


# ---------------------------------------------------------------- rendering

def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def render_vector(shapes, inks, size):
    """Draws the shapes in order, each as a line band and a fill, anti-aliased from the
    distance at each pixel centre. Returns rows of straight (r, g, b, a) bytes."""
    scale = size / DESIGN_UNITS
    # Premultiplied RGBA in floats 0..1.
    px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def over(p, rgb, cover):
        if cover <= 0.0:
            return
        keep = 1.0 - cover
        p[0] = rgb[0] / 255 * cover + p[0] * keep
        p[1] = rgb[1] / 255 * cover + p[1] * keep
        p[2] = rgb[2] / 255 * cover + p[2] * keep
        p[3] = cover + p[3] * keep

    for shape in shapes:
        # A line thinner than one pixel would only grey the edge out.
        band = max(shape.stroke * scale, 1.0)
        fill = inks[shape.fill].rgb if shape.fill != "-" else None
        line = inks[shape.line].rgb if shape.line != "-" else None
        x0, y0, x1, y1 = shape.bbox
        cols = range(max(0, int(x0 * scale) - 1), min(size, int(x1 * scale) + 2))
        rows = range(max(0, int(y0 * scale) - 1), min(size, int(y1 * scale) + 2))
        for py in rows:
            dy = (py + 0.5) / scale
            for px_ in cols:
                d = shape.sdf((px_ + 0.5) / scale, dy) * scale
                if d >= 0.5:
                    continue
                p = px[py * size + px_]
                outer = clamp01(0.5 - d)
                if line is None:
                    over(p, fill, outer)
                else:
                    over(p, line, outer)
                    if fill is not None:
                        over(p, fill, clamp01(0.5 - d - band))

    out = []
    for py in range(size):
        row = []
        for p in px[py * size:(py + 1) * size]:
            a = p[3]
            alpha = int(round(clamp01(a) * 255))
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            row.append(tuple(int(round(clamp01(c / a) * 255)) for c in p[:3]) + (alpha,))
        out.append(row)
    return out


def grid_rgba(rows, inks):
    return [[(inks[ch].rgb + (255,)) if inks[ch].rgb else (0, 0, 0, 0) for ch in row] for row in rows]


# ---------------------------------------------------------------- file formats

def bitmap_header(size, bits, colours):
    xor_row = (size * bits + 31) // 32 * 4
    and_row = (size + 31) // 32 * 4
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                       (xor_row + and_row) * size, 0, 0, colours, 0), xor_row, and_row


def and_mask(size, opaque, and_row):
    """1 marks a transparent pixel; rows run bottom-up like the colour bits."""
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(and_row)
        for x in range(size):
            if not opaque[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bmp4(rows, inks):
    size = len(rows)
    header, xor_row, and_row = bitmap_header(size, 4, 16)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA_PALETTE)
    bits = bytearray()
    for y in reversed(range(size)):
        row = bytearray(xor_row)
        for x, ch in enumerate(rows[y]):
            ink = inks[ch]
            # Transparent pixels are black under a set mask bit, so the screen shows through.
            index = ink.vga if ink.rgb else 0
            row[x // 2] |= index << (4 if x % 2 == 0 else 0)
        bits += row
    opaque = [[inks[ch].rgb is not None for ch in row] for row in rows]
    return header + table + bytes(bits) + and_mask(size, opaque, and_row)


def bmp32(rgba):
    size = len(rgba)
    header, _, and_row = bitmap_header(size, 32, 0)
    bits = bytearray()
    for y in reversed(range(size)):
        for r, g, b, a in rgba[y]:
            bits += bytes((b, g, r, a))
    # Only fully clear pixels are masked: a masked pixel must be black, or drawing without
    # the alpha channel would XOR it onto the screen.
    opaque = [[p[3] > 0 for p in row] for row in rgba]
    return header + bytes(bits) + and_mask(size, opaque, and_row)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def png(rgba):
    size = len(rgba)
    raw = bytearray()
    previous = bytes(size * 4)
    for row in rgba:
        line = bytes(v for p in row for v in p)
        # Paeth on every row: deterministic and small for flat-coloured art.
        filtered = bytearray([4])
        for i, v in enumerate(line):
            a = line[i - 4] if i >= 4 else 0
            c = previous[i - 4] if i >= 4 else 0
            filtered.append((v - paeth(a, previous[i], c)) & 0xFF)
        raw += filtered
        previous = line
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def ico(entries):
    """entries: (size, bits, colour count, image bytes)."""
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(head) + 16 * len(entries)
    directory = b""
    for size, bits, colours, data in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    return head + directory + b"".join(e[3] for e in entries)


# ---------------------------------------------------------------- main

def build(source_text):
    inks, shapes, grids, images = parse_source(source_text)
    entries = []
    previews = {}
    for size, source, form in images:
        if form == "bmp4":
            entries.append((size, 4, 16, bmp4(grids[size], inks)))
            previews[size] = [[(VGA_PALETTE[inks[c].vga] + (255,)) if inks[c].rgb else (0, 0, 0, 0)
                               for c in row] for row in grids[size]]
            continue
        rgba = render_vector(shapes, inks, size) if source == "vector" else grid_rgba(grids[size], inks)
        data = png(rgba) if form == "png" else bmp32(rgba)
        entries.append((size, 32, 0, data))
        previews[size] = rgba
    return ico(entries), previews


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--preview-dir", help="also write each image as a PNG file here")
    args = parser.parse_args(argv)
    with open(args.source, encoding="ascii") as f:
        text = f.read()
    try:
        data, previews = build(text)
    except SourceError as e:
        sys.exit(f"{args.source}: {e}")
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.output)
    if args.preview_dir:
        os.makedirs(args.preview_dir, exist_ok=True)
        for size, rgba in previews.items():
            with open(os.path.join(args.preview_dir, f"icon-{size}.png"), "wb") as f:
                f.write(png(rgba))


if __name__ == "__main__":
    main(sys.argv[1:])
