#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The real program at a sound server's edges (benchmark, not a test), on a private PulseAudio
# (null sink) and a private PipeWire (pipewire, wireplumber, pipewire-pulse, null sink):
#   - short tracks: a library of 0.3, 0.5, 1 and 1.5 s tracks in every format (wav, wma, mp3,
#     mp2, mid) in sequential order; the shortest time from a "play" to the next less the
#     track's length, and the worst difference between a track's length and what the sink's
#     monitor heard of it (the figures ShortTracksAreHeardWhole of the sound-server tests prints);
#   - the position at a stream's start: MPRIS's Position 100, 300, 600 and 900 ms after the
#     program's first "play" less what the monitor had heard (bench/edges.py start); the sound
#     layer's own 300 ms after "play", and MPRIS's 300 ms after a Next (the tests' figures);
#   - a late server: the program started with no server, the server 3 s after its first "play";
#     from the server taking connections to the program's stream playing on it and to its first
#     sound at the monitor, beside when the monitor first recorded anything and paplay's first
#     sound on the same server started afresh (the sink's own start, for any player);
#   - a flapping server: the notifications that a notification recorder on the session bus got
#     over 20 restarts in 30 s (and the 5 s after), and over one outage of 4 s after them.
#
#   bench/edges.sh      RUNS=5 (each figure), SERVERS="pulse pipewire", BUILD=build
#
# Prints each run's figures as they come (to standard error) and then, per server, the median,
# least and greatest of each over the runs. Everything runs under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
SERVERS=${SERVERS:-pulse pipewire}
BUILD=${BUILD:-build}
export OMP_WAIT_POLICY=passive

source bench/build_tools.sh
build_tools sorvinta notification-recorder sound_server_tests
PROGRAM=$(realpath "$BUILD/src/app/sorvinta")
RECORDER=$(realpath "$BUILD/tests/desktop/notification-recorder")
TESTS=$(realpath "$BUILD/tests/e2e/sound_server_tests")
OUT=$(realpath -m bench/out/edges)
mkdir -p "$OUT"
FIGURES=$OUT/figures.txt  # "server figure value", one a line
: >"$FIGURES"

fixture() { [[ $1 == pulse ]] && echo SoundServer || echo PipeWireServer; }

for server in $SERVERS; do
  echo "== $server" >&2
  # The tests' own figures, RUNS times over.
  f=$(fixture "$server")
  tests/with-xvfb.sh "$TESTS" --gtest_repeat="$RUNS" \
    --gtest_filter="$f.ShortTracksAreHeardWhole:$f.ThePositionFollowsTheSoundFromTheStart:$f.ThePositionAfterANextIsWhatWasHeard" \
    >"$OUT/tests-$server.log" 2>&1 || echo "   (some tests failed: $OUT/tests-$server.log)" >&2
  awk -v s="$server" '
    /shortest spacing between plays/ { print s, "spacing_less_length_ms", $(NF - 1) + 0 }
    /each track heard for its length within/ { print s, "heard_length_error_ms", $(NF - 1) }
    /^300 ms after play: position/ { p = $6 + 0; h = $9 + 0; print s, "sound_layer_300ms_error_ms", p - h }
    /^Next from track [0-9]*: position/ { p = $6 + 0; h = $9 + 0; print s, "mpris_300ms_after_next_error_ms", p - h }
    /^\[       OK \]/ { print s, "tests_passed", 1 }
    /^\[  FAILED  \] .*\(/ { print s, "tests_failed", 1 }
  ' "$OUT/tests-$server.log" | tee -a "$FIGURES" >&2
  for i in $(seq "$RUNS"); do
    echo "   run $i/$RUNS" >&2
    tests/with-xvfb.sh python3 bench/edges.py "$server" start "$PROGRAM" 2>>"$OUT/edges.log" |
      awk -v s="$server" '
        $1 == "start" { split("100 300 600 900", at, " ");
                        for (i = 2; i <= NF; ++i) print s, "mpris_start_error_ms_at_" at[i - 1], $i + 0 }
        $1 == "first_sound" { print s, "first_sound_after_play_ms", $2 }
        $1 == "peer_first_sound" { print s, "paplay_first_sound_ms", $2 }' | tee -a "$FIGURES" >&2
    tests/with-xvfb.sh python3 bench/edges.py "$server" late "$PROGRAM" 2>>"$OUT/edges.log" |
      awk -v s="$server" '$1 == "late" { print s, "late_stream_ms", $2; print s, "late_heard_ms", $3;
                                         print s, "late_monitor_recording_from_ms", $4;
                                         print s, "late_paplay_heard_ms", $5 }' | tee -a "$FIGURES" >&2
    tests/with-xvfb.sh python3 bench/edges.py "$server" flap "$PROGRAM" "$RECORDER" \
      2>>"$OUT/edges.log" |
      awk -v s="$server" '
        $1 == "flap" { print s, "notifications_over_20_restarts", $2; print s, "restarts_took_s", $3 }
        $1 == "outage" { print s, "notifications_over_4s_outage", $2; print s, "bubbles_over_4s_outage", $3 }
        $1 == "told" { print s, "stderr_notices_gone", $2; print s, "stderr_notices_back", $3;
                       print s, "outages_the_output_saw", $4 }' | tee -a "$FIGURES" >&2
  done
done

echo
echo "figure                               median    least greatest  runs   (ms unless named)"
for server in $SERVERS; do
  echo "== $server"
  awk -v s="$server" '$1 == s { print $2 }' "$FIGURES" | awk '!seen[$0]++' | while read -r name; do
    awk -v s="$server" -v n="$name" '$1 == s && $2 == n { print $3 }' "$FIGURES" | sort -g |
      awk -v n="$name" '{ v[NR] = $1 } END {
        if (n ~ /^tests_/) { printf "%-36s %8d\n", n, NR; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%-36s %8g %8g %8g %5d\n", n, m, v[1], v[NR], NR }'
  done
done
