#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Music on a slow share (a benchmark, not a test): Sorvinta and its peers (mpv given a playlist,
# Audacious given the folder, cmus adding the folder to its library, MPD with a database made
# beforehand) play a library of 4 folders x 5 tracks of 10 s (mp3 and wav) through the tests'
# slow share (tests/slowshare/slow_share.py: a FUSE passthrough that waits before every call and
# logs each) at 20, 100 and 250 ms a call, into a private PulseAudio with a null sink, recorded
# at its monitor. The music folder holds a link to the built program, as the package's
# sorvinta-add-to-desktop makes. Per player and latency (median of RUNS runs): exec to the first
# sound, the share's calls until then, the longest gap between Sorvinta's ticks during start-up,
# the silences at track changes and within tracks; ratios against the best peer of the same run.
#
# Usage: bench/share.sh [BUILD_DIR]     (default: build; needs src/app/sorvinta built there)
# Environment: RUNS (default 3), LATENCIES (default "20 100 250"), SECONDS_AFTER (sound recorded
#              after the first sound, default 25), PLAYERS (the ones to run, default "sorvinta
#              mpv audacious cmus mpd"), TIMELINES (a folder: each run's calls and trace from exec
#              to the first sound, PLAYER-LATENCY-RUN.txt, as bench/share_run.py writes them;
#              the critical path of start-up). Needs scripts/deps.sh --bench (fuse3, fusepy, mpv,
#              audacious, cmus, mpd, mpc, pulseaudio, Xvfb; script from util-linux).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [[ -z ${DISPLAY:-} ]]; then exec "$root/tests/with-xvfb.sh" "$0" "$build"; fi
runs=${RUNS:-3}
latencies=${LATENCIES:-20 100 250}
seconds=${SECONDS_AFTER:-25}
out=$root/bench/out/share
player=$build/src/app/sorvinta
[[ -x $player ]] || { echo "missing $player" >&2; exit 1; }
for tool in /usr/bin/python3 mpv audacious cmus cmus-remote script mpd mpc pulseaudio parec \
    fusermount ffmpeg; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh --bench)" >&2; exit 1; }
done

# ---------------------------------------------------------------- the library
src=$out/source
mnt=$out/mount
mkdir -p "$out" "$mnt"
if [[ ! -f $src/.complete ]]; then
    rm -rf "$src"
    for d in 1 2 3 4; do
        mkdir -p "$src/album$d"
        for t in 1 2 3 4 5; do
            freq=$((200 + 60 * (d * 5 + t)))
            if ((t % 2)); then
                ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=$freq:duration=10" -ac 2 \
                    -ar 44100 -c:a libmp3lame -b:a 192k "$src/album$d/$t track.mp3"
            else
                ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=$freq:duration=10" -ac 2 \
                    -ar 44100 "$src/album$d/$t track.wav"
            fi
        done
    done
    touch "$src/.complete"
fi
ln -sfn "$player" "$src/sorvinta"
# mpv's playlist and MPD's order: Sorvinta's track order (folders, then files, by name).
(cd "$src" && find . -mindepth 2 -maxdepth 2 -type f -name '*track*' | sort) >"$out/order.txt"

# ---------------------------------------------------------------- servers
work=$(mktemp -d)
share_pid=
pulse_pid=
mpd_pid=
cleanup() {
    [[ -n $mpd_pid ]] && kill "$mpd_pid" 2>/dev/null || true
    fusermount -u -z "$mnt" 2>/dev/null || true
    [[ -n $share_pid ]] && kill "$share_pid" 2>/dev/null || true
    [[ -n $pulse_pid ]] && kill "$pulse_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/run HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=out" -L module-native-protocol-unix -L module-always-sink \
    2>"$work/pulse.log" &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink out

mkfifo "$work/share.in"
SLOW_SHARE_LOG=1 /usr/bin/python3 "$root/tests/slowshare/slow_share.py" "$src" "$mnt" 0 \
    <"$work/share.in" >"$work/share.out" 2>"$work/share.log" &
share_pid=$!
exec 8>"$work/share.in"
for _ in $(seq 100); do grep -q ready "$work/share.out" 2>/dev/null && break; sleep 0.1; done
latency() { echo "latency $1" >&8; sleep 0.2; }

sed "s|^\./|$mnt/|" "$out/order.txt" >"$work/playlist.m3u"

# MPD: its database made beforehand with the share at no latency.
mkdir -p "$work/mpd"
cat >"$work/mpd/mpd.conf" <<CONF
music_directory "$mnt"
db_file "$work/mpd/db"
state_file "$work/mpd/state"
bind_to_address "127.0.0.1"
port "6612"
audio_output {
    type "pulse"
    name "out"
}
CONF
mpd_start() { mpd --no-daemon "$work/mpd/mpd.conf" 2>>"$work/mpd/log" & mpd_pid=$!; }
mpd_stop() { kill "$mpd_pid" 2>/dev/null || true; wait "$mpd_pid" 2>/dev/null || true; mpd_pid=; }
latency 0
mpd_start
for _ in $(seq 100); do mpc -p 6612 status >/dev/null 2>&1 && break; sleep 0.1; done
mpc -p 6612 -w update >/dev/null
mpd_stop
rm -f "$work/mpd/state"

# The players, each a command that starts at exec and ends when killed (the player itself, or a
# shell that ends it on TERM).
run_sorvinta() {
    printf '1,20\r\n' >"$src/muini.dat"
    SORVINTA_OUTPUT=pulse QT_LOGGING_RULES="sorvinta.mci.debug=true" exec "$mnt/sorvinta"
}
run_mpv() {
    exec mpv --no-config --no-video --ao=pulse --playlist="$work/playlist.m3u"
}
# Audacious headless, given the folder as a user opens one: it lists it, adds its tracks in name
# order and plays the first. A configuration of its own each run (nothing of the machine's, no
# playlist kept from the run before); its PulseAudio output goes to the private server.
run_audacious() {
    rm -rf "$work/audacious"
    mkdir -p "$work/audacious"
    XDG_CONFIG_HOME=$work/audacious/config XDG_DATA_HOME=$work/audacious/data \
        XDG_CACHE_HOME=$work/audacious/cache exec audacious --headless "$mnt"
}
# cmus on a terminal of its own (script's pseudo-terminal), with a configuration directory of
# its own each run (no library or tag cache from before): the folder is added to its library
# (the share listed and every track's tags read) and play is asked for until it plays (cmus
# takes the tracks in once the whole folder is added), the library sorted by file name
# (Sorvinta's order), going on through it.
run_cmus() {
    local home=$work/cmus
    rm -rf "$home"
    mkdir -p "$home"
    printf 'set %s\n' mpris=false output_plugin=pulse play_library=true play_sorted=true \
        lib_sort=filename shuffle=false repeat=false continue=true aaa_mode=all >"$home/rc"
    mkfifo "$home/keys"
    CMUS_HOME=$home TERM=xterm script -qfec "cmus --listen $home/socket" /dev/null \
        <"$home/keys" >/dev/null 2>&1 &
    local pid=$!
    exec 9>"$home/keys"  # its terminal's input stays open (and empty)
    remote() { cmus-remote --server "$home/socket" "$@"; }
    # script ends cmus as it ends; the sound stops once cmus has let go of its socket.
    trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null
          for _ in $(seq 100); do remote -Q >/dev/null 2>&1 || break; sleep 0.02; done; exit 0' TERM
    until remote -Q >/dev/null 2>&1; do sleep 0.01; done
    remote -l "$mnt"
    until remote -Q 2>/dev/null | grep -qx 'status playing'; do
        remote -p
        sleep 0.02
    done
    wait $pid
}
run_mpd() {
    mpd --no-daemon "$work/mpd/mpd.conf" &
    local pid=$!
    trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; exit 0' TERM
    until mpc -p 6612 status >/dev/null 2>&1; do sleep 0.01; done
    mpc -p 6612 -q clear
    sed 's|^\./||' "$out/order.txt" | mpc -p 6612 -q add
    mpc -p 6612 -q play
    wait $pid
}
export -f run_sorvinta run_mpv run_audacious run_cmus run_mpd
export src mnt work out

median() { sort -g | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2); else print "-"}'; }
field() { tr ' ' '\n' | awk -F= -v k="$1" '$1 == k {print $2}'; }
longest() { tr ',' '\n' | { grep -v none || true; } | sort -g | tail -1; }
known() { grep -v '^-$' || true; }  # the runs that gave a figure

players=${PLAYERS:-sorvinta mpv audacious cmus mpd}
peers=$(tr ' ' '\n' <<<"$players" | grep -vx sorvinta | tr '\n' ' ' || true)
results=$out/results.txt
: >"$results"
for lat in $latencies; do
    for who in $players; do
        for ((r = 0; r < runs; r++)); do
            latency 0
            sync
            echo 3 >/proc/sys/vm/drop_caches 2>/dev/null || true
            latency "$lat"
            timeline=
            [[ -n ${TIMELINES:-} ]] && timeline=$TIMELINES/$who-$lat-$r.txt
            line=$(LATENCY_MS=$lat SHARE_TIMELINE=$timeline /usr/bin/python3 "$root/bench/share_run.py" out.monitor "$work/share.log" \
                "$seconds" 10 -- bash -c "run_$who")
            echo "$lat $who $line" | tee -a "$results" >&2
        done
    done
done

# ---------------------------------------------------------------- the table
printf '%-8s %-9s %10s %7s %9s %16s %12s %7s\n' "ms/call" player "first (ms)" calls "tick gap" \
    "change gap (ms)" "within gaps" "ratio"
for lat in $latencies; do
    best=
    for who in $peers; do
        m=$(awk -v l="$lat" -v w="$who" '$1 == l && $2 == w' "$results" | field first_ms | known | median)
        [[ $m != - ]] && { [[ -z $best ]] || awk "BEGIN {exit !($m < $best)}"; } && best=$m
    done
    for who in $players; do
        rows=$(awk -v l="$lat" -v w="$who" '$1 == l && $2 == w' "$results")
        first=$(field first_ms <<<"$rows" | known | median)
        calls=$(field calls <<<"$rows" | known | median)
        gap=$(field tick_gap_ms <<<"$rows" | known | median)
        change=$(field change_gaps <<<"$rows" | longest)
        within=$(field within_gaps <<<"$rows" | tr ',' '\n' | { grep -vc none || true; })
        ratio=-
        [[ -n $best && $first != - ]] && ratio=$(awk "BEGIN {printf \"%.2fx\", $first / $best}")
        printf '%-8s %-9s %10s %7s %9s %16s %12s %7s\n' "$lat" "$who" "$first" "$calls" \
            "${gap:--}" "${change:-0}" "${within} in $runs" "$ratio"
    done
done
echo "(first: median exec to first sound; calls: the share's calls until then; tick gap:"
echo " Sorvinta's longest gap between ticks during start-up; change gap: the longest silence at a"
echo " track change over the runs; within gaps: silences over 20 ms inside tracks, all runs;"
echo " ratio: first sound against the best peer's)"
