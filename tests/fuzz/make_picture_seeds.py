#!/usr/bin/python3
"""Writes the PNG, JPEG and newer BMP seeds of picture_fuzz with Pillow:
small pictures of every PNG colour type, baseline and progressive JPEG, a
JPEG with an EXIF orientation, and BMPs of 1, 16 and 32 bits. Each seed ends in the options byte 0x20 (resample
and quantise, the file as it is). Run from anywhere; it rewrites only the
seeds it names."""
import io
import os
import struct

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "picture_fuzz")
OPTIONS = b"\x20"


def picture(mode, size=(9, 5)):
    img = Image.new("RGBA", size)
    for y in range(size[1]):
        for x in range(size[0]):
            img.putpixel((x, y), (x * 28 % 256, y * 50 % 256, (x + y) * 17 % 256, (x * y * 40) % 256))
    return img.convert(mode) if mode != "RGBA" else img


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data + OPTIONS)


def encoded(img, fmt, **options):
    buf = io.BytesIO()
    img.save(buf, fmt, **options)
    return buf.getvalue()


save("png_rgba", encoded(picture("RGBA"), "PNG"))
save("png_grey_interlaced", encoded(picture("L"), "PNG", interlace=1))
save("png_palette_trns", encoded(picture("P"), "PNG", transparency=3))
save("png_grey_16", encoded(picture("L").convert("I").point(lambda v: v * 257), "PNG"))
save("jpeg_baseline_420", encoded(picture("RGB", (17, 9)), "JPEG", quality=80, subsampling=2))
save("jpeg_progressive_444", encoded(picture("RGB", (17, 9)), "JPEG", progressive=True, subsampling=0))
save("jpeg_grey", encoded(picture("L", (8, 8)), "JPEG"))


def exif_orientation(value):
    exif = Image.Exif()
    exif[0x0112] = value
    return exif.tobytes()


save("jpeg_turned_clockwise", encoded(picture("RGB", (17, 9)), "JPEG", quality=80, exif=exif_orientation(6)))
save("pillow_1_bit", encoded(picture("1"), "BMP"))


def bmp(bits, compression, info_size, masks, rows):
    data = b"".join(rows)
    offset = 14 + max(info_size, 40 + 4 * len(masks))
    header = struct.pack("<IiiHHIIiiII", info_size, 3, len(rows), 1, bits, compression, len(data), 2834, 2834, 0, 0)
    header += b"".join(struct.pack("<I", m) for m in masks)
    header += b"\0" * (offset - 14 - len(header))
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + data


save("own_565", bmp(16, 3, 40, [0xF800, 0x07E0, 0x001F], [struct.pack("<3H", 0xF800, 0x07E0, 0x1F) + b"\0\0"] * 2))
save("own_32_alpha_v5", bmp(32, 3, 124, [0xFF0000, 0xFF00, 0xFF, 0xFF000000],
                            [struct.pack("<3I", 0x80FF0000, 0xFF00FF00, 0x000000FF)] * 2))
save("own_os2_1_bit", b"BM" + struct.pack("<IHHI", 40, 0, 0, 32) + struct.pack("<IHHHH", 12, 3, 2, 1, 1) +
     bytes((0, 0, 0, 255, 255, 255)) + b"\xa0\0\0\0\x40\0\0\0")
