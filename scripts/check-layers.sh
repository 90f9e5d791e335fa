#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks that each layer includes only what lies below it:
#   src/sound       nothing of Qt
#   src/library   nothing of src/window
#   src/playback  nothing of src/window
#   src/desktop   included only by src/app (the program's composition root), itself and tests
# Usage: scripts/check-layers.sh (from anywhere). Exit status 1 names every offending line.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# Prints the lines of `dir`'s sources that match the extended regular expression `pattern`.
offending() {
    local dir=$1 pattern=$2
    grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$dir" || true
}

report() {
    local what=$1 lines=$2
    if [[ -n $lines ]]; then
        echo "check-layers: $what:" >&2
        echo "$lines" >&2
        status=1
    fi
}

# The headers of src/window, by bare name (includes are by bare name across the tree).
player_headers=$(cd src/window && ls -- *.h | sed 's/\./\\./g' | paste -sd'|')
player_include="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]([^\">]*/)?($player_headers)[\">]"

report "src/sound includes Qt" \
    "$(offending src/sound '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt[A-Za-z]*/)?Q[A-Za-z]+[>"]')"
report "src/library includes src/window" "$(offending src/library "$player_include")"
report "src/playback includes src/window" "$(offending src/playback "$player_include")"

# Nothing below the composition root reaches up into the desktop layer.
desktop_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]desktop/'
report "a layer below src/app includes src/desktop" \
    "$(for dir in src/*/; do
           case $dir in src/app/ | src/desktop/) ;; *) offending "$dir" "$desktop_include" ;; esac
       done)"

# src/playback builds without the widgets: its library links Qt Core only.
if grep -qE 'Qt6::(Widgets|Gui)' src/playback/CMakeLists.txt; then
    echo "check-layers: src/playback links Qt Widgets or Gui" >&2
    status=1
fi

[[ $status -eq 0 ]] && echo "check-layers: ok"
exit $status
