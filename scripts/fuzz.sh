#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets (clang, build-fuzz/) and runs each for
# SECONDS (default 60), several at once. Any crash, leak, sanitizer report, slow input
# (-timeout) or greedy input (-rss_limit_mb) fails the run; the input is kept under
# build-fuzz/fuzz/findings/<target>/ and the report printed. The corpus grows in
# build-fuzz/fuzz/corpus/<target>/, seeded from build-fuzz/fuzz/seeds/ (made at build time).
#
# Environment: FUZZ_TARGETS (names, default all: the list the build writes to
# build-fuzz/fuzz/targets.txt from fuzz/CMakeLists.txt), FUZZ_JOBS (default: the core count),
# FUZZ_TIMEOUT (seconds per input, default 10), FUZZ_RSS_MB (default 1024), FUZZ_KEEP_GOING=1
# (go on past findings, collecting them all: for long runs by hand).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-$(nproc)}"
timeout_s="${FUZZ_TIMEOUT:-10}"
rss_mb="${FUZZ_RSS_MB:-1024}"

# Configured with its preset every time, so that a changed option reaches build-fuzz/ too.
cmake --preset fuzz >/dev/null
source scripts/sanitizer_env.sh
export OMP_WAIT_POLICY=passive  # FluidSynth's OpenMP workers must not spin
cmake --build build-fuzz --target fuzzers -- -j"$(nproc)" >/dev/null
if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  mapfile -t targets <build-fuzz/fuzz/targets.txt
fi
((${#targets[@]})) || { echo "fuzz: no fuzz targets" >&2; exit 1; }

cd build-fuzz/fuzz
mkdir -p logs
run_one() {
  local t="$1"
  mkdir -p "corpus/$t" "findings/$t"
  local extra=()
  if [[ "${FUZZ_KEEP_GOING:-0}" == 1 ]]; then
    extra=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  "./$t" -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb="$rss_mb" \
    -artifact_prefix="findings/$t/" -print_final_stats=1 "${extra[@]}" \
    "corpus/$t" "seeds/$t" >"logs/$t.log" 2>&1
}

declare -A pid_of
failed=()
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  pid_of[$t]=$!
  running=$((running + 1))
done
for t in "${targets[@]}"; do
  if wait "${pid_of[$t]}"; then
    runs=$(grep -oE '^(Done [0-9]+|#[0-9]+)' "logs/$t.log" | tail -1 | grep -oE '[0-9]+')
    echo "fuzz: $t: ${runs:-0} runs, no finding"
  else
    failed+=("$t")
    echo "fuzz: $t: FINDING (log build-fuzz/fuzz/logs/$t.log, input in build-fuzz/fuzz/findings/$t/)"
    grep -E -A40 '^==[0-9]+==|ALARM|out-of-memory|SUMMARY|runtime error' "logs/$t.log" | head -60
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}; make each input a unit-test case" >&2
  exit 1
fi
