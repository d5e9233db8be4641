#!/usr/bin/python3
"""Benchmarks of the built door, each printed beside what it is compared with, measured in
the same run on the real clock: idle CPU, key-to-echo latency, output throughput, start-up
time and peak memory. Run through scripts/bench.sh, which sets the harness's path.

Usage: scripts/bench.sh [BUILD_DIR] [--idle-seconds 30] [--keys 1000] [--only cpu,latency,...]
"""
import argparse
import os
import random
import select
import shutil
import socket
import statistics
import tempfile
import threading
import time

from zqnharness import layout, places, waiting
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import door_environment
from zqnharness.process import Process


class Bench:
    def __init__(self, zqn, demo):
        self.zqn = zqn
        self.demo = demo
        self.scratch = tempfile.mkdtemp(prefix="zqn-bench-")

    def directory(self, name):
        d = os.path.join(self.scratch, name)
        shutil.copytree(self.demo, d)
        write_door_sys(d, "Bench Caller")
        return d

    def door(self, d, transport="telnet", sysop=False, args=("door.cfg",)):
        """A door on the real clock in its directory `d`."""
        return Door(d, args, transport=transport, sysop=sysop, program=self.zqn,
                    settings={"ZQN_CLOCK": None, "ZQN_LOG": d + ".log"})

    @staticmethod
    def report(what, figure, comparison, goal, met):
        print("%-44s %-26s | %-34s | goal %-16s %s" % (
            what, figure, comparison, goal, "met" if met else "MISSED"), flush=True)

    @staticmethod
    def process(argv):
        """A program to compare with, started as the door is."""
        return Process(argv, None, door_environment())

    # 1. CPU while the door waits for a key.
    def idle_cpu(self, seconds):
        # Local: the sysop's terminal, a local logon, waiting at the title screen.
        local = self.door(self.directory("idle-local"), transport=None, sysop=True,
                          args=("door.cfg", "LOCAL"))
        local.sysop_shows(layout.NAME_PROMPT)
        local.sysop.send("Bench Caller\r")
        local.sysop_shows(layout.PRESS_ENTER)
        # Remote: a telnet caller connected and idle at the title screen.
        remote = self.door(self.directory("idle-remote"))
        remote.caller_shows(layout.PRESS_ENTER, timeout=20)
        sleeper = self.process(["sleep", str(seconds + 5)])
        time.sleep(0.5)
        start = {p: p.cpu_seconds() for p in (local, remote, sleeper)}
        t0 = time.time()
        while time.time() - t0 < seconds:
            waiting.pump(local.terminals() + remote.terminals(), 0.5)
        wall = time.time() - t0
        used = {p: p.cpu_seconds() - start[p] for p in start}
        sleeper.kill()
        base = "sleep %d: %.2f %% (%.2f s)" % (seconds, 100 * used[sleeper] / wall, used[sleeper])
        for label, p in (("local, sysop terminal", local), ("remote, telnet caller idle", remote)):
            share = 100 * used[p] / wall
            self.report("idle CPU over %d s, %s" % (seconds, label),
                        "%.2f %% of a core (%.2f s)" % (share, used[p]), base, "<= 0.5 %",
                        share <= 0.5)
        local.close()
        remote.close()

    # 2. Key-to-echo latency at the answer prompt.
    def latency(self, keys):
        door = self.door(self.directory("latency"))
        door.caller_shows(layout.PRESS_ENTER, timeout=20)
        door.caller.send("\r")
        door.caller_shows(layout.MENU, timeout=20)
        door.caller.send("s")
        door.wait_until(lambda: layout.offered(door.caller.screen), "the lit categories")
        door.caller.send(layout.CATEGORY_KEYS[min(layout.offered(door.caller.screen))])
        door.wait_until(lambda: layout.asks_answer(door.caller.screen), "the answer mask", 20)
        door.caller.pump(0.3)
        door_times = self.echo_times(door.caller.fd, keys)
        # The same over a trivial echo server on loopback.
        srv = socket.socket()
        srv.bind(("127.0.0.1", 0))
        srv.listen(1)

        def serve():
            conn, _ = srv.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            while True:
                data = conn.recv(4096)
                if not data:
                    break
                conn.sendall(data.replace(b"\b", b"\b \b"))
            conn.close()

        t = threading.Thread(target=serve, daemon=True)
        t.start()
        cli = socket.create_connection(srv.getsockname())
        cli.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        echo_times = self.echo_times(cli.fileno(), keys)
        cli.close()
        srv.close()

        def q(v, p):
            v = sorted(v)
            return v[min(len(v) - 1, int(p * len(v)))]
        dm, d99 = statistics.median(door_times) * 1e3, q(door_times, 0.99) * 1e3
        em, e99 = statistics.median(echo_times) * 1e3, q(echo_times, 0.99) * 1e3
        cmp_ = "echo server: median %.3f, p99 %.3f ms" % (em, e99)
        self.report("key-to-echo, telnet caller, %d keys" % keys,
                    "median %.2f ms" % dm, cmp_, "median <= 2 ms", dm <= 2)
        self.report("", "p99 %.2f ms" % d99, "", "p99 <= 10 ms", d99 <= 10)
        door.close()

    @staticmethod
    def echo_times(fd, keys):
        os.set_blocking(fd, False)
        times = []
        for i in range(keys):
            key, want = (b"a", b"a") if i % 2 == 0 else (b"\b", b"\b \b")
            got = b""
            t0 = time.perf_counter()
            os.write(fd, key)
            while not got.endswith(want):
                select.select([fd], [], [], 1)
                try:
                    got += os.read(fd, 4096)
                except BlockingIOError:
                    pass
            times.append(time.perf_counter() - t0)
        return times

    # 3. Output throughput of a large ANSI file to a caller reading as fast as it can.
    def throughput(self, megabytes=8):
        rng = random.Random(7)
        start_mark, lines, size = b"\x1b[0mBENCH-START\r\n", [], 0
        while size < megabytes * 1000000:
            text = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnop\xb0\xb1\xdb")
                           for _ in range(70))
            line = ("\x1b[%d;3%dm" % (rng.randint(0, 1), rng.randint(1, 7)) + text
                    + "\r\n").encode("latin-1")
            lines.append(line)
            size += len(line)
        art = start_mark + b"".join(lines)
        d = self.directory("throughput")
        with open(os.path.join(d, "1.ans"), "wb") as f:
            f.write(art)
        door = self.door(d)
        fd = door.caller.fd
        os.set_blocking(fd, True)
        # The first page ends at the more-prompt; "N" shows the rest non-stop, read as raw
        # bytes as fast as the caller can; the title ends at the Enter prompt.
        head = bytearray()
        while b"for more? " not in head:
            head += os.read(fd, 65536)
        t_start = time.perf_counter()
        os.write(fd, b"n")
        got = bytearray()
        while b"Continue:" not in got[-200:]:
            data = os.read(fd, 1 << 20)
            if not data:
                break
            got += data
        t_door = time.perf_counter() - t_start
        door.close()
        received = len(got)

        # The same bytes written directly to a loopback TCP socket.
        srv = socket.socket()
        srv.bind(("127.0.0.1", 0))
        srv.listen(1)

        def write_all():
            conn, _ = srv.accept()
            conn.sendall(art)
            conn.close()

        t = threading.Thread(target=write_all, daemon=True)
        t.start()
        cli = socket.create_connection(srv.getsockname())
        n = 0
        t0 = time.perf_counter()
        while True:
            data = cli.recv(1 << 20)
            if not data:
                break
            n += len(data)
        t_direct = time.perf_counter() - t0
        cli.close()
        srv.close()
        door_rate = received / t_door / 1e6
        direct_rate = n / t_direct / 1e6
        self.report("throughput, %.1f MB ANSI file to telnet" % (len(art) / 1e6),
                    "%.1f MB/s" % door_rate, "direct socket write: %.0f MB/s" % direct_rate,
                    ">= 10 MB/s", door_rate >= 10)
        self.report("", "1/%.0f of the direct write" % (direct_rate / door_rate), "",
                    ">= 1/20", door_rate * 20 >= direct_rate)

    # 4. Start-up to the title screen on the caller's line.
    def startup(self, runs=5):
        with open(os.path.join(self.demo, "1.ans"), "rb") as f:
            first_title = f.read()[:24]
        to_probe, to_title, to_status = [], [], []
        for i in range(runs):
            d = self.directory("startup%d" % i)
            t_spawn = time.monotonic()
            door = self.door(d, sysop=True)
            caller = door.caller
            t_conn = time.monotonic()
            t_status = None
            while first_title not in caller.received and caller.open:
                rl, _, _ = select.select([caller.fd, door.sysop.fd], [], [], 2)
                if door.sysop.fd in rl:
                    door.sysop.read_ready()
                    status = door.sysop.screen.row(layout.STATUS_CALLER_ROW)
                    if t_status is None and "Bench Caller" in status:
                        t_status = time.monotonic()
                if caller.fd in rl:
                    caller.read_ready()
            t_title = time.monotonic()
            to_probe.append(caller.probe_at - t_conn if caller.probe_at else float("nan"))
            to_title.append(t_title - t_conn)
            to_status.append((t_status or float("nan")) - t_spawn)
            door.close()
        med = statistics.median
        self.report("start-up: spawn to status line (sysop)", "%.1f ms" % (med(to_status) * 1e3),
                    "median of %d runs" % runs, "<= 20 ms", med(to_status) <= 0.020)
        self.report("start-up: connect to the ANSI probe", "%.1f ms" % (med(to_probe) * 1e3),
                    "median of %d runs" % runs, "<= 20 ms", med(to_probe) <= 0.020)
        self.report("start-up: connect to first byte of 1.ans", "%.0f ms" % (med(to_title) * 1e3),
                    "includes the probe's 1 s quiet wait", "<= 20 ms", med(to_title) <= 0.020)

    # 5. Peak resident memory of a whole session.
    def memory(self):
        door = self.door(self.directory("memory"), sysop=True)
        door.caller_shows(layout.PRESS_ENTER, timeout=20)
        door.caller.send("\r")
        door.caller_shows(layout.MENU, timeout=20)
        door.caller.send("i")
        door.caller_shows(layout.MORE, timeout=20)
        door.caller.send("n")
        door.caller_shows(layout.MENU, timeout=20)
        door.caller.send("q")
        door.caller_shows(layout.TOP_TEN, timeout=20)
        door.caller_shows(layout.PRESS_ENTER, timeout=20)
        peak = door.sample_peak_rss()
        door.caller.send("\r")
        door.end(10)
        door.close()
        # A program that does nothing, measured the same way, for scale.
        sleeper = self.process(["sleep", "1"])
        time.sleep(0.2)
        sleep_peak = sleeper.sample_peak_rss()
        sleeper.wait(5)
        self.report("peak resident memory, whole telnet session", "%.1f MB (VmHWM)" % (peak / 1024),
                    "sleep: %.1f MB" % (sleep_peak / 1024), "<= 8 MB", peak <= 8 * 1024)

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zqn", default=places.PROGRAM)
    ap.add_argument("--demo", default=places.DEMO)
    ap.add_argument("--idle-seconds", type=int, default=30)
    ap.add_argument("--keys", type=int, default=1000)
    ap.add_argument("--only", default="cpu,latency,throughput,startup,memory")
    ap.add_argument("--megabytes", type=float, default=8)
    ap.add_argument("--smoke", action="store_true",
                    help="every benchmark once in a small form (the test command's check that "
                         "they still run; its figures mean nothing)")
    a = ap.parse_args()
    if a.smoke:
        a.idle_seconds, a.keys = 1, 20
    b = Bench(os.path.abspath(a.zqn), os.path.abspath(a.demo))
    print("machine: %d cores, %s, kernel %s" % (os.cpu_count(), cpu_model(), os.uname().release))
    parts = {"cpu": lambda: b.idle_cpu(a.idle_seconds), "latency": lambda: b.latency(a.keys),
             "throughput": lambda: b.throughput(a.megabytes), "startup": b.startup,
             "memory": b.memory}
    try:
        for part in a.only.split(","):
            parts[part]()
    finally:
        b.close()


if __name__ == "__main__":
    main()
