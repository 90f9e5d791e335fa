#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sound-server benchmark (not a test): what playing costs the whole machine — the player plus
# the sound server — against mpv (mp3, wma, wav) and fluidsynth (MIDI) playing the same file to
# the same server, in the same run; how quickly the controls are heard; the gap at a track
# change; and what a paused or stopped player costs.
#
#   bench/server.sh             RUNS=3, WINDOW=15 (seconds), SERVERS="pulse pipewire",
#                               OUTPUTS="pulse sdl" (ours: SORVINTA_OUTPUT values), BUILD=build
#
# Each server is private: a PulseAudio with a null sink, and PipeWire (pipewire, wireplumber,
# pipewire-pulse on a private session bus) with a null sink, each in its own XDG_RUNTIME_DIR.
# CPU: clock ticks (utime+stime in /proc/PID/stat) of the player and the server processes over
# WINDOW seconds after 2 s of warm-up; wake-ups: their threads' voluntary + involuntary context
# switches (/proc/PID/task/*/status) over the same window, per second. Medians of RUNS.
# Control latency and gaps come from the server's monitor (bench/monitor_events.py).
# "sdl" is SDL2 as built (1024-frame buffers); another buffer size is measured by pointing BUILD
# at a build with it. ALSA alone is not measured: with no sound card the ALSA plugins that stand
# in for one (null, file) keep no time, so the player writes as fast as it can.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
WINDOW=${WINDOW:-15}
SERVERS=${SERVERS:-pulse pipewire}
OUTPUTS=${OUTPUTS:-pulse sdl}
BUILD=${BUILD:-build}
SF2=/usr/share/sounds/sf2/default-GM.sf2
export OMP_WAIT_POLICY=passive

source bench/build_tools.sh
build_tools sorvinta-mci make-bench-media
TOOLS=$(realpath "$BUILD/src/tools")
OUT=$(realpath -m bench/out/server)
mkdir -p "$OUT"
"$TOOLS/make-bench-media" "$OUT/long" 120 >/dev/null
"$TOOLS/make-bench-media" "$OUT/short" 2 >/dev/null

SERVER_PIDS=()
server_dir=
start_pulse() {
  server_dir=$(mktemp -d)
  mkdir -p "$server_dir/run" "$server_dir/home"
  export XDG_RUNTIME_DIR=$server_dir/run HOME=$server_dir/home
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=out" -L module-native-protocol-unix -L module-always-sink \
    2>/dev/null &
  SERVER_PIDS=($!)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}
start_pipewire() {
  command -v pipewire-pulse >/dev/null || return 1
  server_dir=$(mktemp -d)
  mkdir -p "$server_dir/run" "$server_dir/home"
  chmod 700 "$server_dir/run"
  export XDG_RUNTIME_DIR=$server_dir/run HOME=$server_dir/home
  dbus-daemon --session --nofork --print-address=3 3>"$server_dir/bus" &
  SERVER_PIDS=($!)
  for _ in $(seq 50); do [[ -s $server_dir/bus ]] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$server_dir/bus")
  export DBUS_SESSION_BUS_ADDRESS
  pipewire 2>/dev/null & SERVER_PIDS+=($!)
  sleep 0.3
  wireplumber 2>/dev/null & SERVER_PIDS+=($!)
  pipewire-pulse 2>/dev/null & SERVER_PIDS+=($!)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl load-module module-null-sink sink_name=out >/dev/null || return 1
  pactl set-default-sink out
  sleep 0.5
}
stop_server() {
  for pid in "${SERVER_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${SERVER_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  SERVER_PIDS=()
  rm -rf "$server_dir"
  unset DBUS_SESSION_BUS_ADDRESS
}
trap 'stop_server' EXIT

# ticks PID...: utime+stime of the processes; switches PID...: context switches of their threads.
ticks() { for p in "$@"; do sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | awk '{ print $12 + $13 }'; done | awk '{ s += $1 } END { print s + 0 }'; }
switches() {
  for p in "$@"; do cat /proc/"$p"/task/*/status 2>/dev/null; done |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# measure PID: "ticks wakeups/s" of PID plus the server over WINDOW s, after 2 s of warm-up.
measure() {
  local pid=$1 t0 s0 t1 s1
  sleep 2
  t0=$(ticks "$pid" "${SERVER_PIDS[@]}"); s0=$(switches "$pid" "${SERVER_PIDS[@]}")
  sleep "$WINDOW"
  t1=$(ticks "$pid" "${SERVER_PIDS[@]}"); s1=$(switches "$pid" "${SERVER_PIDS[@]}")
  echo "$((t1 - t0)) $(( (s1 - s0) / WINDOW ))"
}
# A player in the background; its pid in PLAYER.
PLAYER=
start_ours() {  # OUTPUT FILE [pause|stop]
  local f=$2 then=${3:-}
  SORVINTA_OUTPUT=$1 "$TOOLS/sorvinta-mci" >/dev/null 2>&1 < <(
    echo "open \"$f\""; echo "play \"$f\""
    if [[ -n $then ]]; then sleep 1; echo "$then \"$f\""; fi
    sleep $((WINDOW + 4))) &
  PLAYER=$!
}
start_peer() {  # FILE
  if [[ $1 == *.mid ]]; then
    fluidsynth -a pulseaudio -i -q -g 0.2 "$SF2" "$1" >/dev/null 2>&1 &
  else
    mpv --no-config --no-video --ao=pulse --really-quiet --input-terminal=no "$1" >/dev/null 2>&1 &
  fi
  PLAYER=$!
}
stop_player() { kill "$PLAYER" 2>/dev/null || true; wait "$PLAYER" 2>/dev/null || true; }

declare -A TICKS WAKE
run() {  # KEY START-FUNCTION ARGS...: one measurement, kept in TICKS/WAKE lists
  local key=$1; shift
  "$@"
  read -r t w < <(measure "$PLAYER")
  stop_player
  TICKS[$key]+="$t "; WAKE[$key]+="$w "
}
med() { tr ' ' '\n' <<<"$1" | grep . | median; }

for server in $SERVERS; do
  if ! "start_$server"; then
    echo "== $server: could not start here; skipped" >&2
    stop_server
    continue
  fi
  echo "== $server" >&2
  L=$OUT/long
  files="tone.mp3 tone.wma tone.wav song.mid"
  for i in $(seq "$RUNS"); do
    echo "   run $i/$RUNS ..." >&2
    read -r t0 < <(ticks "${SERVER_PIDS[@]}"); s0=$(switches "${SERVER_PIDS[@]}"); sleep 5
    TICKS[idle_server]+="$(( $(ticks "${SERVER_PIDS[@]}") - t0 )) "
    WAKE[idle_server]+="$(( ($(switches "${SERVER_PIDS[@]}") - s0) / 5 )) "
    for f in $files; do
      run "peer $f" start_peer "$L/$f"
      for o in $OUTPUTS; do run "$o $f" start_ours "$o" "$L/$f"; done
    done
    for o in $OUTPUTS; do
      run "$o paused" start_ours "$o" "$L/tone.mp3" pause
      run "$o stopped" start_ours "$o" "$L/tone.mp3" stop
    done
  done

  echo
  echo "$server: player + server, ${WINDOW} s playing (medians of $RUNS); idle server alone: $(med "${WAKE[idle_server]}") wake-ups/s"
  printf '%-10s %-6s %8s %8s %9s %9s %7s %7s\n' file output ticks peer wakeup/s peer cpu× wake×
  for f in $files; do
    pt=$(med "${TICKS[peer $f]}"); pw=$(med "${WAKE[peer $f]}")
    for o in $OUTPUTS; do
      ot=$(med "${TICKS[$o $f]}"); ow=$(med "${WAKE[$o $f]}")
      printf '%-10s %-6s %8s %8s %9s %9s %7s %7s\n' "$f" "$o" "$ot" "$pt" "$ow" "$pw" \
        "$(ratio "$ot" "$pt")" "$(ratio "$ow" "$pw")"
    done
  done
  for o in $OUTPUTS; do
    for m in paused stopped; do
      echo "$o $m: $(med "${TICKS[$o $m]}") ticks, $(med "${WAKE[$o $m]}") wake-ups/s (player + server)"
    done
  done

  # Controls, heard at the monitor (after 2 s of playing: a null sink that has been idle starts
  # late for every player).
  F=$L/tone.mp3
  cat >"$OUT/controls.txt" <<EOF
0.2 - open "$F"\nplay "$F"
2.5 silence pause "$F"
3.5 sound play "$F"
4.5 silence stop "$F"
5.5 sound play "$F"
6.5 silence pause "$F"
7.5 sound play "$F"
8.5 silence stop "$F"
9.5 sound play "$F"
10.5 silence close "$F"
EOF
  pause='{"command":["set_property","pause",true]}'
  resume='{"command":["set_property","pause",false]}'
  cat >"$OUT/controls_mpv.txt" <<EOF
2.5 silence $pause
3.5 sound $resume
4.5 silence $pause
5.5 sound $resume
6.5 silence $pause
7.5 sound $resume
8.5 silence $pause
9.5 sound $resume
10.5 silence {"command":["stop"]}
EOF
  for o in $OUTPUTS; do
    echo "$o controls (ms from the command to the monitor hearing it):"
    SORVINTA_OUTPUT=$o python3 bench/monitor_events.py out.monitor "$OUT/controls.txt" -- \
      "$TOOLS/sorvinta-mci" | sed 's/^/   /'
    echo "$o track change (2 s wav, then 2 s mp3, status every 100 ms):"
    SORVINTA_OUTPUT=$o python3 bench/monitor_events.py out.monitor --change "$OUT/short/tone.wav" \
      "$OUT/short/tone.mp3" -- "$TOOLS/sorvinta-mci" | sed 's/^/   /'
  done
  echo "mpv controls (the same, through its JSON IPC on standard input):"
  python3 bench/monitor_events.py out.monitor "$OUT/controls_mpv.txt" -- mpv --no-config \
    --no-video --ao=pulse --really-quiet --input-terminal=no --input-ipc-client=fd://0 "$F" |
    sed 's/^/   /'
  stop_server
done
