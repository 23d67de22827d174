# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts: installing what is missing and configuring a build folder.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The compiler cache keys on paths below the checkout relative to it, so that another clone
# of the same sources finds what this one compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}

# ensure_packages GROUP...: install every package of those groups that is not installed yet.
ensure_packages() {
    local missing=() group pkg
    for group in "$@"; do
        while read -r g pkg; do
            [[ -z "$g" || "$g" == \#* || "$g" != "$group" ]] && continue
            dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
        done <"$ROOT/scripts/packages.txt"
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

jobs() { nproc 2>/dev/null || echo 2; }

# A compiler cache, where the machine has one, makes rebuilds of unchanged files free.
launcher() {
    command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    return 0
}

# configure DIR [cmake options...]
configure() {
    local dir=$1
    shift
    # shellcheck disable=SC2046
    cmake -S "$ROOT" -B "$dir" -G Ninja $(launcher) "$@" >/dev/null
}

# configure_preset NAME [cmake options...]: a build folder of CMakePresets.json.
configure_preset() {
    local name=$1
    shift
    # shellcheck disable=SC2046
    (cd "$ROOT" && cmake --preset "$name" $(launcher) "$@" >/dev/null)
}
