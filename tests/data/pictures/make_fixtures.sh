#!/bin/sh
# Regenerates the committed pictures written by the producers people use:
# ImageMagick 6, Pillow, GIMP 2.10 and netpbm, each as installed by Debian.
# Every picture is 19 x 17 (odd, and wider than a 16-pixel JPEG block), y = 0
# the top row; the pictures' tests draw the same patterns:
#   colour (x, y): red 13 x + y, green 255 - 14 y - x, blue (7 x y + 40 y + 5 x) mod 256
#   alpha (x, y):  (17 x + 45 y) mod 256
#   index (x, y) of n colours: (x / 2 + y (y + 1) / 2) mod n, of the colours
#   i: red 15 + 20 i, green 250 - 20 i, blue 67 i mod 256; two-colour
#   pictures drawn in black (index 0) and white take the same index.
#   16-bit channels: the 8-bit value in the high byte, (31 x + 7 y + 3 c) mod
#   256 in the low one, c the channel's place (0 red or grey, 1, 2, 3 alpha).
# The last step checks that each file is of the kind its name says.
set -eu
cd "$(dirname "$0")"
IM=/usr/bin/convert
PYTHON=/usr/bin/python3
SOURCES=$(mktemp -d)
trap 'rm -rf "$SOURCES"' EXIT

# ---------------------------------------------------------------- Pillow
"$PYTHON" - "$SOURCES" <<'PYTHON'
import struct
import sys
from PIL import Image

sources = sys.argv[1]
W, H = 19, 17

def colour(x, y):
    return (13 * x + y, 255 - 14 * y - x, (7 * x * y + 40 * y + 5 * x) % 256)

def alpha(x, y):
    return (17 * x + 45 * y) % 256

def index(x, y, n):
    return (x // 2 + y * (y + 1) // 2) % n

def low_byte(x, y, c):
    return (31 * x + 7 * y + 3 * c) % 256

palette = [(15 + 20 * i, 250 - 20 * i, 67 * i % 256) for i in range(12)]

def drawn(mode, pixel):
    picture = Image.new(mode, (W, H))
    for y in range(H):
        for x in range(W):
            picture.putpixel((x, y), pixel(x, y))
    return picture

def indexed(n):
    picture = drawn('P', lambda x, y: index(x, y, n))
    picture.putpalette([c for entry in palette[:n] for c in entry])
    return picture

def grey_levels(bits):
    top = (1 << bits) - 1
    return drawn('L', lambda x, y: index(x, y, top + 1) * 255 // top)

def wide(x, y, values):
    return b''.join(struct.pack('>H', v << 8 | low_byte(x, y, c)) for c, v in enumerate(values))

def write_netpbm_16(name, header, pixel):
    data = b''.join(wide(x, y, pixel(x, y)) for y in range(H) for x in range(W))
    open(f'{sources}/{name}', 'wb').write(header + data)

rgb = drawn('RGB', colour)
rgba = drawn('RGBA', lambda x, y: colour(x, y) + (alpha(x, y),))
mono = drawn('1', lambda x, y: 255 * index(x, y, 2))
grey = drawn('L', lambda x, y: colour(x, y)[0])

# Inputs of the other producers.
rgb.save(f'{sources}/rgb.png')
rgba.save(f'{sources}/rgba.png')
mono.convert('RGB').save(f'{sources}/mono.png')
indexed(2).convert('RGB').save(f'{sources}/duo.ppm')
indexed(4).convert('RGB').save(f'{sources}/four.png')
indexed(12).convert('RGB').save(f'{sources}/twelve.png')
grey_levels(2).save(f'{sources}/grey2.png')
grey_levels(4).save(f'{sources}/grey4.png')
write_netpbm_16('rgb16.ppm', b'P6\n%d %d\n65535\n' % (W, H), colour)
write_netpbm_16('rgba16.pam',
                b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (W, H),
                lambda x, y: colour(x, y) + (alpha(x, y),))

# BMP: 1 bit, palette, and RGBA, which Pillow writes as 32 bits without
# bit fields.
mono.save('pillow_1.bmp')
indexed(12).save('pillow_p.bmp')
rgba.save('pillow_rgba.bmp')

# PNG.
mono.save('pillow_grey1.png')
grey.save('pillow_grey8.png')
drawn('I;16', lambda x, y: colour(x, y)[0] << 8 | low_byte(x, y, 0)).save('pillow_grey16.png')
rgb.save('pillow_rgb8.png')
rgb.save('pillow_rgb8_trns.png', transparency=colour(4, 2))
grey.save('pillow_grey8_trns.png', transparency=colour(4, 2)[0])
indexed(12).save('pillow_palette.png')
indexed(12).save('pillow_palette_trns.png', transparency=bytes(255 - 23 * i for i in range(12)))
drawn('LA', lambda x, y: (colour(x, y)[1], alpha(x, y))).save('pillow_grey_alpha8.png')
rgba.save('pillow_rgba8.png')

# JPEG.
rgb.save('pillow_baseline_420.jpg', quality=90, subsampling=2)
rgb.save('pillow_baseline_444.jpg', quality=90, subsampling=0)
rgb.save('pillow_progressive_420.jpg', quality=90, subsampling=2, progressive=True)
drawn('L', lambda x, y: colour(x, y)[2]).save('pillow_grey.jpg', quality=90)
PYTHON

# ---------------------------------------------------------------- ImageMagick
# Its PNG writer stamps the time unless told not to.
PNG_AS_IS="-define png:exclude-chunks=date,time"
$IM "$SOURCES/rgb.png" -type TrueColor BMP3:im_bmp3_24.bmp
$IM "$SOURCES/rgba.png" -define bmp3:alpha=true BMP3:im_bmp3_32.bmp
# ImageMagick 6 has no BMP4: coder (it would take "BMP4:" as part of the
# file name); its writer of version 4 and 5 headers is chosen this way.
$IM "$SOURCES/rgba.png" -define bmp:format=bmp4 im_bmp4_alpha.bmp
$IM "$SOURCES/rgb.png" -type TrueColor BMP2:im_bmp2_24.bmp
$IM "$SOURCES/four.png" -colors 4 BMP2:im_bmp2_4.bmp
$IM "$SOURCES/rgb.png" -type TrueColorAlpha im_truecolor_alpha_opaque.bmp
$IM "$SOURCES/rgba.png" -type TrueColorAlpha im_truecolor_alpha.bmp
$IM "$SOURCES/rgb.png" -type TrueColor -define bmp:subtype=RGB565 im_rgb565.bmp
$IM "$SOURCES/rgb.png" -type TrueColor -define bmp:subtype=RGB555 im_rgb555.bmp
$IM "$SOURCES/rgba.png" -define bmp:subtype=ARGB4444 im_argb4444.bmp
$IM "$SOURCES/rgba.png" -define bmp:subtype=ARGB1555 im_argb1555.bmp
# No RGBA5551: this ImageMagick knows no such subtype and writes its 32-bit
# BMP instead. GIMP's RGBA 5551 stands in below.
$IM "$SOURCES/mono.png" -monochrome im_monochrome.bmp
$IM "$SOURCES/four.png" -colors 4 im_colors4.bmp

$IM "$SOURCES/grey2.png" -type Grayscale -depth 2 $PNG_AS_IS im_grey2.png
$IM "$SOURCES/grey4.png" -type Grayscale -depth 4 $PNG_AS_IS im_grey4.png
$IM "$SOURCES/rgb16.ppm" $PNG_AS_IS PNG48:im_rgb16.png
$IM "$SOURCES/rgba16.pam" $PNG_AS_IS PNG64:im_rgba16.png
$IM "$SOURCES/rgba.png" -interlace PNG $PNG_AS_IS PNG32:im_rgba8_interlaced.png

$IM "$SOURCES/rgb.png" -quality 90 -sampling-factor 2x1 im_baseline_422.jpg
$IM "$SOURCES/rgb.png" -quality 90 -sampling-factor 1x1 -interlace JPEG im_progressive_444.jpg

# ---------------------------------------------------------------- GIMP
# A layer with alpha exported as GIMP does by default, the 16- and 32-bit
# forms of its export dialogue, and a picture of two colours made indexed.
GIMP2_DIRECTORY="$SOURCES/gimp" gimp -i -b '
(define (layer-of image) (car (gimp-image-get-active-layer image)))
(define (load name) (car (gimp-file-load RUN-NONINTERACTIVE name name)))
(define (export image name) (file-bmp-save RUN-NONINTERACTIVE image (layer-of image) name name))
(define (export-as image name format) (file-bmp-save2 RUN-NONINTERACTIVE image (layer-of image) name name 0 1 format))
(let ((rgba (load "'"$SOURCES"'/rgba.png"))
      (rgb (load "'"$SOURCES"'/rgb.png"))
      (duo (load "'"$SOURCES"'/duo.ppm")))
  (export rgba "gimp_alpha.bmp")
  (export-as rgb "gimp_rgb565.bmp" 0)
  (export-as rgba "gimp_rgba5551.bmp" 1)
  (export-as rgb "gimp_rgbx8888.bmp" 5)
  (gimp-image-convert-indexed duo CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 2 FALSE FALSE "")
  (export duo "gimp_1.bmp"))' -b '(gimp-quit 0)'

# ---------------------------------------------------------------- netpbm
ppmtobmp -bpp 1 "$SOURCES/duo.ppm" > netpbm_1.bmp

# ---------------------------------------------------------------- check
"$PYTHON" - <<'PYTHON'
import struct
import sys

def bmp(name):
    d = open(name, 'rb').read()
    size = struct.unpack('<I', d[14:18])[0]
    if size == 12:
        return size, struct.unpack('<H', d[24:26])[0], 0
    bits, compression = struct.unpack('<HI', d[28:34])
    return size, bits, compression

def png(name):
    d = open(name, 'rb').read()
    depth, colour_type, interlace = d[24], d[25], d[28]
    return depth, colour_type, interlace, b'tRNS' in d

def jpeg(name):
    d = open(name, 'rb').read()
    i = 2
    while d[i + 1] not in (0xC0, 0xC1, 0xC2):
        i += 2 + struct.unpack('>H', d[i + 2:i + 4])[0]
    frame = d[i + 1]
    components = d[i + 9]
    sampling = [d[i + 11 + 3 * c] for c in range(components)]
    return 'progressive' if frame == 0xC2 else 'baseline', sampling

expected = {
    # header size, bits, compression
    'pillow_1.bmp': (40, 1, 0), 'pillow_p.bmp': (40, 8, 0), 'pillow_rgba.bmp': (40, 32, 0),
    'im_bmp3_24.bmp': (40, 24, 0), 'im_bmp3_32.bmp': (40, 32, 0), 'im_bmp4_alpha.bmp': (124, 32, 3),
    'im_bmp2_24.bmp': (12, 24, 0), 'im_bmp2_4.bmp': (12, 4, 0),
    'im_truecolor_alpha_opaque.bmp': (124, 32, 3), 'im_truecolor_alpha.bmp': (124, 32, 3),
    'im_rgb565.bmp': (124, 16, 3), 'im_rgb555.bmp': (124, 16, 3), 'im_argb4444.bmp': (124, 16, 3),
    'im_argb1555.bmp': (124, 16, 3), 'im_monochrome.bmp': (108, 1, 0), 'im_colors4.bmp': (124, 4, 0),
    'gimp_alpha.bmp': (124, 32, 3), 'gimp_rgb565.bmp': (56, 16, 3), 'gimp_rgba5551.bmp': (56, 16, 3),
    'gimp_rgbx8888.bmp': (56, 32, 3), 'gimp_1.bmp': (124, 1, 0), 'netpbm_1.bmp': (40, 1, 0),
    # depth, colour type, interlace, tRNS
    'pillow_grey1.png': (1, 0, 0, False), 'im_grey2.png': (2, 0, 0, False), 'im_grey4.png': (4, 0, 0, False),
    'pillow_grey8.png': (8, 0, 0, False), 'pillow_grey16.png': (16, 0, 0, False),
    'pillow_grey8_trns.png': (8, 0, 0, True), 'pillow_rgb8.png': (8, 2, 0, False),
    'pillow_rgb8_trns.png': (8, 2, 0, True), 'im_rgb16.png': (16, 2, 0, False),
    'pillow_palette.png': (4, 3, 0, False), 'pillow_palette_trns.png': (4, 3, 0, True),
    'pillow_grey_alpha8.png': (8, 4, 0, False), 'pillow_rgba8.png': (8, 6, 0, False),
    'im_rgba16.png': (16, 6, 0, False), 'im_rgba8_interlaced.png': (8, 6, 1, False),
    # frame, sampling factors
    'pillow_baseline_420.jpg': ('baseline', [0x22, 0x11, 0x11]),
    'pillow_baseline_444.jpg': ('baseline', [0x11, 0x11, 0x11]),
    'pillow_progressive_420.jpg': ('progressive', [0x22, 0x11, 0x11]),
    'pillow_grey.jpg': ('baseline', [0x11]),
    'im_baseline_422.jpg': ('baseline', [0x21, 0x11, 0x11]),
    'im_progressive_444.jpg': ('progressive', [0x11, 0x11, 0x11]),
}
kinds = {'bmp': bmp, 'png': png, 'jpg': jpeg}
wrong = [(name, kinds[name[-3:]](name), want) for name, want in expected.items()
         if kinds[name[-3:]](name) != want]
for name, found, want in wrong:
    print(f'{name}: {found}, not {want}', file=sys.stderr)
sys.exit(1 if wrong else 0)
PYTHON
