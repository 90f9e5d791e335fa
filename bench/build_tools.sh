# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the benchmarks: installs the peers and builds the named targets of $BUILD (default
# build/), quietly. $BUILD is configured with the bench preset (CMakePresets.json) every time, so
# that a changed option reaches it. Usage: source bench/build_tools.sh; build_tools T...
BUILD=${BUILD:-build}
build_tools() {
  scripts/deps.sh --bench
  cmake --preset bench -B "$BUILD" >/dev/null
  cmake --build "$BUILD" --target "$@" >/dev/null
}
