#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Hostile-input benchmark (not a test): what "open" costs for each hostile file against a normal
# file of the same format and about the same size (its peer), both made here under
# bench/out/hostile by make-hostile-media. Prints a table:
#   - open time: the median of 5 opens in one process (mci-decode's first_frame_ms, or open_ms
#     for a file that fails to open), hostile against peer;
#   - peak resident memory of one mci-decode run over the file (/usr/bin/time), hostile against
#     peer, and the whole run's CPU time (decoding included: the peers are longer files).
#
#   bench/hostile.sh            BUILD=build by default (built if needed); TIMEOUT=120 s per run
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
TIMEOUT=${TIMEOUT:-120}

source bench/build_tools.sh
build_tools mci-decode make-hostile-media
TOOLS=$BUILD/src/tools
OUT=bench/out/hostile
rm -rf "$OUT"
mkdir -p "$OUT"
"$TOOLS/make-hostile-media" "$OUT" > "$OUT/pairs"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# open_ms FILE: median open time of 5 opens in one process ("timeout" if it ran out of time).
open_ms() {
  local out
  out=$(timeout "$TIMEOUT" "$TOOLS/mci-decode" "$1" "$1" "$1" "$1" "$1" 2>/dev/null) || true
  [[ -z $out ]] && { echo timeout; return; }
  sed -n 's/.*\(first_frame_ms\|open_ms\)=\([0-9.]*\).*/\2/p' <<<"$out" | median
}
# peak FILE: "peak_MB cpu_s outcome" of one run.
peak() {
  local log=$OUT/time.log out
  out=$(timeout "$TIMEOUT" /usr/bin/time -o "$log" -f '%M %U %S' "$TOOLS/mci-decode" "$1" 2>/dev/null) || true
  local outcome=opens
  [[ $out == *"cannot open"* ]] && outcome=fails
  [[ -z $out ]] && outcome=timeout
  awk -v o="$outcome" 'END { printf "%.1f %.3f %s\n", $1 / 1024, $2 + $3, o }' "$log"
}

printf '%-36s %7s | %9s %9s %6s | %8s %8s %6s | %7s %7s\n' "hostile file (peer: normal file)" "outcome" \
  "open ms" "peer" "ratio" "peak MB" "peer" "ratio" "cpu s" "peer"
while read -r file peer what; do
  t_h=$(open_ms "$file"); t_p=$(open_ms "$peer")
  read -r m_h c_h o_h < <(peak "$file")
  read -r m_p c_p _ < <(peak "$peer")
  printf '%-36s %7s | %9s %9s %6s | %8s %8s %6s | %7s %7s\n' "${what//_/ }" "$o_h" "$t_h" "$t_p" \
    "$(ratio "$t_h" "$t_p")" "$m_h" "$m_p" "$(ratio "$m_h" "$m_p")" "$c_h" "$c_p"
done < "$OUT/pairs"
