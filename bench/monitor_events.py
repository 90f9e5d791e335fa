#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Times commands against what a sound server's monitor hears (benchmark helper, not a test).

  monitor_events.py MONITOR SCRIPT -- PLAYER [ARGS...]
  monitor_events.py MONITOR --change A B -- SORVINTA-MCI


Starts `parec -d MONITOR` (float32, 44100 Hz, stereo, 10 ms latency) and PLAYER, then sends
PLAYER the lines of SCRIPT on its standard input, each at its time: SCRIPT lines are
"SECONDS EXPECT TEXT", EXPECT being "sound" (the command should start the sound), "silence"
(it should stop it) or "-" (no expectation). "\\n" in TEXT separates lines sent together.
Prints, for each command with an expectation, the milliseconds from sending it to the first
moment the monitor heard the expected state (sound: 5 ms windows above -60 dBFS; silence: below)
and, with --gaps, every stretch of silence inside the sound longer than 5 ms.

--change plays A, asks for its mode every 100 ms as the player's tick does, and at "stopped"
closes it and opens, rewinds and plays B; it prints the silences heard (--gaps), the track
change's among them.

The time of a sample is estimated from when parec delivered it: the earliest
(arrival - frames still to come in that read) over all reads, so delivery jitter drops out.
"""
import array
import subprocess
import sys
import threading
import time

RATE = 44100
WINDOW = 220  # frames: 5 ms
THRESHOLD = 0.001  # -60 dBFS


def main():
    gaps = "--gaps" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--gaps"]
    sep = args.index("--")
    monitor, script_path = args[0], args[1]
    player = args[sep + 1:]
    script = []
    change = None
    if script_path == "--change":
        change = (args[2], args[3])
        gaps = True
        script_path = "/dev/null"
    with open(script_path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            when, expect, text = line.split(" ", 2)
            script.append((float(when), expect, text.replace("\\n", "\n")))

    rec = subprocess.Popen(["parec", "-d", monitor, "--format=float32le", "--rate=44100",
                            "--channels=2", "--latency-msec=10", "--raw"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    chunks = []  # (arrival time, frames so far)
    data = bytearray()

    def reader():
        frames = 0
        while True:
            b = rec.stdout.read1(65536)
            if not b:
                return
            t = time.monotonic()
            data.extend(b)
            frames = len(data) // 8
            chunks.append((t, frames))

    th = threading.Thread(target=reader, daemon=True)
    th.start()
    time.sleep(0.5)  # the recording is running
    p = subprocess.Popen(player, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE if change else subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, text=True)
    start = time.monotonic()
    sent = []
    if change:
        a, b = change

        def send(line):
            p.stdin.write(line + "\n")
            p.stdin.flush()
            return p.stdout.readline().strip()

        send(f'open "{a}"')
        send(f'play "{a}"')
        while send(f'status "{a}" mode') == "playing":
            time.sleep(0.1)
        for line in (f'close "{a}"', f'open "{b}"', f'seek "{b}" to start', f'play "{b}"'):
            send(line)
        time.sleep(4)
    for when, expect, text in script:
        delay = start + when - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        t = time.monotonic()
        p.stdin.write(text + "\n")
        p.stdin.flush()
        sent.append((t, expect, text.split("\n")[-1]))
    time.sleep(0.5)
    p.stdin.close()
    p.wait()
    rec.terminate()
    rec.wait()
    th.join()

    # Sample times from arrivals (estimates for window starts).
    pcm = array.array("f")
    pcm.frombytes(bytes(data[: len(data) // 8 * 8]))
    nframes = len(pcm) // 2
    nwin = nframes // WINDOW
    loud = []
    for w in range(nwin):
        seg = pcm[w * WINDOW * 2:(w + 1) * WINDOW * 2]
        loud.append(max(abs(min(seg)), abs(max(seg))) > THRESHOLD)
    # offset: sample time = frame / RATE + offset; the earliest estimate over all reads
    offset = min(t - f / RATE for t, f in chunks) if chunks else 0.0

    def window_time(w):
        return w * WINDOW / RATE + offset

    for t, expect, text in sent:
        if expect == "-":
            continue
        want = expect == "sound"
        w0 = max(0, int((t - offset) * RATE / WINDOW))
        found = None
        for w in range(w0, nwin):
            if loud[w] == want:
                found = w
                break
        ms = (window_time(found) - t) * 1000 if found is not None else float("nan")
        print(f"{expect:7s} {ms:7.1f} ms  {text}")
    print(f"heard {sum(loud) * WINDOW / RATE:.3f} s of sound")
    if gaps:
        w = 0
        first = next((i for i, v in enumerate(loud) if v), None)
        last = max((i for i, v in enumerate(loud) if v), default=None)
        if first is not None:
            w = first
            while w <= last:
                if not loud[w]:
                    g = w
                    while g <= last and not loud[g]:
                        g += 1
                    print(f"gap {(g - w) * WINDOW * 1000 / RATE:7.1f} ms at {window_time(w) - start:.3f} s")
                    w = g
                else:
                    w += 1


if __name__ == "__main__":
    main()
