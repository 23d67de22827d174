#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what arrives there: exactly the
# programs, the desktop entry, the icons, the metainfo and the manual pages; that the
# desktop's and AppStream's validators accept them; and that the installed programs run.
#   install_test.sh BUILD BINDIR DATADIR MANDIR VERSION
set -euo pipefail

build=$1 bindir=$2 datadir=$3 mandir=$4 version=$5
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt, group test)" >&2; exit 1; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
# The installed programs may come from a sanitizer build; what Qt keeps until exit is not ours.
export ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}

cmake --install "$build" --prefix "$prefix" >/dev/null

# Exactly these files, nothing else: no tests, no benchmarks, no libraries or headers.
expected=$(sort <<EOF_LIST
$bindir/ramkor
$bindir/ramkor-cli
$bindir/ramkor-decode
$datadir/applications/ramkor.desktop
$datadir/icons/hicolor/48x48/apps/ramkor.png
$datadir/icons/hicolor/64x64/apps/ramkor.png
$datadir/icons/hicolor/128x128/apps/ramkor.png
$datadir/icons/hicolor/256x256/apps/ramkor.png
$datadir/icons/hicolor/scalable/apps/ramkor.svg
$datadir/metainfo/ua.ramkor.ramkor.metainfo.xml
$mandir/man1/ramkor.1
$mandir/man1/ramkor-cli.1
EOF_LIST
)
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[[ "$actual" == "$expected" ]] || fail "installed tree differs:
$(diff <(echo "$expected") <(echo "$actual") || true)"
for program in ramkor ramkor-cli; do
    [[ -x "$prefix/$bindir/$program" ]] || fail "$program is not executable"
done

desktop=$prefix/$datadir/applications/ramkor.desktop
metainfo=$prefix/$datadir/metainfo/ua.ramkor.ramkor.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net"
grep -qx 'Exec=ramkor %f' "$desktop" || fail "the desktop entry does not start ramkor %f"
grep -qx 'Icon=ramkor' "$desktop" || fail "the desktop entry's icon is not ramkor"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

# Each bitmap icon is a PNG of the size its folder names, with an alpha channel.
for size in 48 64 128 256; do
    png=$prefix/$datadir/icons/hicolor/${size}x${size}/apps/ramkor.png
    header=$(od -An -tx1 -N26 "$png" | tr -d ' \n')
    [[ ${header:0:16} == 89504e470d0a1a0a ]] || fail "$png is no PNG"
    [[ $((16#${header:32:8})) == "$size" && $((16#${header:40:8})) == "$size" ]] ||
        fail "$png is $((16#${header:32:8}))x$((16#${header:40:8})), not ${size}x${size}"
    [[ ${header:50:2} == 06 ]] || fail "$png has no alpha channel"
    info=$("$prefix/$bindir/ramkor-cli" info "$png") || fail "ramkor-cli info $png"
    [[ "$info" == "${size}x${size} empty=no transparent=yes" ]] || fail "ramkor-cli info $png: $info"
done

# The installed programs tell the one version; ramkor answers without a display.
[[ "$("$prefix/$bindir/ramkor-cli" --version)" == "ramkor-cli $version" ]] || fail "ramkor-cli --version"
[[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/$bindir/ramkor" --version)" == "ramkor $version" ]] ||
    fail "ramkor --version"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/$bindir/ramkor" --help | grep -q '\[FILE\]' || fail "ramkor --help"

# The manual pages: the version, every command ramkor-cli lists, and no complaint from man.
for page in ramkor ramkor-cli; do
    file=$prefix/$mandir/man1/$page.1
    head -n 1 "$file" | grep -q "\"Ramkor $version\"" || fail "$page.1 does not name version $version"
    if command -v man >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$file" 2>&1 >/dev/null)
        [[ -z "$warnings" ]] || fail "man warns about $page.1: $warnings"
    fi
done
commands=$("$prefix/$bindir/ramkor-cli" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[[ -n "$commands" ]] || fail "ramkor-cli --help lists no commands"
for command in $commands; do
    grep -Eq "^\.B[IR]? ${command//-/\\\\-}( |\$)" "$prefix/$mandir/man1/ramkor-cli.1" ||
        fail "ramkor-cli.1 does not describe the command $command"
done
for option in '--help' '--version'; do
    grep -q -- "${option//-/\\\\-}" "$prefix/$mandir/man1/ramkor-cli.1" || fail "ramkor-cli.1 does not describe $option"
done

[[ $failures == 0 ]] || exit 1
echo "installed tree: as expected"
