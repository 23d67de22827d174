#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the JPEG files of the lossless-save tests with libjpeg-turbo's cjpeg (Debian
# package libjpeg-turbo-progs): one picture in each chroma subsampling, once on the block
# grid of every subsampling (48 x 32) and once off it (43 x 29), each at its own quality,
# a progressive one, and one in 4:1:1 (64 x 32, on its 32 x 8 grid). Run it by hand when
# the files are to change; the tests only read what it made (and run jpegtran themselves
# for the pictures to compare with).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Smooth colours that differ in every direction, so that a wrong turn or mirror shows.
picture() {
    /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import math, sys
w, h, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rows = bytearray()
for y in range(h):
    for x in range(w):
        rows += bytes((int(40 + 180 * x / w), int(30 + 200 * y / h),
                       int(128 + 90 * math.sin((x + 2 * y) / 9.0))))
open(name, "wb").write(b"P6 %d %d 255\n" % (w, h) + rows)
PY
}

picture 48 32 "$work/grid.ppm"
picture 43 29 "$work/odd.ppm"
for size in grid odd; do
    cjpeg -quality 95 -sample 1x1 "$work/$size.ppm" >"$size-444.jpg"
    cjpeg -quality 85 -sample 2x1 "$work/$size.ppm" >"$size-422.jpg"
    cjpeg -quality 75 -sample 2x2 "$work/$size.ppm" >"$size-420.jpg"
    cjpeg -quality 60 -grayscale "$work/$size.ppm" >"$size-grey.jpg"
done
cjpeg -quality 88 -sample 2x2 -progressive "$work/grid.ppm" >grid-420-progressive.jpg
picture 64 32 "$work/wide.ppm"
cjpeg -quality 80 -sample 4x1 "$work/wide.ppm" >wide-411.jpg
