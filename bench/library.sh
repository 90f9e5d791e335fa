#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Benchmarks of the track library and of the player around it (not tests). Builds its trees under
# bench/out/library (ignored by git): 50000 mp3 tracks in 500 folders (hard links of one file),
# a 10-track library and an empty one, each with a copy of the player program in its root.
# Then it measures, and prints a table:
#   - the scan's share of start-up (big tree minus 10-track tree, time to the first "play"
#     command) against `find DIR -mindepth 2 -maxdepth 2 -type f` over the same warm tree;
#   - the library's own scan and export times (library-bench), export against `cat`;
#   - resident memory with 50000 tracks against 10 tracks;
#   - CPU while a track plays against `mpv --no-video --ao=null` on the same file;
#   - CPU with an empty library, and CPU while paused with the "| |" button, over 30 s.
#
# Usage: bench/library.sh [BUILD_DIR]      (default: build; needs library-bench and, for the
#        player rows, src/app/sorvinta built there; ffmpeg; Xvfb and xdotool for the pause row)
# Environment: RUNS (start-ups per tree, default 5), PLAY_SECONDS (default 20),
#              IDLE_SECONDS (default 30).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/bench/out/library
runs=${RUNS:-5}
play_seconds=${PLAY_SECONDS:-20}
idle_seconds=${IDLE_SECONDS:-30}
player=$build/src/app/sorvinta
harness=$build/src/library/library-bench
clk_tck=$(getconf CLK_TCK)
export OMP_WAIT_POLICY=passive

[[ -x $harness ]] || { echo "missing $harness (cmake --build $build --target library-bench)" >&2; exit 1; }
have_player=0
[[ -x $player ]] && have_player=1
[[ $have_player == 1 ]] || echo "note: $player is not built: the player rows are skipped" >&2

# ---------------------------------------------------------------- trees
big=$out/big
small=$out/small
empty=$out/empty
tone=$out/tone.mp3
mkdir -p "$out"
if [[ ! -s $tone ]]; then
    # Long enough that the track measured while playing never ends.
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=$((play_seconds + 40))" \
        -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k "$tone"
fi
if [[ ! -f $big/.complete ]]; then
    echo "making $big (50000 tracks in 500 folders) ..." >&2
    rm -rf "$big"
    mkdir -p "$big/d000"
    for ((f = 0; f < 100; f++)); do ln "$tone" "$(printf '%s/d000/t%02d.mp3' "$big" "$f")"; done
    for ((d = 1; d < 500; d++)); do cp -al "$big/d000" "$(printf '%s/d%03d' "$big" "$d")"; done
    touch "$big/.complete"
fi
if [[ ! -d $small ]]; then
    mkdir -p "$small/album"
    for ((f = 0; f < 10; f++)); do ln "$tone" "$(printf '%s/album/t%02d.mp3' "$small" "$f")"; done
fi
mkdir -p "$empty"
if [[ $have_player == 1 ]]; then
    # A copy, not a link: each tree's program file is its own single-instance lock.
    for tree in "$big" "$small" "$empty"; do cp "$player" "$tree/sorvinta"; done
fi

# ---------------------------------------------------------------- helpers
# Time stamps are taken inline as ${EPOCHREALTIME/./} (microseconds), so no process is started
# between the two ends of a measurement.
ms_between() { calc "($2 - $1) / 1000" "${3:-2}"; }
median() { sort -g | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
calc() { awk "BEGIN {printf \"%.${2:-2}f\", $1}"; }
plus() { awk "BEGIN {printf \"%+.1f\", $1}"; }
# CPU seconds (user + system) used so far by process $1.
cpu_s() { awk -v t="$clk_tck" '{sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / t}' "/proc/$1/stat"; }
status_kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }

display=
xvfb_pid=
start_x() {
    command -v Xvfb >/dev/null || return 0
    local fdfile=$out/xvfb.display
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s $fdfile ]] && break; sleep 0.05; done
    [[ -s $fdfile ]] && display=:$(tr -d '\n' <"$fdfile")
}
stop_all() {
    local pid
    for pid in "${player_pid:-}" "${drain_pid:-}" "$xvfb_pid"; do
        if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
    done
}
trap stop_all EXIT

# Starts the player in tree $1; sets player_pid. With $2 = wait, returns once the first "play"
# command is printed and sets startup_ms (time from the start to that line).
player_pid=
drain_pid=
start_player() {
    local tree=$1 fifo=$out/player.stderr
    rm -f "$tree/muini.dat" "$fifo"
    mkfifo "$fifo"
    local t0=${EPOCHREALTIME/./}
    if [[ -n $display ]]; then
        DISPLAY=$display SORVINTA_OUTPUT=null QT_LOGGING_RULES="sorvinta.mci.debug=true" \
            "$tree/sorvinta" 2>"$fifo" >/dev/null &
    else
        QT_QPA_PLATFORM=offscreen SORVINTA_OUTPUT=null QT_LOGGING_RULES="sorvinta.mci.debug=true" \
            "$tree/sorvinta" 2>"$fifo" >/dev/null &
    fi
    player_pid=$!
    exec 7<"$fifo"
    startup_ms=
    if [[ ${2:-} == wait ]]; then
        local line
        while IFS= read -r -t 30 line <&7; do
            if [[ $line == *"sorvinta.mci: play "* ]]; then
                startup_ms=$(ms_between "$t0" "${EPOCHREALTIME/./}" 1)
                break
            fi
        done
    fi
    # Keep reading its stderr so the player never blocks on it; keep the lines for the pause row.
    cat <&7 >"$out/player.log" &
    drain_pid=$!
    exec 7<&-
    [[ -n $startup_ms || ${2:-} != wait ]] || { echo "no play command from $tree" >&2; return 1; }
}
stop_player() {
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
    wait "$drain_pid" 2>/dev/null || true
    player_pid=''
    drain_pid=''
    rm -f "$out/player.stderr"
}

rows=()
row() { rows+=("$(printf '%-40s %14s %14s %9s %10s' "$@")"); }

# ---------------------------------------------------------------- find and the library itself
find "$big" -mindepth 2 -maxdepth 2 -type f >/dev/null  # warm the tree
find_ms=$(for _ in $(seq "$runs"); do
    t0=${EPOCHREALTIME/./}
    find "$big" -mindepth 2 -maxdepth 2 -type f >/dev/null
    t1=${EPOCHREALTIME/./}
    ms_between "$t0" "$t1"
    echo
done | median)

mkdir -p "$out/export"
bench_out=$("$harness" "$big" "$out/export" "$runs")
lib_scan_ms=$(sed -n 's/^scan_ms=//p' <<<"$bench_out")
lib_export_ms=$(sed -n 's/^export_ms=//p' <<<"$bench_out")
lib_tracks=$(sed -n 's/^tracks=//p' <<<"$bench_out")
lib_rss_big=$(( $(sed -n 's/^rss_held_kb=//p' <<<"$bench_out") - $(sed -n 's/^rss_before_kb=//p' <<<"$bench_out") ))
small_out=$("$harness" "$small" "$out/export" 1)
lib_rss_small=$(( $(sed -n 's/^rss_held_kb=//p' <<<"$small_out") - $(sed -n 's/^rss_before_kb=//p' <<<"$small_out") ))
cat "$out/export/list.csv" >/dev/null
cat_ms=$(for _ in $(seq "$runs"); do
    t0=${EPOCHREALTIME/./}
    cat "$out/export/list.csv" >"$out/export/cat.csv"
    t1=${EPOCHREALTIME/./}
    ms_between "$t0" "$t1"
    echo
done | median)
row "library scan, $lib_tracks tracks (ms)" "$lib_scan_ms" "find $find_ms" \
    "$(calc "$lib_scan_ms / $find_ms")x" "<= 3x"
row "export of $lib_tracks tracks (ms)" "$lib_export_ms" "cat $cat_ms" \
    "$(calc "$lib_export_ms / $cat_ms")x" "< 100 ms"
row "library table, 50000 vs 10 tracks (MB)" "$(plus "$lib_rss_big / 1024")" \
    "$(plus "$lib_rss_small / 1024")" "" "<= +10"

# ---------------------------------------------------------------- the player
if [[ $have_player == 1 ]]; then
    start_x
    [[ -n $display ]] || echo "note: no Xvfb: offscreen platform, no pause row" >&2

    declare -A startup rss hwm
    for tree in big small; do
        times=()
        for _ in $(seq "$runs"); do
            start_player "$out/$tree" wait
            times+=("$startup_ms")
            sleep 1
            rss[$tree]=$(status_kb "$player_pid" VmRSS)
            hwm[$tree]=$(status_kb "$player_pid" VmHWM)
            stop_player
        done
        startup[$tree]=$(printf '%s\n' "${times[@]}" | median)
    done
    scan_share=$(calc "${startup[big]} - ${startup[small]}" 1)
    row "start-up to first play, 50000 (ms)" "${startup[big]}" "" "" ""
    row "start-up to first play, 10 (ms)" "${startup[small]}" "" "" ""
    row "scan in the player: 50000 - 10 (ms)" "$scan_share" "find $find_ms" \
        "$(calc "$scan_share / $find_ms")x" "<= 3x"
    row "VmRSS 50000 vs 10 tracks (MB)" "$(calc "${rss[big]} / 1024" 1)" \
        "$(calc "${rss[small]} / 1024" 1)" "$(plus "(${rss[big]} - ${rss[small]}) / 1024")" \
        "<= +10"
    row "VmHWM 50000 vs 10 tracks (MB)" "$(calc "${hwm[big]} / 1024" 1)" \
        "$(calc "${hwm[small]} / 1024" 1)" "$(plus "(${hwm[big]} - ${hwm[small]}) / 1024")" \
        "<= +10"

    # Playing: the player and mpv on the same file, side by side, over the same period.
    start_player "$small" wait
    mpv --no-config --really-quiet --no-video --ao=null "$tone" >/dev/null 2>&1 &
    mpv_pid=$!
    sleep 2
    p0=$(cpu_s "$player_pid") m0=$(cpu_s "$mpv_pid")
    sleep "$play_seconds"
    p1=$(cpu_s "$player_pid") m1=$(cpu_s "$mpv_pid")
    kill "$mpv_pid" 2>/dev/null || true
    wait "$mpv_pid" 2>/dev/null || true
    player_cpu=$(calc "($p1 - $p0) / $play_seconds * 100")
    mpv_cpu=$(calc "($m1 - $m0) / $play_seconds * 100")
    row "CPU while playing mp3 (% of a core)" "$player_cpu" "mpv $mpv_cpu" \
        "$(calc "($p1 - $p0) / ($m1 - $m0 + 0.0001)")x" "<= 1.0x"

    # Paused by the "| |" button: client area x 320..433, y 24..49 under the menu bar (17..23 px
    # high with the fonts used), so x 376, y 56 from the window's top-left hits it.
    if [[ -n $display ]] && command -v xdotool >/dev/null; then
        wid=$(DISPLAY=$display timeout 10 xdotool search --sync --onlyvisible --pid "$player_pid" \
            --name '^Sorvinta' 2>/dev/null | head -1 || true)
        if [[ -n $wid ]]; then
            DISPLAY=$display xdotool mousemove --window "$wid" 376 56 click 1
            sleep 2
            if grep -q 'sorvinta.mci: pause ' "$out/player.log"; then
                c0=$(cpu_s "$player_pid")
                sleep "$idle_seconds"
                c1=$(cpu_s "$player_pid")
                row "CPU paused by | | over ${idle_seconds}s (%)" \
                    "$(calc "($c1 - $c0) / $idle_seconds * 100" 3)" "" "" "< 0.5"
            else
                row "CPU paused by | | (%)" "no pause sent" "" "" "< 0.5"
            fi
        else
            row "CPU paused by | | (%)" "no window" "" "" "< 0.5"
        fi
    fi
    stop_player

    # Empty library: nothing plays, the monitor ticks.
    start_player "$empty"
    sleep 3
    c0=$(cpu_s "$player_pid")
    sleep "$idle_seconds"
    c1=$(cpu_s "$player_pid")
    stop_player
    row "CPU, empty library, over ${idle_seconds}s (%)" "$(calc "($c1 - $c0) / $idle_seconds * 100" 3)" \
        "" "" "< 0.5"
fi

printf '%-40s %14s %14s %9s %10s\n' "measure" "sorvinta" "peer" "ratio" "target"
printf '%s\n' "${rows[@]}"
