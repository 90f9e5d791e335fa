#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian packages Sorvinta needs (build, run, and with --test the test tools too).
# Quick when everything is already there: it only calls apt-get for what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libfluidsynth-dev timgm6mb-soundfont
  libsdl2-dev libpulse-dev
  fonts-vlgothic
  qt6-translations-l10n  # Qt's own texts (the folder chooser, context menus) in Japanese
  ffmpeg            # makes the demo library and test media
  libx11-dev libsm-dev  # libsm-dev: the tests' own session manager
  librsvg2-bin      # renders the icon's PNG sizes (scripts/add-to-desktop.sh)
  libgtest-dev libgmock-dev
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth x11-utils xdotool desktop-file-utils pulseaudio pulseaudio-utils)
  packages+=(dbus-daemon playerctl)  # a private session bus and an MPRIS client
  packages+=(weston qt6-wayland)      # a Wayland desktop: a compositor, Qt's Wayland platform
  packages+=(at-spi2-core python3-pyatspi gir1.2-atspi-2.0 orca)  # a screen reader: bus, client, Orca
  packages+=(pipewire wireplumber pipewire-pulse)  # a private PipeWire restarted under the player
  packages+=(fuse3 python3-fusepy)    # the tests' slow share (a FUSE passthrough with latency)
  packages+=(libgtk-3-bin python3-gi kde-cli-tools)  # GLib's and KDE's launchers of desktop entries
fi
if [[ "${1:-}" == "--package" || "${1:-}" == "--test" ]]; then
  # The Debian package (scripts/package.sh) and its checks; a fresh Debian root for the install
  # test (scripts/package-test.sh).
  packages+=(debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils mmdebstrap)
fi
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(xvfb xauth x11-utils xdotool mpv mpg123 fluidsynth python3 time
             pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse dbus-daemon)
  # bench/share.sh: the slow share, and the peers measured on it
  packages+=(fuse3 python3-fusepy strace mpd mpc audacious cmus)
fi

if [[ "${1:-}" == "--test" ]]; then
  packages+=(clang-14 libclang-rt-14-dev llvm-14)  # the fuzz targets (libFuzzer), their stacks
  packages+=(clang-format)  # CI's formatting check (.ci/run)
fi

missing=()
for p in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != "installed" ]]; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
