#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Configures (once) and builds Sorvinta into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -- -j"$(nproc)" "$@"
