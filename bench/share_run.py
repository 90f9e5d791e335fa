#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""One run of a player on the slow share, as bench/share.sh measures it (not a test).

  share_run.py MONITOR SHARE_LOG SECONDS TRACK_SECONDS -- COMMAND [ARGS...]

Starts `parec -d MONITOR --latency-msec=20` (float32, 44100 Hz, stereo), waits until the monitor
delivers (a null sink that nobody asked for a short latency has rendered up to its 2 s block
ahead of the clock, and renders nothing more, nor gives its monitor anything, until the clock
has caught up: a player started meanwhile would be heard only from then), notes the monotonic
time, starts COMMAND in a process group of its own (its stderr is read: Sorvinta's command trace)
and records SECONDS after the first sound; then the whole group is ended (TERM, then KILL after
5 s), so no player of this run still sounds in the next. Prints one line of "key=value" words:
  first_ms      exec to the first sound heard (5 ms windows above -60 dBFS)
  calls         calls the share got from exec to the first sound (SHARE_LOG: lines "TIME OP
                PATH" on the monotonic clock, written by slow_share.py with SLOW_SHARE_LOG=1)
  tick_gap_ms   the longest gap between the player's ticks ("status ... mode" lines) from the
                first tick to its first "play" command; "-" without a trace
  change_gaps   silences over 20 ms within 1 s of a track's end (every TRACK_SECONDS of sound),
                as "ms,ms,..."; within_gaps: the other silences over 20 ms (a dropout). A
                silence is found in 5 ms windows and measured to the sample: from the last
                sample heard before it to the first one after.
"""
import array
import os
import signal
import subprocess
import sys
import threading
import time

RATE = 44100
WINDOW = 220  # frames: 5 ms
THRESHOLD = 0.001  # -60 dBFS


def audible(pcm, frame):
    return abs(pcm[2 * frame]) > THRESHOLD or abs(pcm[2 * frame + 1]) > THRESHOLD


def end_group(player):
    """Ends every process of the player's group and waits until none is left."""
    group = player.pid
    os.killpg(group, signal.SIGTERM)
    deadline = time.monotonic() + 5
    while True:
        player.poll()  # reaps the group's leader once it has ended
        try:
            os.killpg(group, 0)
        except ProcessLookupError:
            return
        if time.monotonic() > deadline:
            os.killpg(group, signal.SIGKILL)
            deadline = float("inf")
        time.sleep(0.02)


def write_timeline(path, t0, first, calls, trace):
    latency = float(os.environ.get("LATENCY_MS", "0")) / 1000
    events = [(t, call) for t, call in calls]
    events += [(t, "trace " + line.rstrip()) for t, line in list(trace) if t < first]
    rounds, round_start = 0, None
    for t, _ in sorted(calls):
        if round_start is None or t >= round_start + latency * 0.9:
            rounds, round_start = rounds + 1, t
    with open(path, "w") as out:
        for t, what in sorted(events):
            out.write("%8.1f %s\n" % ((t - t0) * 1000, what))
        out.write("first %.1f\nrounds %d\n" % ((first - t0) * 1000, rounds))


def main():
    sep = sys.argv.index("--")
    monitor, share_log, seconds, track_seconds = sys.argv[1:sep]
    seconds, track_seconds = float(seconds), float(track_seconds)
    command = sys.argv[sep + 1:]

    rec = subprocess.Popen(["parec", "-d", monitor, "--format=float32le", "--rate=44100",
                            "--channels=2", "--latency-msec=20", "--raw"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    windows = []  # (frame of the window's start, loud?)
    pcm = array.array("f")  # all of the recording, interleaved
    origin = [None]  # monotonic time of frame 0
    frames = [0]

    def record():
        buf = b""
        while True:
            chunk = rec.stdout.read1(8192) if hasattr(rec.stdout, "read1") else rec.stdout.read(8192)
            if not chunk:
                return
            now = time.monotonic()
            buf += chunk
            usable = len(buf) - len(buf) % (8 * WINDOW)
            samples = array.array("f", buf[:usable])
            pcm.extend(samples)
            buf = buf[usable:]
            n = len(samples) // 2
            # The earliest estimate of frame 0 over all reads (delivery jitter drops out).
            start = now - (frames[0] + n) / RATE
            origin[0] = start if origin[0] is None else min(origin[0], start)
            for w in range(0, n, WINDOW):
                loud = max(abs(x) for x in samples[2 * w:2 * (w + WINDOW)]) > THRESHOLD
                windows.append((frames[0] + w, loud))
            frames[0] += n

    threading.Thread(target=record, daemon=True).start()
    # The player starts once the monitor delivers: the sink renders as the clock goes (at the
    # recording's latency) and frame 0's time is known from then on.
    deadline = time.monotonic() + 10
    while origin[0] is None and time.monotonic() < deadline:
        time.sleep(0.01)
    trace = []  # (monotonic time, line)
    t0 = time.monotonic()
    player = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              start_new_session=True)

    def read_trace():
        for line in player.stderr:
            trace.append((time.monotonic(), line.decode(errors="replace")))

    threading.Thread(target=read_trace, daemon=True).start()

    def at(frame):
        return origin[0] + frame / RATE

    first = None
    deadline = t0 + 120
    while time.monotonic() < deadline:
        time.sleep(0.05)
        if first is None and origin[0] is not None:
            for frame, loud in list(windows):
                if loud and at(frame) >= t0:
                    first = at(frame)
                    break
        if first is not None and time.monotonic() > first + seconds:
            break
    end_group(player)
    rec.terminate()

    out = {"first_ms": "-", "calls": "-", "tick_gap_ms": "-", "change_gaps": "", "within_gaps": ""}
    if first is not None:
        out["first_ms"] = "%.0f" % ((first - t0) * 1000)
        calls = []  # (monotonic time, "OP PATH")
        with open(share_log) as log:
            for line in log:
                words = line.split(None, 1)
                try:
                    t = float(words[0])
                except (ValueError, IndexError):
                    continue
                if t0 <= t < first:
                    calls.append((t, words[1].rstrip("\n") if len(words) > 1 else ""))
        out["calls"] = str(len(calls))
        if os.environ.get("SHARE_TIMELINE"):
            write_timeline(os.environ["SHARE_TIMELINE"], t0, first, calls, trace)
        # Silences after the first sound, up to the end of the recording taken.
        change, within = [], []
        silent = 0.0  # seconds of silence so far: not part of any track
        quiet_from = None  # first silent window of a silence
        for frame, loud in windows:
            t = at(frame)
            if t < first or t > first + seconds:
                continue
            if not loud and quiet_from is None:
                quiet_from = frame
            elif loud and quiet_from is not None:
                # From the last sample heard before the silent windows to the first one after.
                begin = quiet_from
                while begin > quiet_from - WINDOW and not audible(pcm, begin - 1):
                    begin -= 1
                end = frame
                while end < frame + WINDOW - 1 and not audible(pcm, end):
                    end += 1
                gap = (end - begin) / RATE
                quiet_from = at(begin)
                if gap > 0.020:
                    played = quiet_from - first - silent  # seconds of tracks before it
                    k = round(played / track_seconds)
                    at_change = k >= 1 and abs(played - k * track_seconds) < 1.0
                    (change if at_change else within).append("%.0f" % (gap * 1000))
                silent += gap
                quiet_from = None
        out["change_gaps"] = ",".join(change)
        out["within_gaps"] = ",".join(within)
    ticks = [t for t, line in trace if " mode => " in line and line.startswith("sorvinta.mci: status")]
    plays = [t for t, line in trace if line.startswith("sorvinta.mci: play ")]
    if ticks and plays:
        during = [t for t in ticks if t <= plays[0]] + [plays[0]]
        gaps = [b - a for a, b in zip(during, during[1:])]
        out["tick_gap_ms"] = "%.0f" % (max(gaps) * 1000) if gaps else "0"
    print(" ".join("%s=%s" % (k, v if v != "" else "none") for k, v in out.items()), flush=True)


if __name__ == "__main__":
    main()
