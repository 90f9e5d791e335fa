#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Configures build/ with the default preset (CMakePresets.json) and builds Sorvinta there. The
# configure runs every time (quick on a configured folder), so that an option changed in the
# presets reaches an existing folder too. Arguments go to the build tool (e.g. a target).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build build -- -j"$(nproc)" "$@"
