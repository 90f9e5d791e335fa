#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Benchmark (not a test): the player over a library of 20000 broken files (random bytes named
# .wma, in 20 folders) and one good 0.5 s track at its end, in sequential order, against the
# same player over a library of that good track alone, in the same run. Both trees are made
# under bench/out/broken (ignored by git), each with a copy of the player program.
#
# For each tree the player runs RUN_SECONDS in a real window (Xvfb) with the silent output (the
# figures are the player's own work: opens, stats, ticks) and its command trace in a file;
# then the window is closed as a window manager does. Printed, per tree and as a ratio:
#   - CPU of the player over the whole run, and after its first pass (once the good track
#     first plays), in % of one core;
#   - "Open" commands over the run (from the trace);
#   - seconds from the start to the first play of the good track;
#   - milliseconds from the window manager's close to the end of the program.
#
# Usage: bench/broken_library.sh [BUILD_DIR]     (default: build; needs src/app/sorvinta and
#        tests/e2e/wm-close built there, ffmpeg, Xvfb and xdotool: scripts/deps.sh --bench)
# Environment: RUN_SECONDS (default 40); BEFORE=OTHER_BUILD_DIR adds the broken library under
#              that build's player (e.g. an older commit's), for a before/after row.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/bench/out/broken
run_seconds=${RUN_SECONDS:-40}
clk_tck=$(getconf CLK_TCK)
export OMP_WAIT_POLICY=passive
"$root/scripts/deps.sh" --bench
player=$build/src/app/sorvinta
wm_close=$build/tests/e2e/wm-close
for f in "$player" "$wm_close"; do
    [[ -x $f ]] || { echo "missing $f (cmake --build $build)" >&2; exit 1; }
done
before_player=
if [[ -n ${BEFORE:-} ]]; then
    before_player=$(cd "$BEFORE" && pwd)/src/app/sorvinta
    [[ -x $before_player ]] || { echo "missing $before_player" >&2; exit 1; }
fi

# ---------------------------------------------------------------- the trees
broken=$out/broken
good=$out/good
if [[ ! -f $broken/.made ]]; then
    rm -rf "$out"
    mkdir -p "$broken/z" "$good/z"
    for d in $(seq 100 119); do
        mkdir -p "$broken/b$d"
        for i in $(seq 0 999); do
            head -c $((64 + (i * 37) % 4000)) /dev/urandom >"$broken/b$d/x$i.wma"
        done
    done
    ffmpeg -loglevel error -y -f lavfi -i "sine=f=440:d=0.5" -ac 2 -ar 44100 "$good/z/good.wav"
    cp "$good/z/good.wav" "$broken/z/good.wav"
    touch "$broken/.made"
fi
cp "$player" "$good/sorvinta"
cp "$player" "$broken/sorvinta"
if [[ -n $before_player ]]; then
    mkdir -p "$out/before"
    # The same music files (hard links) under a program copy of its own (its own lock).
    if [[ ! -d $out/before/z ]]; then
        for d in "$broken"/b1* "$broken/z"; do cp -al "$d" "$out/before/"; done
    fi
    cp "$before_player" "$out/before/sorvinta"
fi

# ---------------------------------------------------------------- helpers
calc() { awk "BEGIN {printf \"%.${2:-1}f\", $1}"; }
cpu_ticks() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$1/stat"; }
now_us() { echo "${EPOCHREALTIME/./}"; }
# The state letter of process $1 (Z once it has ended and waits to be reaped), X if gone.
proc_state() {
    local s
    read -r s 2>/dev/null <"/proc/$1/stat" || { echo X; return; }
    s=${s##*) }
    echo "${s%% *}"
}

xvfb_pid=
player_pid=
stop_all() {
    local pid
    for pid in "$player_pid" "$xvfb_pid"; do
        if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
    done
}
trap stop_all EXIT
fdfile=$out/xvfb.display
: >"$fdfile"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $fdfile ]] && break; sleep 0.05; done
[[ -s $fdfile ]] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(tr -d '\n' <"$fdfile")
export DISPLAY

# measure TREE: runs the player there; sets cpu_pct, cpu_after_pct, opens, first_s, close_ms.
measure() {
    local tree=$1 trace=$out/trace.txt
    local tracks
    tracks=$(find "$tree" -mindepth 2 -maxdepth 2 -type f | wc -l)
    printf '1,%s\r\n' "$tracks" >"$tree/muini.dat"  # sequential; the first step wraps to 1
    local t0 c0
    t0=$(now_us)
    SORVINTA_OUTPUT=null QT_LOGGING_RULES="sorvinta.mci.debug=true" \
        "$tree/sorvinta" 2>"$trace" >/dev/null &
    player_pid=$!
    c0=0
    local t_first='' c_first=''
    local end=$((t0 + run_seconds * 1000000))
    while (($(now_us) < end)); do
        if [[ -z $t_first ]] && grep -q '^sorvinta.mci: play ".*/z/good.wav"' "$trace"; then
            t_first=$(now_us)
            c_first=$(cpu_ticks "$player_pid")
        fi
        sleep 0.05
    done
    local t_end c_end
    t_end=$(now_us)
    c_end=$(cpu_ticks "$player_pid")
    opens=$(grep -c '^sorvinta.mci: Open ' "$trace" || true)
    cpu_pct=$(calc "100 * ($c_end - $c0) / $clk_tck / (($t_end - $t0) / 1e6)")
    if [[ -n $t_first ]]; then
        first_s=$(calc "($t_first - $t0) / 1e6" 2)
        cpu_after_pct=$(calc "100 * ($c_end - $c_first) / $clk_tck / (($t_end - $t_first) / 1e6)" 2)
    else
        first_s="none"
        cpu_after_pct="-"
    fi
    local window
    window=$(xdotool search --sync --onlyvisible --pid "$player_pid" --name '^Sorvinta' | head -1)
    local tc
    tc=$(now_us)
    "$wm_close" "$window"
    while [[ $(proc_state "$player_pid") != [ZX] ]]; do sleep 0.005; done
    close_ms=$(calc "($(now_us) - $tc) / 1000" 0)
    wait "$player_pid" 2>/dev/null || true
    player_pid=
}

rows=()
row() { rows+=("$(printf '%-44s %12s %12s %9s' "$@")"); }

measure "$good"
g_cpu=$cpu_pct g_after=$cpu_after_pct g_opens=$opens g_first=$first_s g_close=$close_ms
measure "$broken"
b_cpu=$cpu_pct b_after=$cpu_after_pct b_opens=$opens b_first=$first_s b_close=$close_ms
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b + 0 > 0 && a ~ /^[0-9.]+$/) printf "%.1fx", a / b; else print "-"}'; }

row "" "broken" "good only" "ratio"
row "CPU over ${run_seconds} s (% of a core)" "$b_cpu" "$g_cpu" "$(ratio "$b_cpu" "$g_cpu")"
row "CPU after the first pass (% of a core)" "$b_after" "$g_after" "$(ratio "$b_after" "$g_after")"
row "Open commands over ${run_seconds} s" "$b_opens" "$g_opens" "$(ratio "$b_opens" "$g_opens")"
row "first play of the good track (s)" "$b_first" "$g_first" "$(ratio "$b_first" "$g_first")"
row "window close to the program's end (ms)" "$b_close" "$g_close" "$(ratio "$b_close" "$g_close")"
if [[ -n $before_player ]]; then
    measure "$out/before"
    row "" "before" "good only" "ratio"
    row "CPU over ${run_seconds} s (% of a core)" "$cpu_pct" "$g_cpu" "$(ratio "$cpu_pct" "$g_cpu")"
    row "CPU after the first pass (% of a core)" "$cpu_after_pct" "$g_after" \
        "$(ratio "$cpu_after_pct" "$g_after")"
    row "Open commands over ${run_seconds} s" "$opens" "$g_opens" "$(ratio "$opens" "$g_opens")"
    row "first play of the good track (s)" "$first_s" "$g_first" "$(ratio "$first_s" "$g_first")"
    row "window close to the program's end (ms)" "$close_ms" "$g_close" \
        "$(ratio "$close_ms" "$g_close")"
fi
printf '%s\n' "${rows[@]}"
