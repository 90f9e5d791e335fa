#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Conversion benchmark (not a test): CPU time (user+sys) of decoding a file to the output format
# (float stereo, 44100 Hz) as fast as possible, mci-decode against FFmpeg's own conversion of the
# same file in the same run (ffmpeg -ar 44100 -ac 2 -f null -), and the time from open to the
# first decoded frame (mci-decode's first_frame_ms). "net" is the CPU ratio without each
# program's start, which dominates short or light files (ffmpeg's start costs more than ours).
#
#   bench/conversion.sh       RUNS=3, BUILD=build, CELL_SECONDS=60 by default; ONLY=REGEX
#                             measures only the matrix cells whose name matches (e.g. "mp3 48000")
#
# Figures: a 3-minute 48 kHz 16-bit stereo wav and a 3-minute 48 kHz stereo wma (median of
# 2 * RUNS + 1 runs), then every cell of the conversion matrix the tests use (wav u8, s16, s24,
# s32, float, IMA and MS ADPCM, A-law, mu-law at 8-96 kHz in mono, stereo and 5.1; wma v1 and v2
# at 8-48 kHz; mp3 and mp2 at their rates; mono and stereo), each CELL_SECONDS long, made here
# under bench/out/conversion/ and removed once measured.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
BUILD=${BUILD:-build}
CELL_SECONDS=${CELL_SECONDS:-60}

source bench/build_tools.sh
build_tools mci-decode make-bench-media
TOOLS=$BUILD/src/tools
OUT=bench/out/conversion
mkdir -p "$OUT"

# cpu CMD...: user+sys CPU seconds of one run of CMD.
cpu() {
  local t
  t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
}
# median: of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
ours() { "$TOOLS/mci-decode" "$1" >"$OUT/ours.txt"; }
peer() {
  ffmpeg -nostdin -hide_banner -nostats -loglevel info -benchmark -i "$1" -ar 44100 -ac 2 \
    -f null - 2>"$OUT/peer.txt"
}
first_ms() { sed -n 's/.*first_frame_ms=\([0-9.]*\).*/\1/p'; }
# measure FILE N: prints "ours peer ratio net first steady": the medians of N runs each (ours and
# the peer alternate, so that both see the same machine) and their ratio; the ratio of the CPU
# each spends on the file itself, without the program's start (mci-decode's cpu_ms against
# ffmpeg -benchmark's utime + stime, which leaves out option parsing and opening the input);
# and the open-to-first-frame times: the median of the first open of each of the N processes,
# and the median of five later opens in one process.
measure() {
  local file=$1 n=$2 a=() b=() na=() nb=() firsts=() o p steady
  for _ in $(seq "$n"); do
    a+=("$(cpu ours "$file")")
    firsts+=("$(first_ms <"$OUT/ours.txt")")
    na+=("$(sed -n 's/.*cpu_ms=\([0-9.]*\).*/\1/p' "$OUT/ours.txt")")
    b+=("$(cpu peer "$file")")
    nb+=("$(sed -n 's/^bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' "$OUT/peer.txt" |
            awk '{ printf "%.1f\n", ($1 + $2) * 1000 }')")
  done
  o=$(printf '%s\n' "${a[@]}" | median)
  p=$(printf '%s\n' "${b[@]}" | median)
  steady=$("$TOOLS/mci-decode" "$file" "$file" "$file" "$file" "$file" "$file" | first_ms |
           tail -n +2 | median)
  echo "$o $p $(ratio "$o" "$p") $(ratio "$(printf '%s\n' "${na[@]}" | median)" \
    "$(printf '%s\n' "${nb[@]}" | median)") $(printf '%s\n' "${firsts[@]}" | median) $steady"
}

printf '%-34s %8s %8s %6s %6s %8s %8s\n' "file (CPU s, median)" sorvinta ffmpeg ratio net first_ms steady_ms
row() { printf '%-34s %8s %8s %6s %6s %8s %8s\n' "$1" $2; }

"$TOOLS/make-bench-media" --tone "$OUT/long48k.wav" 180 48000 2 pcm_s16le
"$TOOLS/make-bench-media" --tone "$OUT/long48k.wma" 180 48000 2 wmav2
row "3-min 48 kHz s16 wav (<= 1.1)" "$(measure "$OUT/long48k.wav" $((2 * RUNS + 1)))"
row "3-min 48 kHz wma (<= 1.1)" "$(measure "$OUT/long48k.wma" $((2 * RUNS + 1)))"

# The matrix: suffix, encoder, rates, channel counts (as in tests/sound/conversion_matrix_test.cpp).
WAV_RATES="8000 11025 16000 22050 32000 44100 48000 88200 96000"
WMA_RATES="8000 11025 16000 22050 32000 44100 48000"
MATRIX=(
  "wav pcm_u8 $WAV_RATES :1 2 6" "wav pcm_s16le $WAV_RATES :1 2 6" "wav pcm_s24le $WAV_RATES :1 2 6"
  "wav pcm_s32le $WAV_RATES :1 2 6" "wav pcm_f32le $WAV_RATES :1 2 6"
  "wav adpcm_ima_wav $WAV_RATES :1 2" "wav adpcm_ms $WAV_RATES :1 2"
  "wav pcm_alaw $WAV_RATES :1 2 6" "wav pcm_mulaw $WAV_RATES :1 2 6"
  "wma wmav1 $WMA_RATES :1 2" "wma wmav2 $WMA_RATES :1 2"
  "mp3 libmp3lame 8000 11025 12000 16000 22050 24000 32000 44100 48000 :1 2"
  "mp2 mp2 16000 22050 24000 32000 44100 48000 :1 2"
)
worst_ratio=0 worst_cell= worst_net=0 worst_net_cell= worst_steady=0 worst_steady_cell= cells=0
echo "matrix cells, ${CELL_SECONDS} s each ($RUNS runs) ..." >&2
for entry in "${MATRIX[@]}"; do
  read -r suffix codec rates <<<"${entry%%:*}"
  for rate in $rates; do
    for channels in ${entry#*:}; do
      name="$codec $rate Hz ${channels}ch"
      [[ -n ${ONLY:-} && ! $name =~ $ONLY ]] && continue
      file=$OUT/cell.$suffix
      "$TOOLS/make-bench-media" --tone "$file" "$CELL_SECONDS" "$rate" "$channels" "$codec"
      figures=$(measure "$file" "$RUNS")
      rm -f "$file"
      row "$name" "$figures"
      read -r _ _ r net _ steady <<<"$figures"
      cells=$((cells + 1))
      if awk -v a="$r" -v b="$worst_ratio" 'BEGIN { exit !(a > b) }'; then worst_ratio=$r worst_cell=$name; fi
      if awk -v a="$net" -v b="$worst_net" 'BEGIN { exit !(a > b) }'; then worst_net=$net worst_net_cell=$name; fi
      if awk -v a="$steady" -v b="$worst_steady" 'BEGIN { exit !(a > b) }'; then worst_steady=$steady worst_steady_cell=$name; fi
    done
  done
done
printf '\n%s cells; highest CPU ratio %s (%s, target <= 1.1), without the starts %s (%s);\n' \
  "$cells" "$worst_ratio" "$worst_cell" "$worst_net" "$worst_net_cell"
printf 'slowest steady open to first frame %s ms (%s, target <= 5)\n' "$worst_steady" "$worst_steady_cell"
