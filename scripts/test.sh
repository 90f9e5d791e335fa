#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is needed, builds and runs every test: the suite (build/), the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/), the sound layer's tests under
# ThreadSanitizer (build-tsan/), and every fuzz target for a short while (build-fuzz/). Arguments
# go to the first ctest. SORVINTA_QUICK=1 runs the first suite only; SORVINTA_FUZZ_SECONDS sets
# the time of each fuzz target (default 20; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")
[[ "${SORVINTA_QUICK:-0}" == 1 ]] && exit 0

source scripts/sanitizer_env.sh
# Each build folder is configured with its preset (CMakePresets.json) every time, so that an
# option changed there reaches a folder made before.
echo "== AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/), at ${SECONDS} s"
cmake --preset asan >/dev/null
cmake --build build-asan -- -j"$(nproc)"
(cd build-asan && ctest --output-on-failure -j"$(nproc)")

echo "== ThreadSanitizer, sound layer (build-tsan/), at ${SECONDS} s"
cmake --preset tsan >/dev/null
cmake --build build-tsan --target sound_tests sound_midi_tests -- -j"$(nproc)"
(cd build-tsan/tests/sound && ctest --output-on-failure -j"$(nproc)")  # and its decoders/midi

fuzz_seconds="${SORVINTA_FUZZ_SECONDS:-20}"
if ((fuzz_seconds > 0)); then
  echo "== Fuzzing, ${fuzz_seconds} s a target (build-fuzz/), at ${SECONDS} s"
  scripts/fuzz.sh "$fuzz_seconds"
fi
echo "== All tests passed in ${SECONDS} s"
