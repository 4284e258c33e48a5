#!/bin/sh
# Regenerates the example's pictures with ImageMagick: a ball bouncing over a
# sky, drawn at several sizes and colour depths so that the example shows
# every kind of BMP the tool reads, then the start of the next bounce as a
# PNG and a JPEG.
set -eu
cd "$(dirname "$0")/pictures"

# frame number, width, height, output options, file name
draw() {
    n=$(( ($1 - 1) % 12 + 1 )) w=$2 h=$3 opts=$4 name=$5
    x=$(( w * (n * 8 + 6) / 100 ))
    ground=$(( h * 80 / 100 ))
    r=$(( h / 10 ))
    # a bounce: high at the start and end, on the ground in the middle
    t=$(( n - 6 ))
    y=$(( h * 15 / 100 + (ground - r - h * 15 / 100) * (36 - t * t) / 36 ))
    convert -size "${w}x${h}" gradient:'#203060-#a0c0e0' \
        -fill '#305020' -draw "rectangle 0,$ground $w,$h" \
        -fill '#f0e040' -draw "circle $x,$y $((x + r)),$y" \
        -fill '#e0e0e0' -draw "rectangle $((w * 70 / 100)),$((h * 10 / 100)) $((w * 90 / 100)),$((h * 20 / 100))" \
        $opts "$name"
}

draw 1 256 176 "-type TrueColor" BMP3:ball01.bmp
draw 2 256 176 "-type TrueColor" BMP3:ball02.bmp
draw 3 320 220 "-colors 200 -type Palette" ball03.bmp
draw 4 320 220 "-colors 200 -type Palette" ball04.bmp
draw 5 320 220 "-colors 200 -type Palette" ball05.bmp
draw 6 384 264 "-colors 16 -type Palette -compress None" BMP3:ball06.bmp
draw 7 384 264 "-colors 16 -type Palette -compress None" BMP3:ball07.bmp
draw 8 384 264 "-colors 16 -type Palette -compress None" BMP3:ball08.bmp
draw 9 320 220 "-colors 200 -type Palette" ball09.bmp
draw 10 320 220 "-colors 200 -type Palette" ball10.bmp
draw 11 160 110 "-colors 256 -type Palette -compress None" BMP3:ball11.bmp
draw 12 640 200 "-colors 16 -type Palette" ball12.bmp
draw 13 256 176 "-type TrueColor" PNG24:ball13.png
draw 14 256 176 "-quality 85 -sampling-factor 2x2" ball14.jpg
