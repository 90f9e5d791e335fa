#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A first look at Sorvinta: installs what is needed, builds the program and the demo library's
# maker only (build-demo/: no tests, no debug information), makes the demo library in demo/ and
# starts Sorvinta there. The program file is copied into the library folder, which is how
# Sorvinta finds its music.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { printf 'demo: %s\n' "$*"; }

scripts/deps.sh
say "building the program and the demo library's maker in build-demo/ (a minute or two the first time)"
cmake --preset demo >/dev/null
cmake --build build-demo --target sorvinta make-demo-library -- -j"$(nproc)"
say "writing a few short melodies into demo/ (wav, wma, mp3, mp2, mid, midi)"
build-demo/src/tools/make-demo-library demo
cp -f build-demo/src/app/sorvinta demo/sorvinta
say "starting demo/sorvinta: it plays the demo library without end"
say "to stop, close the window (or press Ctrl+C here); the next start goes on from the same track"
exec demo/sorvinta
