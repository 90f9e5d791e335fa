#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Puts Sorvinta into a music folder and onto the desktop's application menu:
#   scripts/add-to-desktop.sh MUSIC_FOLDER
# Builds the program if needed, copies it into MUSIC_FOLDER (whose subfolders hold the music),
# installs the icon into the hicolor theme and writes a desktop entry for that folder under
# $XDG_DATA_HOME/applications (default ~/.local/share/applications). Run it again after a
# rebuild, or for another folder: each folder gets its own entry.
# SORVINTA_PROGRAM=FILE copies FILE instead of building (the tests use it).
set -euo pipefail

usage() { echo "usage: $0 MUSIC_FOLDER" >&2; exit 2; }
[[ $# -eq 1 && -n "$1" ]] || usage
repo="$(cd "$(dirname "$0")/.." && pwd)"
[[ -d "$1" ]] || { echo "$0: not a folder: $1" >&2; exit 1; }
folder="$(realpath -e -- "$1")"
folder="${folder%/}"
# A desktop entry is UTF-8 text: a path that is not UTF-8 cannot be written into it.
if ! printf '%s' "$folder" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
  echo "$0: the folder's path is not valid UTF-8, a desktop entry cannot name it: $folder" >&2
  exit 1
fi

program="${SORVINTA_PROGRAM:-}"
if [[ -z "$program" ]]; then
  "$repo/scripts/deps.sh"
  "$repo/scripts/build.sh" >/dev/null
  program="$repo/build/src/app/sorvinta"
elif ! command -v rsvg-convert >/dev/null; then
  "$repo/scripts/deps.sh"
fi

# The program file, replaced in one step (a copy that runs goes on running).
target="$folder/sorvinta"
[[ ! -d "$target" ]] || { echo "$0: $target is a folder, not the program file" >&2; exit 1; }
tmp="$(mktemp "$folder/.sorvinta.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
cp -- "$program" "$tmp"
chmod 755 "$tmp"
mv -f -- "$tmp" "$target"
trap - EXIT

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

# The entry's name, as the program computes it for its WM_CLASS: "sorvinta-" + the first 16
# hex digits of the SHA-256 of the folder's path.
id="sorvinta-$(printf '%s' "$folder" | sha256sum | cut -c1-16)"

# A string value: backslash, newline, tab and carriage return are escaped.
escape_value() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//$'\n'/\\n}"
  s="${s//$'\t'/\\t}"
  s="${s//$'\r'/\\r}"
  printf '%s' "$s"
}
# One argument of Exec: quoted, with ", `, $ and \ escaped inside the quotes, % doubled.
quote_exec_arg() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//\"/\\\"}"
  s="${s//\`/\\\`}"
  s="${s//\$/\\\$}"
  s="${s//%/%%}"
  printf '"%s"' "$s"
}

name="$(basename -- "$folder")"
[[ -n "$name" && "$name" != "/" ]] || name="/"
apps="$data/applications"
mkdir -p "$apps"
entry="$apps/$id.desktop"
draft_dir="$(mktemp -d)"
trap 'rm -rf "$draft_dir"' EXIT
draft="$draft_dir/$id.desktop"
{
  echo "[Desktop Entry]"
  echo "Type=Application"
  echo "Version=1.4"
  echo "Name=$(escape_value "Sorvinta ($name)")"
  echo "Comment=$(escape_value "Plays the music in the folders of $folder")"
  echo "Comment[ja]=$(escape_value "$folder のフォルダーの曲を再生します")"
  echo "Exec=$(escape_value "$(quote_exec_arg "$target")")"
  echo "Icon=sorvinta"
  echo "Terminal=false"
  echo "StartupWMClass=$id"
  echo "Categories=AudioVideo;Audio;Player;"
} >"$draft"
# A checked entry only (desktop-file-utils; scripts/deps.sh --test installs it).
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$draft"; fi
cp -- "$draft" "$apps/.$id.desktop.tmp"
mv -f -- "$apps/.$id.desktop.tmp" "$entry"
echo "Sorvinta for $folder: $entry"
