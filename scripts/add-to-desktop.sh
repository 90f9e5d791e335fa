#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Puts Sorvinta into a music folder and onto the desktop's application menu:
#   scripts/add-to-desktop.sh MUSIC_FOLDER
# Builds the program if needed, installs the icon into the user's hicolor theme, and has
# src/app/sorvinta-add-to-desktop (the command the package installs) copy the program into
# MUSIC_FOLDER (whose subfolders hold the music) and write a desktop entry for that folder under
# $XDG_DATA_HOME/applications (default ~/.local/share/applications), which starts the folder's
# copy through src/app/sorvinta-command. Run it again after a rebuild, or for another folder:
# each folder gets its own entry.
# SORVINTA_PROGRAM=FILE copies FILE instead of building (the tests use it).
set -euo pipefail

usage() { echo "usage: $0 MUSIC_FOLDER" >&2; exit 2; }
[[ $# -eq 1 && -n "$1" ]] || usage
repo="$(cd "$(dirname "$0")/.." && pwd)"
[[ -d "$1" ]] || { echo "$0: not a folder: $1" >&2; exit 1; }
folder="$1"

program="${SORVINTA_PROGRAM:-}"
if [[ -z "$program" ]]; then
  "$repo/scripts/deps.sh"
  "$repo/scripts/build.sh" >/dev/null
  program="$repo/build/src/app/sorvinta"
elif ! command -v rsvg-convert >/dev/null; then
  "$repo/scripts/deps.sh"
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}"
[[ "$data" == /* ]] || data="$HOME/.local/share"  # the XDG base directory rules ignore a relative value

# The icon: the vector image and PNGs rendered from it.
icons="$data/icons/hicolor"
mkdir -p "$icons/scalable/apps"
cp -- "$repo/data/sorvinta.svg" "$icons/scalable/apps/sorvinta.svg"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" -o "$icons/${size}x${size}/apps/sorvinta.png" \
    "$repo/data/sorvinta.svg"
done
touch "$icons"  # icon themes rescan a folder whose time changed

# The program file and the desktop entry, as the installed command makes them (a copy here: a
# rebuild is not reached by a link to the build folder's file, which a clean build removes).
SORVINTA_PROGRAM="$program" exec "$repo/src/app/sorvinta-add-to-desktop" --copy "$folder"
