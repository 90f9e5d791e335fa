# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by scripts/test.sh and scripts/fuzz.sh (or by hand before ctest in build-asan/ or
# build-tsan/): run-time options of the sanitizer builds. Every finding ends the process with an
# error, so the test fails; the suppression files hold third-party findings only.
_sorvinta_supp="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/sanitizers" && pwd)"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$_sorvinta_supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$_sorvinta_supp/tsan.supp:print_suppressions=0"
unset _sorvinta_supp
# clang's sanitizers (the fuzz build) print symbolized stacks with LLVM's symbolizer.
if [[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
