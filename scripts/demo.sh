#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is needed, builds, makes the demo library in demo/ and starts Sorvinta there:
# the program file is copied into the library folder, which is how Sorvinta finds its music.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
build/src/tools/make-demo-library demo
cp -f build/src/app/sorvinta demo/sorvinta
exec demo/sorvinta
