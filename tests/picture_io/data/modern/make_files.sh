#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the WebP, TIFF, HEIF, AVIF and JPEG XL test files of this folder with the formats'
# public tools (Debian packages webp, libtiff-tools, libheif-examples, libavif-bin,
# libjxl-tools, imagemagick, python3-pil), and the PNG pictures those tools decode them to.
# Run it by hand when the files are to change; the tests only read what it made.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pictures: 24 x 16, smooth colours, a transparent corner and a half-transparent band.
/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image
w, h = 24, 16
rgba = Image.new("RGBA", (w, h))
for y in range(h):
    for x in range(w):
        a = 255
        if x < 6 and y < 5:
            a = 0
        elif 10 <= y < 13:
            a = 128
        rgba.putpixel((x, y), (x * 10, y * 15, 255 - x * 5 - y * 4, a))
rgba.save("source-rgba.png")
opaque = rgba.copy()
opaque.putalpha(255)
opaque.convert("RGB").save("source-rgb.png")
opaque.convert("L").save("source-grey.png")
opaque.convert("RGB").save(sys.argv[1] + "/rgb.ppm")
PY

# WebP: lossy, lossless with alpha, lossy with alpha, and a two-frame animation.
cwebp -quiet -q 80 source-rgb.png -o webp-lossy.webp
cwebp -quiet -lossless -exact source-rgba.png -o webp-lossless-alpha.webp
cwebp -quiet -q 80 source-rgba.png -o webp-lossy-alpha.webp
convert source-rgb.png -fill blue -draw "rectangle 0,0 23,15" "$work/blue.png"
img2webp -lossless -d 100 source-rgba.png "$work/blue.png" -o webp-animated.webp >/dev/null
for f in webp-lossy webp-lossy-alpha; do dwebp -quiet "$f.webp" -o "$f.decoded.png"; done

# TIFF: every common layout and compression, from the same pictures.
convert source-rgb.png -compress None tiff-rgb-none.tif
convert source-rgba.png -compress LZW tiff-rgba-lzw.tif
convert source-grey.png -compress Zip tiff-grey-deflate.tif
convert source-rgb.png -colors 16 -type Palette -compress RLE tiff-palette-packbits.tif
convert tiff-palette-packbits.tif "$work/palette.png"
cp "$work/palette.png" tiff-palette-packbits.decoded.png
convert source-rgba.png -depth 16 -compress Zip tiff-rgba16-deflate.tif
convert source-grey.png -depth 16 -compress None tiff-grey16-none.tif
tiffcp -c lzw -t -w 16 -l 16 tiff-rgb-none.tif tiff-rgb-tiled-lzw.tif
tiffcp -c zip -p separate tiff-rgb-none.tif tiff-rgb-separate-deflate.tif
convert source-grey.png -threshold 50% -type Bilevel -compress Group4 tiff-bilevel-g4.tif
convert tiff-bilevel-g4.tif "$work/bilevel.png"
convert "$work/bilevel.png" -type TrueColor PNG24:tiff-bilevel-g4.decoded.png
convert source-rgba.png -alpha on -define tiff:alpha=associated -compress None tiff-rgba-associated.tif
# A second page that must not be read.
convert source-rgb.png "$work/blue.png" -compress Zip tiff-two-pages.tif

# HEIF and AVIF, with and without alpha, and the pixels libheif decodes them to.
heif-enc -q 80 -o heic-rgb.heic source-rgb.png >/dev/null
heif-enc -q 80 -o heic-alpha.heic source-rgba.png >/dev/null
avifenc --min 10 --max 20 --minalpha 0 --maxalpha 0 source-rgba.png avif-alpha.avif >/dev/null
for f in heic-rgb heic-alpha avif-alpha; do
    ext=${f%%-*}
    heif-convert "$f.$ext" "$f.decoded.png" >/dev/null
done

# JPEG XL: lossless with alpha and lossy.
cjxl -q 100 source-rgba.png jxl-lossless-alpha.jxl --quiet
cjxl -d 1.5 source-rgb.png jxl-lossy.jxl --quiet
djxl jxl-lossy.jxl jxl-lossy.decoded.png --quiet
