#!/bin/sh
# Regenerates the committed BMP fixtures: one 13 x 7 picture of twelve
# colours, written by Pillow, by ImageMagick and by a small encoder of our
# own for the layouts neither writes (top-down rows, RLE4).
#   colour index of pixel (x, y), y = 0 the top row: (x / 3 + 2 * y) mod 12,
#   except in row 3: 5 x mod 12
#   colour i: red 15 + 20 i, green 250 - 20 i, blue 67 i mod 256
set -eu
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PYTHON'
import struct
from PIL import Image

W, H = 13, 7
palette = [(15 + 20 * i, 250 - 20 * i, 67 * i % 256) for i in range(12)]
index = [[5 * x % 12 if y == 3 else (x // 3 + 2 * y) % 12 for x in range(W)] for y in range(H)]

rgb = Image.new('RGB', (W, H))
for y in range(H):
    for x in range(W):
        rgb.putpixel((x, y), palette[index[y][x]])
rgb.save('pattern.ppm')
rgb.save('pillow_24.bmp')

indexed = Image.new('P', (W, H))
indexed.putpalette([c for entry in palette for c in entry])
for y in range(H):
    for x in range(W):
        indexed.putpixel((x, y), index[y][x])
indexed.save('pillow_8.bmp')

def header(bits, compression, height, palette_entries, data):
    offset = 54 + 4 * palette_entries
    return (b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) +
            struct.pack('<IiiHHIIiiII', 40, W, height, 1, bits, compression, len(data),
                        2834, 2834, palette_entries, 0))

def palette_bytes():
    return b''.join(bytes((b, g, r, 0)) for r, g, b in palette)

# 24-bit rows stored top row first: the Pillow file flipped.
plain = open('pillow_24.bmp', 'rb').read()
stride = (3 * W + 3) // 4 * 4
stored = plain[54:54 + stride * H]
rows = [stored[i * stride:(i + 1) * stride] for i in range(H)]
flipped = b''.join(reversed(rows))
open('own_24_top_down.bmp', 'wb').write(header(24, 0, -H, 0, flipped) + flipped)

# RLE4: runs where neighbours repeat, literals elsewhere, a row end after
# each row and the bitmap end after the last.
def rle4_row(row):
    out = bytearray()
    x = 0
    while x < len(row):
        run = 1
        while x + run < len(row) and row[x + run] == row[x] and run < 255:
            run += 1
        if run >= 2:
            out += bytes((run, row[x] << 4 | row[x]))
            x += run
            continue
        end = x + 1
        while end < len(row) and (end + 1 >= len(row) or row[end + 1] != row[end]):
            end += 1
        literal = row[x:end]
        if len(literal) < 3:
            out += bytes((1, literal[0] << 4))
            x += 1
            continue
        packed = bytearray()
        for i in range(0, len(literal), 2):
            right = literal[i + 1] if i + 1 < len(literal) else 0
            packed.append(literal[i] << 4 | right)
        if len(packed) % 2:
            packed.append(0)
        out += bytes((0, len(literal))) + packed
        x = end
    return bytes(out)

stream = b''.join(rle4_row(index[y]) + b'\0\0' for y in reversed(range(H))) + b'\0\1'
open('own_rle4.bmp', 'wb').write(header(4, 2, H, 12, stream) + palette_bytes() + stream)
PYTHON
convert pattern.ppm -type truecolor im_24_v5.bmp
convert pattern.ppm -type palette -compress none im_4_v5.bmp
convert pattern.ppm -type palette -compress RLE im_rle8_v5.bmp
rm pattern.ppm
