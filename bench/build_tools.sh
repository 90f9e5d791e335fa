# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the benchmarks: installs the peers and builds the named targets of $BUILD (default
# build/, configured here if it is not yet), quietly. Usage: source bench/build_tools.sh; build_tools T...
BUILD=${BUILD:-build}
build_tools() {
  scripts/deps.sh --bench
  if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$BUILD" --target "$@" >/dev/null
}
