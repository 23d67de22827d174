#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every libFuzzer harness at once, in the background and at the lowest priority.
#   fuzz/run_all.sh BUILD_DIR [SECONDS]
# BUILD_DIR is a clang build configured with -DRAMKOR_FUZZ=ON. Each harness starts from the
# corpus files of its format (MANIFEST.tsv) and the hostile files of the tests, and keeps
# what it finds under fuzz-work/ (not part of the repository).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
seconds=${2:-600}
corpus=${RAMKOR_CORPUS_DIR:-$root/../shared/corpus}
work=$root/fuzz-work

declare -A format=([bmp]=BMP [png]=PNG [jpeg]=JPEG [pnm]=PNM [gif_own]=GIF [gif_lib]=GIF [pcx]=PCX [xpm]=XPM [load]=""
    [webp]=WebP [tiff]=TIFF [heif]=HEIF [jxl]=JXL [exif]=JPEG)
# The corpus has no files of the newer formats; the test files of each format's own tools
# seed them (and every other harness).
modern=$root/tests/picture_io/data/modern

for name in "${!format[@]}"; do
    seeds=$work/$name/seeds
    mkdir -p "$seeds" "$work/$name/found" "$work/$name/artifacts"
    while IFS=$'\t' read -r path fmt _; do
        [[ "$path" == path ]] && continue
        if [[ -z "${format[$name]}" || "$fmt" == "${format[$name]}" ]]; then
            # Flat names: the suites reuse file names in different folders.
            cp -f "$corpus/$path" "$seeds/$(echo "$path" | tr '/' '_')" 2>/dev/null || true
        fi
    done <"$corpus/MANIFEST.tsv"
    cp -f "$root"/tests/picture_io/data/hostile/* "$seeds/" 2>/dev/null || true
    cp -f "$modern"/* "$seeds/" 2>/dev/null || true
    # A harness's own seeds, where it has them.
    cp -f "$root"/fuzz/seeds/"$name"/* "$seeds/" 2>/dev/null || true
    nice -n 19 "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$work/$name/artifacts/" -print_final_stats=1 \
        "$work/$name/found" "$seeds" >"$work/$name.log" 2>&1 &
    echo "fuzz_$name: pid $! log $work/$name.log"
done
