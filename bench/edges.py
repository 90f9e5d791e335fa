#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program at a sound server's edges (benchmark helper of bench/edges.sh, not a test).

  edges.py SERVER start|late|flap PROGRAM NOTIFICATION-RECORDER

SERVER is "pulse" (PulseAudio with a null sink) or "pipewire" (pipewire, wireplumber and
pipewire-pulse with a null sink loaded through it), private to the run: its own
XDG_RUNTIME_DIR, HOME and session bus, which the player's MPRIS and the notification recorder
share. The player is the real program (its file copied into a music folder of one 30 s sine
track), in the display the caller gives (DISPLAY), choosing its output by itself, with its
sound-command trace on standard error. What the sink plays is recorded from its monitor
(parec, 10 ms latency); a sample's time is the earliest (arrival - frames still to come) over
all reads, and sound is a 5 ms window above -60 dBFS.

start: the player starts on a running server; 100, 300, 600 and 900 ms after its first "play"
  MPRIS's Position is read and set against the sound the monitor had heard by then (from the
  first sound on). Prints "start ERROR..." (ms, position less heard, per read), "first_sound MS"
  (from the play to the first sound heard) and the same for paplay on the same server
  ("peer_first_sound MS": the sink's own start, for any player).
late: the player starts with no server; 3 s (and 0 to 250 ms more, at random) after its first
  "play" the server starts. Prints
  "late STREAM HEARD RECORDED PEER": ms from the server accepting connections (its pulse
  socket) to the player's stream playing on it (uncorked), to its first sound at the monitor and
  to the first moment the monitor recorded at all (a PulseAudio null sink that has just started
  gives its monitor nothing for about 2 s), and, on the server started afresh, from its taking
  connections (paplay started then) to paplay's first sound.
flap: the player plays; the server is stopped and started again 20 times, one restart every
  1.5 s; then, 5 s later, one outage of 4 s. Prints "flap N SECONDS" (the notifications during
  the restarts and the 5 s after, and how long the 20 restarts took), "outage N BUBBLES" (those
  of the lasting outage, and how many bubbles they made) and "told GONE BACK OUTAGES" (the
  notices' lines on standard error over the whole run, and the outages the output saw).
"""
import array
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
WINDOW = 220  # frames: 5 ms
THRESHOLD = 0.001  # -60 dBFS
TOLD_GONE = "the sound server went away; playing silently until it is back"
TOLD_BACK = "the sound server is back; the sound plays on it again"
OUTPUT_GONE = "sorvinta: the sound server went away; playing silently"  # the output's own line


class Server:
    """A private PulseAudio or PipeWire; `env` is the environment of everything run on it."""

    def __init__(self, kind, root):
        self.kind = kind
        self.root = root
        run = os.path.join(root, "run")
        os.makedirs(run, mode=0o700)
        os.makedirs(os.path.join(root, "home"))
        self.env = dict(os.environ, XDG_RUNTIME_DIR=run, HOME=os.path.join(root, "home"))
        self.env.pop("SORVINTA_OUTPUT", None)
        self.socket = os.path.join(run, "pulse", "native")
        self.procs = []
        self.log = open(os.path.join(root, "server.log"), "ab")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()

    def spawn(self, argv):
        self.procs.append(subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=self.log))

    def start(self):
        """Starts it; the moment its pulse socket first took a connection."""
        if self.kind == "pulse":
            self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                        "--use-pid-file=no", "-L", "module-null-sink sink_name=out", "-L",
                        "module-native-protocol-unix", "-L", "module-always-sink"])
            up = wait_connectable(self.socket)
            self.wait_answers()
            return up
        # pipewire-pulse gives up if the socket's folder appears between its look and its mkdir.
        os.makedirs(os.path.dirname(self.socket), mode=0o700, exist_ok=True)
        self.spawn(["pipewire"])
        wait_connectable(os.path.join(self.env["XDG_RUNTIME_DIR"], "pipewire-0"))
        self.spawn(["wireplumber"])
        self.spawn(["pipewire-pulse"])
        up = wait_connectable(self.socket)
        self.wait_answers()
        for _ in range(300):
            if self.pactl("load-module", "module-null-sink", "sink_name=out"):
                break
            time.sleep(0.01)
        self.pactl("set-default-sink", "out")
        return up

    def wait_answers(self):
        for _ in range(3000):
            if self.pactl("info"):
                return
            time.sleep(0.01)
        raise RuntimeError("the server does not answer")

    def stop(self):
        for p in reversed(self.procs):
            p.terminate()
            p.wait()
        self.procs = []

    def close(self):
        self.stop()
        self.bus.terminate()
        self.bus.wait()

    def pactl(self, *args):
        r = subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True)
        return r.stdout if r.returncode == 0 else ""

    def stream_playing(self):
        inputs = self.pactl("list", "sink-inputs")
        return 'application.name = "Sorvinta"' in inputs and "Corked: no" in inputs


def wait_connectable(path, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return time.monotonic()
        except OSError:
            time.sleep(0.002)
        finally:
            s.close()
    raise RuntimeError(f"{path} took no connection")


class Monitor:
    """The sink's monitor, recorded with the time of its samples."""

    def __init__(self, env):
        self.rec = subprocess.Popen(["parec", "-d", "out.monitor", "--format=float32le",
                                     "--rate=44100", "--channels=2", "--latency-msec=10", "--raw"],
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.offset = None  # sample time = frame / RATE + offset
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()
        for _ in range(1000):
            if self.offset is not None:
                return
            time.sleep(0.01)
        raise RuntimeError("nothing recorded from the monitor")

    def read(self):
        while True:
            b = self.rec.stdout.read1(65536)
            if not b:
                return
            t = time.monotonic()
            with self.lock:
                self.data.extend(b)
                start = t - len(self.data) // 8 / RATE
                if self.offset is None or start < self.offset:
                    self.offset = start

    def stop(self):
        self.rec.terminate()
        self.rec.wait()
        self.thread.join()

    def loud(self):
        """Per 5 ms window, whether it holds sound."""
        with self.lock:
            pcm = array.array("f")
            pcm.frombytes(bytes(self.data[: len(self.data) // 8 * 8]))
        out = []
        for w in range(len(pcm) // 2 // WINDOW):
            seg = pcm[w * WINDOW * 2:(w + 1) * WINDOW * 2]
            out.append(max(-min(seg), max(seg)) > THRESHOLD)
        return out

    def first_sound(self, after):
        loud = self.loud()
        w0 = max(0, int((after - self.offset) * RATE / WINDOW))
        for w in range(w0, len(loud)):
            if loud[w]:
                return w * WINDOW / RATE + self.offset
        return None

    def heard_by(self, t):
        """Seconds of sound heard before the moment t."""
        loud = self.loud()
        end = int((t - self.offset) * RATE / WINDOW)
        return sum(loud[:max(0, end)]) * WINDOW / RATE


class Player:
    """The real program in a music folder of its own, its trace lines kept with their times."""

    def __init__(self, program, root, env):
        lib = os.path.join(root, "lib")
        os.makedirs(os.path.join(lib, "a"))
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=30", "-ac", "2",
                        os.path.join(lib, "a", "tone.wav")], check=True)
        shutil.copy(program, os.path.join(lib, "sorvinta"))
        self.lines = []
        self.cond = threading.Condition()
        penv = dict(env, SORVINTA_OUTPUT="", QT_LOGGING_RULES="sorvinta.mci.debug=true",
                    OMP_WAIT_POLICY="passive")
        self.p = subprocess.Popen([os.path.join(lib, "sorvinta")], env=penv,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.p.stderr:
            with self.cond:
                self.lines.append((time.monotonic(), line.rstrip("\n")))
                self.cond.notify_all()

    def wait_for(self, text, timeout=30):
        with self.cond:
            found = self.cond.wait_for(
                lambda: next((t for t, l in self.lines if text in l), None), timeout)
        if found is None:
            raise RuntimeError(f"the player never said {text!r}")
        return found

    def count(self, text, whole=False):
        with self.cond:
            return sum(text == l if whole else text in l for _, l in self.lines)

    def stop(self):
        self.p.send_signal(signal.SIGTERM)
        self.p.wait(timeout=30)


def position_ms(env):
    r = subprocess.run(["dbus-send", "--session", "--print-reply",
                        "--dest=org.mpris.MediaPlayer2.sorvinta", "/org/mpris/MediaPlayer2",
                        "org.freedesktop.DBus.Properties.Get",
                        "string:org.mpris.MediaPlayer2.Player", "string:Position"],
                       env=env, capture_output=True, text=True)
    at = r.stdout.find("int64 ")
    return int(r.stdout[at + 6:].split()[0]) / 1000 if at >= 0 else float("nan")


def sleep_until(t):
    if t > time.monotonic():
        time.sleep(t - time.monotonic())


def measure_start(server, program, root):
    server.start()
    mon = Monitor(server.env)
    time.sleep(0.5)
    player = Player(program, root, server.env)
    played = player.wait_for('sorvinta.mci: play "')
    reads = []
    for after in (0.1, 0.3, 0.6, 0.9):
        sleep_until(played + after)
        t0 = time.monotonic()
        pos = position_ms(server.env)
        reads.append(((t0 + time.monotonic()) / 2, pos))
    time.sleep(0.3)
    errors = [pos - mon.heard_by(t) * 1000 for t, pos in reads]
    first = mon.first_sound(played)
    player.stop()
    # The same sink for paplay: from its start to its first sound.
    time.sleep(1)
    peer_start = time.monotonic()
    peer = subprocess.Popen(["paplay", os.path.join(root, "lib", "a", "tone.wav")],
                            env=server.env)
    time.sleep(3)
    peer.terminate()
    peer.wait()
    time.sleep(0.2)
    peer_first = mon.first_sound(peer_start)
    mon.stop()
    print("start " + " ".join(f"{e:+.0f}" for e in errors))
    print(f"first_sound {(first - played) * 1000:.0f}" if first else "first_sound nan")
    print(f"peer_first_sound {(peer_first - peer_start) * 1000:.0f}"
          if peer_first else "peer_first_sound nan")


def first_stream(server, since, deadline):
    """Polls the server's streams from now on; a list that gets the moment the player's plays."""
    found = []

    def poll():
        while not found and time.monotonic() < deadline:
            if server.stream_playing():
                found.append(time.monotonic())
            else:
                time.sleep(0.01)
    thread = threading.Thread(target=poll, daemon=True)
    thread.start()
    return found, thread


def first_heard(mon, since, deadline):
    heard = None
    while heard is None and time.monotonic() < deadline:
        time.sleep(0.05)
        heard = mon.first_sound(since)
    return heard


def measure_late(server, program, root):
    player = Player(program, root, server.env)
    played = player.wait_for('sorvinta.mci: play "')
    # 3 s and a part of the output's 250 ms between tries, so that runs meet it at every phase.
    sleep_until(played + 3 + random.uniform(0, 0.25))
    up = server.start()
    stream, poller = first_stream(server, up, up + 10)
    mon = Monitor(server.env)
    recorded = mon.offset
    heard = first_heard(mon, up, up + 10)
    poller.join()
    player.stop()
    mon.stop()
    # paplay started as the same server, started afresh, takes connections: the sink's own start.
    server.stop()
    peer_up = server.start()
    peer = subprocess.Popen(["paplay", os.path.join(root, "lib", "a", "tone.wav")],
                            env=server.env)
    mon = Monitor(server.env)
    peer_heard = first_heard(mon, peer_up, peer_up + 10)
    peer.terminate()
    peer.wait()
    mon.stop()

    def ms(t, since):
        return f"{(t - since) * 1000:.0f}" if t else "nan"
    print(f"late {ms(stream[0] if stream else None, up)} {ms(heard, up)} {ms(recorded, up)} "
          f"{ms(peer_heard, peer_up)}")


class Notifications:
    def __init__(self, recorder, env):
        self.p = subprocess.Popen([recorder], env=env, stdout=subprocess.PIPE, text=True)
        if self.p.stdout.readline().strip() != "ready":
            raise RuntimeError("the notification recorder did not start")
        self.seen = []  # (time, replaces id, summary)
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.p.stdout:
            f = line.rstrip("\n").split("\t")
            if len(f) == 7:
                with self.lock:
                    self.seen.append((time.monotonic(), f[1], f[3]))

    def since(self, t):
        with self.lock:
            return [n for n in self.seen if n[0] >= t]

    def stop(self):
        self.p.terminate()
        self.p.wait()


def measure_flap(server, program, root, recorder):
    server.start()
    notes = Notifications(recorder, server.env)
    player = Player(program, root, server.env)
    player.wait_for('sorvinta.mci: play "')
    time.sleep(2)
    begin = time.monotonic()
    for i in range(1, 21):
        server.stop()
        server.start()
        sleep_until(begin + i * 1.5)
    took = time.monotonic() - begin
    time.sleep(5)
    flapping = len(notes.since(begin))
    outage = time.monotonic()
    server.stop()
    time.sleep(4)
    server.start()
    time.sleep(5)
    lasting = notes.since(outage)
    bubbles = sum(1 for _, replaces, _ in lasting if replaces == "0")
    told = (player.count(TOLD_GONE), player.count(TOLD_BACK), player.count(OUTPUT_GONE, True))
    player.stop()
    notes.stop()
    print(f"flap {flapping} {took:.1f}")
    print(f"outage {len(lasting)} {bubbles}")
    print(f"told {told[0]} {told[1]} {told[2]}")


def main():
    kind, what, program = sys.argv[1], sys.argv[2], sys.argv[3]
    root = tempfile.mkdtemp(prefix="sorvinta-edges-")
    server = Server(kind, root)
    try:
        if what == "start":
            measure_start(server, program, root)
        elif what == "late":
            measure_late(server, program, root)
        else:
            measure_flap(server, program, root, sys.argv[4])
    finally:
        server.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
