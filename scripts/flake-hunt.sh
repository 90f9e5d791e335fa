#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Hunts tests that fail by chance: the sound layer's tests under ThreadSanitizer (build-tsan/)
# many rounds, then the tests of the real program (build/) some rounds, each pinned to a few
# cores beside busy loops on the same cores, so that the threads of the sound layer and of the
# program are preempted at any point. Prints the failures counted per test and exits 1 if there
# was any. Run it after touching a thread; it is no part of CI (CI runs every test once and never
# retries one).
#
#   scripts/flake-hunt.sh [--tsan-rounds N] [--program-rounds N] [--cores LIST] [--busy N]
#                         [--jobs N] [--filter PATTERN] [--program-side-by-side] [--no-build]
#
# --tsan-rounds (default 200): rounds of the tests of sound_tests and sound_midi_tests (one
# --gtest_repeat run each, so a failing round does not stop the others). --program-rounds
# (default 20): rounds of the ctest tests of the real program (labelled "program" by
# sorvinta_program_test()). --cores (default 0,1): the cores the tests and the busy loops share
# (taskset); groups parted by "/" (0,1/2,3) run the TSan tests in as many shards side by side,
# one on each group, and the program's tests on all of them. --busy (default 2): busy loops on
# each group. --jobs (default 4): the build's parallelism. --filter: a GoogleTest filter for the
# TSan rounds (default: every test). --program-side-by-side: the program's rounds run one on each
# group at once instead of one after another on all of them (a round of the 14 tests takes about
# 8 minutes; each test makes its own folders, display, bus and servers, so two rounds never
# meet). Either count may be 0. The logs stay in build-tsan/flake-hunt/ and build/flake-hunt/.
set -euo pipefail
cd "$(dirname "$0")/.."

tsan_rounds=200
program_rounds=20
cores=0,1
busy=2
jobs=4
filter='*'
build=1
side_by_side=0
while (($#)); do
  case "$1" in
    --tsan-rounds) tsan_rounds="$2"; shift 2 ;;
    --program-rounds) program_rounds="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --busy) busy="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --filter) filter="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    --program-side-by-side) side_by_side=1; shift ;;
    -h | --help) sed -n '5,25p' "$0"; exit 0 ;;
    *) echo "flake-hunt: unknown argument $1" >&2; exit 2 ;;
  esac
done

busy_pids=()
stop_busy() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy_pids=()
}
trap stop_busy EXIT
start_busy() {  # on every group of cores
  for group in ${cores//\// }; do
    for ((i = 0; i < busy; ++i)); do
      taskset -c "$group" sh -c 'while :; do :; done' &
      busy_pids+=("$!")
    done
  done
}

# The rounds a log of --gtest_repeat runs holds (a round cut short by a crash has no summary).
rounds_in() { grep -c '^\[==========\] .* ran\.' "$1" || true; }

# One shard of the TSan tests on its group of cores, with the environment the tests have under
# ctest (tests/sound/CMakeLists.txt), until all rounds have run: a run that a sanitizer's report
# ends goes on with the rounds left (at most as many starts as rounds).
run_shard() {  # binary shard shards cores log
  local binary="$1" shard="$2" shards="$3" group="$4" log="$5" starts=0 done=0
  : >"$log"
  while ((done < tsan_rounds && starts < tsan_rounds)); do
    starts=$((starts + 1))
    (cd "$(dirname "$binary")" &&
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
        OMP_WAIT_POLICY=passive SORVINTA_OUTPUT=null taskset -c "$group" "./$(basename "$binary")" \
        --gtest_filter="$filter" --gtest_repeat=$((tsan_rounds - done)) --gtest_brief=1 \
        >>"$OLDPWD/$log" 2>&1) || true
    done=$(rounds_in "$log")
  done
}

failures=0
declare -A failed_tests=()
note_failure() {  # test name
  failed_tests["$1"]=$((${failed_tests["$1"]:-0} + 1))
  failures=$((failures + 1))
}

if ((tsan_rounds > 0)); then
  if ((build)); then
    cmake --preset tsan >/dev/null
    cmake --build build-tsan --target sound_tests sound_midi_tests -- -j"$jobs"
  fi
  source scripts/sanitizer_env.sh
  log_dir=build-tsan/flake-hunt
  rm -rf "$log_dir" && mkdir -p "$log_dir"
  groups=(${cores//\// })
  start_busy
  for binary in build-tsan/tests/sound/sound_tests build-tsan/tests/sound/decoders/midi/sound_midi_tests; do
    name="$(basename "$binary")"
    echo "== ${name}: ${tsan_rounds} rounds under ThreadSanitizer on cores ${cores}, at ${SECONDS} s"
    # One shard of the tests on each group of cores, side by side.
    shard_pids=()
    for shard in "${!groups[@]}"; do
      run_shard "$binary" "$shard" "${#groups[@]}" "${groups[$shard]}" \
        "$log_dir/$name.$shard.log" &
      shard_pids+=("$!")
    done
    for pid in "${shard_pids[@]}"; do wait "$pid" || true; done
    for shard in "${!groups[@]}"; do
      log="$log_dir/$name.$shard.log"
      # Each failing test prints "[  FAILED  ] Suite.Test (N ms)" once per failing round.
      while read -r test; do note_failure "$test"; done < <(
        grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+ \(' "$log" | awk '{print $4}')
      # A sanitizer's report ends its run (the round is run again); counted by what it says
      # and the places in the tests its stacks go through.
      while read -r where; do note_failure "ThreadSanitizer: $where"; done < <(awk '
        /^WARNING: ThreadSanitizer/ { places = "" }
        { if (match($0, /tests\/[^ ]*\.cpp:[0-9]+/)) {
            p = substr($0, RSTART, RLENGTH); if (index(places, p) == 0) places = places " " p } }
        /^SUMMARY: ThreadSanitizer: / { print $3 " " $4 " at" places }' "$log")
      echo "   shard ${shard} (cores ${groups[$shard]}): rounds run: $(rounds_in "$log") of ${tsan_rounds}"
    done
  done
  stop_busy
fi

if ((program_rounds > 0)); then
  if ((build)); then
    cmake --preset default >/dev/null
    cmake --build build -- -j"$jobs"
  fi
  # The tests of the real program: sorvinta_program_test() labels them "program".
  count=$(cd build && ctest -N -L '^program$' | sed -n 's/^Total Tests: //p')
  log_dir=build/flake-hunt
  rm -rf "$log_dir" && mkdir -p "$log_dir"
  echo "== ${count} tests of the real program: ${program_rounds} rounds on cores ${cores}, at ${SECONDS} s"
  start_busy
  run_round() {  # round cores
    (cd build && taskset -c "$2" ctest -L '^program$' -j1 --output-on-failure \
      >"$OLDPWD/$log_dir/round-$1.log" 2>&1) || true
  }
  groups=(${cores//\// })
  if ((side_by_side)); then
    # Round r on group (r-1) mod groups; each group runs its rounds one after another.
    group_pids=()
    for g in "${!groups[@]}"; do
      (for ((round = g + 1; round <= program_rounds; round += ${#groups[@]})); do
        run_round "$round" "${groups[$g]}"
      done) &
      group_pids+=("$!")
    done
    for pid in "${group_pids[@]}"; do wait "$pid" || true; done
  else
    for ((round = 1; round <= program_rounds; ++round)); do
      run_round "$round" "${cores//\//,}"
    done
  fi
  for ((round = 1; round <= program_rounds; ++round)); do
    while read -r test; do note_failure "$test"; done < <(
      sed -En 's/^[[:space:]]*[0-9]+ - ([^ ]+) \(.*/\1/p' "$log_dir/round-$round.log")
    echo "   round ${round}: $(grep -E 'tests passed' "$log_dir/round-$round.log" || echo 'no summary')"
  done
  stop_busy
fi

echo "== Failures by test (${failures} in all), after ${SECONDS} s"
for test in "${!failed_tests[@]}"; do printf '%6d  %s\n' "${failed_tests[$test]}" "$test"; done | sort -rn
((failures == 0))
