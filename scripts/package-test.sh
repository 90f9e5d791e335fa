#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package on a fresh Debian 12: in a minimal root made by mmdebstrap from the package
# sources this machine uses, `apt-get install --no-install-recommends` of the package pulls what it
# needs; sorvinta-add-to-desktop links a folder of generated tracks and writes its entry; the
# program started from the entry's Exec line opens its window under Xvfb and plays (silent
# output); `sorvinta FOLDER` plays a folder without a link, making it; `sorvinta` alone opens the
# folder chooser; an upgrade to a rebuilt package of a new version reaches the folder's program; a purge
# leaves no file of the package behind.
#   scripts/package-test.sh [DEB]   (default: builds dist/ with scripts/package.sh)
# Needs root (or sudo) for the chroot. The base root and the downloaded packages are kept in
# ${XDG_CACHE_HOME:-~/.cache}/sorvinta-package-test between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]]; then exec sudo --preserve-env=XDG_CACHE_HOME,HOME "$0" "$@"; fi
scripts/deps.sh --package
command -v ffmpeg >/dev/null || scripts/deps.sh

version=$(sed -n 's/^project(sorvinta VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb="${1:-}"
if [[ -z "$deb" ]]; then
  scripts/package.sh >/dev/null
  deb="dist/sorvinta_${version}_${arch}.deb"
fi
next="$version.1"
scripts/package.sh --version "$next" >/dev/null
upgrade="dist/sorvinta_${next}_${arch}.deb"

cache="${XDG_CACHE_HOME:-$HOME/.cache}/sorvinta-package-test"
mkdir -p "$cache/archives/partial"
base="$cache/bookworm-base.tar"
if [[ ! -s "$base" ]]; then
  sources=()
  [[ -f /etc/apt/sources.list.d/debian.sources ]] && sources=(/etc/apt/sources.list.d/debian.sources)
  [[ -s /etc/apt/sources.list ]] && sources+=(/etc/apt/sources.list)
  echo "== a fresh Debian 12 root (mmdebstrap, kept in $cache)"
  mmdebstrap --quiet --variant=apt --include=xvfb,xauth,x11-utils,xdotool \
    bookworm "$cache/base-new.tar" "${sources[@]}"
  mv -f "$cache/base-new.tar" "$base"
fi

root=$(mktemp -d)
cleanup() {
  # What the test started in the root: the players, the chooser, Xvfb.
  for f in player.pid chooser.pid xvfb.pid; do
    [[ -s "$root/tmp/$f" ]] && kill "$(cat "$root/tmp/$f")" 2>/dev/null || true
  done
  for m in var/cache/apt/archives dev/pts dev proc; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
  mountpoint -q "$root" 2>/dev/null && umount -l "$root"
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
# The root is a mount of its own, as a system's root is: the program finds its music folder's
# mount among the process's mounts (/proc/self/mountinfo lists only those under the root).
mount --bind "$root" "$root"
tar -C "$root" -xf "$base"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/home/listener "$@"; }
fail() { echo "package-test: $*" >&2; exit 1; }

# What the root holds before the package (for the purge's check).
listing() { (cd "$root" && find usr etc opt -xdev \( -type f -o -type l \) 2>/dev/null | sort); }

echo "== apt-get install --no-install-recommends ./$(basename "$deb")"
cp "$deb" "$upgrade" "$root/tmp/"
in_root apt-get update -qq
listing >"$root/tmp/before-install"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" >/dev/null
listing >"$root/tmp/with-dependencies"
in_root dpkg -L sorvinta | grep -qx /usr/lib/sorvinta/sorvinta || fail "the program is not installed"

echo "== the program by its own path takes no music folder"
status=0
in_root /usr/lib/sorvinta/sorvinta >/dev/null 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "/usr/lib/sorvinta/sorvinta by its own path ended with status $status"
[[ ! -e "$root/usr/lib/sorvinta/muini.dat" ]] || fail "muini.dat in the package's folder"
for line in "sorvinta /usr/lib/sorvinta" "sorvinta-add-to-desktop /usr/lib/sorvinta"; do
  status=0
  in_root $line >/dev/null 2>&1 || status=$?
  [[ $status -eq 1 ]] || fail "$line ended with status $status"
done
[[ ! -e "$root/usr/lib/sorvinta/muini.dat" ]] || fail "muini.dat in the package's folder"

echo "== sorvinta-add-to-desktop on a folder of generated tracks"
mkdir -p "$root/home/listener/Music/Album"
for rate in 44100 48000; do
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=30" \
    "$root/home/listener/Music/Album/tone-$rate.mp3"
done
in_root sorvinta-add-to-desktop /home/listener/Music >/dev/null
[[ -L "$root/home/listener/Music/sorvinta" ]] || fail "no link in the music folder"
entry=$(ls "$root"/home/listener/.local/share/applications/sorvinta-*.desktop)
in_root desktop-file-validate "${entry#"$root"}" 2>/dev/null || true  # not in a minimal root
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ "$exec_line" == '/usr/bin/sorvinta "/home/listener/Music"' ]] || fail "unexpected Exec line: $exec_line"

echo "== the program from the entry's Exec line, under Xvfb"
# Xvfb picks a free display itself: the root shares the machine's abstract X sockets.
in_root sh -c "Xvfb -displayfd 3 -nolisten tcp 3>/tmp/display >/dev/null 2>&1 & echo \$! >/tmp/xvfb.pid"
for _ in $(seq 100); do [[ -s "$root/tmp/display" ]] && break; sleep 0.1; done
display=":$(head -n1 "$root/tmp/display" 2>/dev/null || true)"
[[ "$display" != ":" ]] || fail "Xvfb did not start"
# COMMAND_LINE FOLDER: runs the command line under Xvfb, waits until it plays a track of FOLDER
# in its window, and ends it as a session would (SIGTERM), which keeps the place.
play_and_end() {
  rm -f "$root/tmp/player.log"
  in_root env DISPLAY="$display" SORVINTA_OUTPUT=null QT_LOGGING_RULES=sorvinta.mci.debug=true \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/no-bus \
    sh -c "$1 >/tmp/player.log 2>&1 & echo \$! >/tmp/player.pid"
  local played=0
  for _ in $(seq 100); do
    grep -q "play \"$2/Album/" "$root/tmp/player.log" 2>/dev/null && { played=1; break; }
    sleep 0.2
  done
  ((played)) || { cat "$root/tmp/player.log" >&2; fail "$1 did not play"; }
  in_root env DISPLAY="$display" timeout 60 xdotool search --sync --onlyvisible --name '^Sorvinta' \
    >/dev/null || fail "no window"
  kill -TERM "$(cat "$root/tmp/player.pid")"
  for _ in $(seq 50); do kill -0 "$(cat "$root/tmp/player.pid")" 2>/dev/null || break; sleep 0.1; done
  if [[ ! -s "$root$2/muini.dat" ]]; then
    kill -0 "$(cat "$root/tmp/player.pid")" 2>/dev/null && echo "(it still runs)" >&2
    tail -n 20 "$root/tmp/player.log" >&2
    fail "no muini.dat in $2 after the end"
  fi
}
play_and_end "$exec_line" /home/listener/Music

echo "== sorvinta FOLDER on a folder without a link"
mkdir -p "$root/home/listener/Other/Album"
cp "$root/home/listener/Music/Album/tone-44100.mp3" "$root/home/listener/Other/Album/"
play_and_end "sorvinta /home/listener/Other" /home/listener/Other
[[ -L "$root/home/listener/Other/sorvinta" ]] || fail "sorvinta FOLDER made no link"

echo "== sorvinta alone: the folder chooser"
in_root env DISPLAY="$display" sh -c "sorvinta >/tmp/chooser.log 2>&1 & echo \$! >/tmp/chooser.pid"
chooser=$(in_root env DISPLAY="$display" timeout 60 xdotool search --sync --onlyvisible \
  --class '^sorvinta-choose-folder$' | head -n1) || true
[[ -n "$chooser" ]] || { cat "$root/tmp/chooser.log" >&2; fail "sorvinta alone showed no chooser"; }
kill -TERM "$(in_root env DISPLAY="$display" xdotool getwindowpid "$chooser")"
for _ in $(seq 50); do kill -0 "$(cat "$root/tmp/chooser.pid")" 2>/dev/null || break; sleep 0.1; done
kill -0 "$(cat "$root/tmp/chooser.pid")" 2>/dev/null && fail "sorvinta did not end with its chooser"

echo "== upgrade to $next"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$upgrade")" >/dev/null
reported=$(in_root /home/listener/Music/sorvinta --version)
[[ "$reported" == "sorvinta $next" ]] || fail "after the upgrade the folder's program says: $reported"
reported=$(in_root sorvinta --version)
[[ "$reported" == "sorvinta $next" ]] || fail "after the upgrade the sorvinta command says: $reported"

echo "== apt-get purge sorvinta"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sorvinta >/dev/null
listing >"$root/tmp/after-purge"
left=$(comm -13 "$root/tmp/with-dependencies" "$root/tmp/after-purge")
gone_too_much=$(comm -23 "$root/tmp/with-dependencies" "$root/tmp/after-purge" |
  grep -v -e '^usr/lib/sorvinta/' -e '^usr/share/doc/sorvinta/' -e 'sorvinta' || true)
package_left=$(comm -12 "$root/tmp/after-purge" <(dpkg-deb -c "$deb" | awk '{print $6}' |
  sed 's|^\./||' | grep -v '/$' | sort))
[[ -z "$package_left" ]] || fail "files of the package left after the purge: $package_left"
[[ -z "$left$gone_too_much" ]] || fail "the purge changed other files: $left $gone_too_much"
[[ -L "$root/home/listener/Music/sorvinta" ]] || fail "the purge took the user's link"
echo "package-test: ok ($(basename "$deb") -> $(basename "$upgrade"), purged)"
