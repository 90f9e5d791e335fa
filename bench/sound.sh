#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sound benchmark (not a test): CPU time of the sound layer against peers on the same files,
# made here under bench/out/. Prints a table of medians and ratios.
#
#   bench/sound.sh            RUNS=5 by default; BUILD=build by default (built if needed)
#
# Figures: CPU seconds (user+sys) to decode 3-minute mp3 (44.1 kHz) and wma (48 kHz) files as
# fast as possible to the output format (mci-decode against ffmpeg -ar 44100 -ac 2 -f null, and
# mpg123 -t), to render a 3-minute MIDI file (against
# fluidsynth -F with the same SoundFont), CPU while playing 20 s in real time into the silent
# output (against mpv --ao=null) and while paused, and the time from open to the first frame.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD=${BUILD:-build}
SECONDS_LONG=180
REALTIME=20
SF2=/usr/share/sounds/sf2/default-GM.sf2
export OMP_WAIT_POLICY=passive  # FluidSynth's OpenMP threads must not spin (ours or the peer's)

source bench/build_tools.sh
build_tools mci-decode sorvinta-mci make-bench-media
TOOLS=$BUILD/src/tools
OUT=bench/out/sound
mkdir -p "$OUT"
"$TOOLS/make-bench-media" "$OUT/long" "$SECONDS_LONG"
"$TOOLS/make-bench-media" "$OUT/short" 10

# cpu CMD...: user+sys CPU seconds of one run of CMD (children included).
cpu() {
  local t
  t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
}
# median: of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# bench NAME CMD...: median CPU of RUNS runs, kept in FIG[NAME].
declare -A FIG
bench() {
  local name=$1; shift
  FIG[$name]=$(for _ in $(seq "$RUNS"); do cpu "$@"; done | median)
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

L=$OUT/long
echo "decoding as fast as possible ($RUNS runs each) ..." >&2
bench ours_mp3 "$TOOLS/mci-decode" "$L/tone.mp3"
bench ffmpeg_mp3 ffmpeg -nostdin -loglevel error -i "$L/tone.mp3" -ar 44100 -ac 2 -f null -
bench mpg123_mp3 mpg123 -q -t "$L/tone.mp3"
bench ours_wma "$TOOLS/mci-decode" "$L/tone.wma"
bench ffmpeg_wma ffmpeg -nostdin -loglevel error -i "$L/tone.wma" -ar 44100 -ac 2 -f null -
bench ours_mid "$TOOLS/mci-decode" "$L/song.mid"
bench fluid_mid fluidsynth -ni -q -r 44100 -F "$OUT/fluidsynth.wav" "$SF2" "$L/song.mid"

# Real time: several players at once (one per file and peer), each measured on its own.
play_ours() {  # FILE [pause]
  { echo "open \"$1\""; echo "play \"$1\""; [[ ${2:-} == pause ]] && echo "pause \"$1\""; sleep "$REALTIME"; } |
    SORVINTA_OUTPUT=null "$TOOLS/sorvinta-mci"
}
play_mpv() { mpv --no-config --no-video --ao=null --end="$REALTIME" "$1"; }
echo "playing in real time, ${REALTIME} s x $RUNS ..." >&2
declare -A RT
for i in $(seq "$RUNS"); do
  for job in "ours_rt_mp3 play_ours $L/tone.mp3" "ours_rt_wma play_ours $L/tone.wma" \
             "ours_rt_mid play_ours $L/song.mid" "ours_paused play_ours $L/tone.mp3 pause" \
             "mpv_rt_mp3 play_mpv $L/tone.mp3" "mpv_rt_wma play_mpv $L/tone.wma"; do
    read -r name fn args <<<"$job"
    # shellcheck disable=SC2086
    ( cpu "$fn" $args > "$OUT/rt.$name.$i" ) &
  done
  wait
done
bench ours_start bash -c "echo | SORVINTA_OUTPUT=null '$TOOLS/sorvinta-mci'"
for name in ours_rt_mp3 ours_rt_wma ours_rt_mid ours_paused mpv_rt_mp3 mpv_rt_wma; do
  FIG[$name]=$(cat "$OUT"/rt."$name".* | median)
done

# Open to first frame: each file six times in one process; the first open is the process's
# first (and for MIDI includes the one-off SoundFont load), the median of the rest is steady.
S=$OUT/short
declare -A FIRST STEADY
for f in wav wma mp3 mp2 mid; do
  file=$S/tone.$f; [[ $f == mid ]] && file=$S/song.mid
  times=$("$TOOLS/mci-decode" "$file" "$file" "$file" "$file" "$file" "$file" |
          sed -n 's/.*first_frame_ms=\([0-9.]*\).*/\1/p')
  FIRST[$f]=$(head -1 <<<"$times")
  STEADY[$f]=$(tail -n +2 <<<"$times" | median)
done

printf '\n%-44s %9s %9s %7s %7s\n' "CPU seconds (median of $RUNS)" sorvinta peer ratio target
row() { printf '%-44s %9s %9s %7s %7s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4"; }
row "decode 3-min mp3 vs ffmpeg" "${FIG[ours_mp3]}" "${FIG[ffmpeg_mp3]}" "<=1.1"
row "decode 3-min mp3 vs mpg123 -t" "${FIG[ours_mp3]}" "${FIG[mpg123_mp3]}" "-"
row "decode 3-min wma vs ffmpeg" "${FIG[ours_wma]}" "${FIG[ffmpeg_wma]}" "<=1.1"
row "render 3-min MIDI vs fluidsynth -F" "${FIG[ours_mid]}" "${FIG[fluid_mid]}" "<=1.1"
row "play mp3 ${REALTIME} s vs mpv --ao=null" "${FIG[ours_rt_mp3]}" "${FIG[mpv_rt_mp3]}" "<=1.0"
row "play wma ${REALTIME} s vs mpv --ao=null" "${FIG[ours_rt_wma]}" "${FIG[mpv_rt_wma]}" "<=1.0"
row "play MIDI ${REALTIME} s" "${FIG[ours_rt_mid]}" "-" "-"
row "paused ${REALTIME} s" "${FIG[ours_paused]}" "-" "~0"
row "(sorvinta-mci start and exit, included above)" "${FIG[ours_start]}" "-" "-"
printf '\n%-44s %9s %9s\n' "open to first frame, ms" "first" "steady"
for f in wav wma mp3 mp2 mid; do
  printf '%-44s %9s %9s\n' "$f (steady target <= 5 ms)" "${FIRST[$f]}" "${STEADY[$f]}"
done
