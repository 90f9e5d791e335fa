#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# with-xvfb.sh COMMAND...: runs COMMAND under a private Xvfb of its own and stops the server
# afterwards. Xvfb picks a free display itself (-displayfd), so tests started in parallel never
# race for the same display number, as `xvfb-run -a` can.
# The session bus is one where none listens, so that programs under test never join the bus of
# whoever runs the tests (nor steer its players), and libdbus never forks its launcher of a bus
# for them; a test that wants a bus starts its own and hands its address to the program.
set -uo pipefail
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 200); do
  [[ -s "$dir/display" ]] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s "$dir/display" ]]; then
  echo "with-xvfb.sh: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE  # nor the compositor of their desktop
# What the program remembers of a music folder (in the user's state folder) stays with the run.
export XDG_STATE_HOME="$dir/state"
"$@"
