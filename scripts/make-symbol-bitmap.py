#!/usr/bin/env python3
"""Writes resources/LXtal.bmp from its pixel art, resources/LXtal.txt.

The bitmap is a 16 x 16 DIB with 4 bits per pixel and the 16-colour palette
below; the .bmp file is that DIB after a 14-byte file header, which the
resource compiler strips. The build reads the committed .bmp and never runs
this script; run it after changing the pixel art, or with --check to see that
the two files agree.
"""
import pathlib
import struct
import sys

RESOURCES = pathlib.Path(__file__).resolve().parent.parent / "resources"
WIDTH = HEIGHT = 16

# RGB by palette index.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]
LETTERS = {"K": 0, "M": 13, "W": 15}


def pixel_rows(text):
    rows = [line.strip() for line in text.splitlines()]
    rows = [row for row in rows if row and not row.startswith("#")]
    if len(rows) != HEIGHT or any(len(row) != WIDTH for row in rows):
        sys.exit(f"LXtal.txt: expected {HEIGHT} rows of {WIDTH} pixels")
    for row in rows:
        for letter in row:
            if letter not in LETTERS:
                sys.exit(f"LXtal.txt: unknown pixel {letter!r}")
    return rows


def dib(rows):
    image_size = HEIGHT * WIDTH // 2
    # BITMAPINFOHEADER: a positive height stores the bottom row first.
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, image_size, 0, 0, 0, 0)
    palette = b"".join(bytes((rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16, 0)) for rgb in PALETTE)
    pixels = bytearray()
    for row in reversed(rows):
        for left, right in zip(row[0::2], row[1::2]):
            pixels.append(LETTERS[left] << 4 | LETTERS[right])
    return header + palette + bytes(pixels)


def bitmap_file(body):
    offset = 14 + 40 + 4 * len(PALETTE)
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def main():
    image = bitmap_file(dib(pixel_rows((RESOURCES / "LXtal.txt").read_text())))
    target = RESOURCES / "LXtal.bmp"
    if sys.argv[1:] == ["--check"]:
        if not target.exists() or target.read_bytes() != image:
            sys.exit("LXtal.bmp does not match LXtal.txt")
        return
    target.write_bytes(image)


if __name__ == "__main__":
    main()
