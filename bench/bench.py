#!/usr/bin/python3
"""Benchmarks of the built door, each printed beside what it is compared with, measured in
the same run on the real clock: idle CPU, key-to-echo latency, output throughput, start-up
time and peak memory.

Usage: bench/bench.py [--zqn PATH] [--demo DIR] [--idle-seconds 30] [--keys 1000]
"""
import argparse
import os
import random
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from zqnterm import DoorProcess, LineCaller, free_port, write_door_sys  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


class Bench:
    def __init__(self, zqn, demo):
        self.zqn = zqn
        self.demo = demo
        self.scratch = tempfile.mkdtemp(prefix="zqn-bench-")
        self.rows = []

    def directory(self, name, caller="Bench Caller"):
        d = os.path.join(self.scratch, name)
        shutil.copytree(self.demo, d)
        write_door_sys(d, caller)
        return d

    def env(self, d, **extra):
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   ZQN_LOG=d + ".log")
        for k in ("ZQN_CLOCK", "ZQN_FOSSIL", "ZQN_COM1"):
            env.pop(k, None)
        env.update(extra)
        return env

    def report(self, what, figure, comparison, goal, met):
        self.rows.append((what, figure, comparison, goal, met))
        print("%-44s %-26s | %-34s | goal %-16s %s" % (
            what, figure, comparison, goal, "met" if met else "MISSED"), flush=True)

    # A telnet session up to the title screen, the probe answered at once.
    def telnet_session(self, name, console="none", title=None):
        d = self.directory(name)
        if title is not None:
            with open(os.path.join(d, "1.ans"), "wb") as f:
                f.write(title)
        port = free_port()
        door = DoorProcess(self.zqn, ["door.cfg"], d,
                           self.env(d, ZQN_CONSOLE=console, ZQN_COM1="telnet:%d" % port),
                           sysop=console == "tty")
        caller = LineCaller.telnet_to(port)
        return d, door, caller

    @staticmethod
    def wait_text(door, caller, pattern, timeout=20):
        import re
        rx = re.compile(pattern)
        end = time.time() + timeout
        while time.time() < end:
            caller.pump(0.01)
            door.pump_sysop()
            if rx.search(caller.screen.text()):
                return
        raise AssertionError("waiting for %r:\n%s" % (pattern, caller.screen.text()))

    # 1. CPU while the door waits for a key.
    def idle_cpu(self, seconds):
        # Local: the sysop's terminal, a local logon, waiting at the title screen.
        d = self.directory("idle-local")
        local = DoorProcess(self.zqn, ["door.cfg", "LOCAL"], d, self.env(d, ZQN_CONSOLE="tty"),
                            sysop=True)
        end = time.time() + 10
        while "Please enter your name" not in local.sysop.text() and time.time() < end:
            select.select([local.sysop_fd], [], [], 0.05)
            local.pump_sysop()
        os.write(local.sysop_fd, b"Bench Caller\r")
        while "Press [Enter]" not in local.sysop.text() and time.time() < end:
            select.select([local.sysop_fd], [], [], 0.05)
            local.pump_sysop()
        # Remote: a telnet caller connected and idle at the title screen.
        _, remote, caller = self.telnet_session("idle-remote")
        self.wait_text(remote, caller, r"Press \[Enter\]")
        sleeper = subprocess.Popen(["sleep", str(seconds + 5)])
        time.sleep(0.5)
        start = {p: cpu_seconds(p) for p in (local.pid, remote.pid, sleeper.pid)}
        t0 = time.time()
        while time.time() - t0 < seconds:
            select.select([local.sysop_fd, caller.fd], [], [], 0.5)
            local.pump_sysop()
            caller.read_ready()
        wall = time.time() - t0
        used = {p: cpu_seconds(p) - start[p] for p in start}
        sleeper.kill()
        sleeper.wait()
        base = "sleep %d: %.2f %% (%.2f s)" % (seconds, 100 * used[sleeper.pid] / wall,
                                              used[sleeper.pid])
        for label, p in (("local, sysop terminal", local.pid), ("remote, telnet caller idle",
                                                               remote.pid)):
            share = 100 * used[p] / wall
            self.report("idle CPU over %d s, %s" % (seconds, label),
                        "%.2f %% of a core (%.2f s)" % (share, used[p]), base, "<= 0.5 %",
                        share <= 0.5)
        local.close()
        caller.hang_up()
        remote.close()

    # 2. Key-to-echo latency at the answer prompt.
    def latency(self, keys):
        d, door, caller = self.telnet_session("latency")
        self.wait_text(door, caller, r"Press \[Enter\]")
        caller.send("\r")
        self.wait_text(door, caller, r"S C O R E")
        caller.send("s")
        cells = [(12, 34), (12, 62), (13, 34), (13, 62), (14, 34), (14, 62)]
        keys_of = "pfscng"
        end = time.time() + 10
        chosen = None
        while chosen is None and time.time() < end:
            caller.pump(0.02)
            for i, (r, c) in enumerate(cells):
                if caller.screen.row(r)[c - 1:c + 2].strip() in ("50", "100", "200"):
                    chosen = keys_of[i]
                    break
        caller.send(chosen)
        self.wait_text(door, caller, r"[*#]")
        caller.pump(0.3)
        door_times = self.echo_times(caller.fd, keys, telnet=True)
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
        echo_times = self.echo_times(cli.fileno(), keys, telnet=False)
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
        caller.hang_up()
        door.close()

    @staticmethod
    def echo_times(fd, keys, telnet):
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
        d, door, caller = self.telnet_session("throughput", title=art)
        fd = caller.fd
        os.set_blocking(fd, True)
        # The first page ends at the more-prompt; "N" shows the rest non-stop, read as raw
        # bytes as fast as the caller can; the title ends at the Enter prompt.
        head = bytearray()
        while b"for more? " not in head:
            head += os.read(fd, 65536)
        caller.telnet = None
        t_start = time.perf_counter()
        os.write(fd, b"n")
        got = bytearray()
        while b"Continue:" not in got[-200:]:
            data = os.read(fd, 1 << 20)
            if not data:
                break
            got += data
        t_door = time.perf_counter() - t_start
        caller.hang_up()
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
        first_title = open(os.path.join(self.demo, "1.ans"), "rb").read()[:24]
        to_probe, to_title, to_status = [], [], []
        for i in range(runs):
            d = self.directory("startup%d" % i)
            port = free_port()
            t_spawn = time.perf_counter()
            door = DoorProcess(self.zqn, ["door.cfg"], d,
                               self.env(d, ZQN_CONSOLE="tty", ZQN_COM1="telnet:%d" % port),
                               sysop=True)
            caller = LineCaller.telnet_to(port)
            t_conn = time.perf_counter()
            buf = b""
            t_status = None
            while first_title not in buf:
                rl, _, _ = select.select([caller.fd, door.sysop_fd], [], [], 2)
                if door.sysop_fd in rl:
                    door.pump_sysop()
                    if t_status is None and "Bench Caller" in door.sysop.row(24):
                        t_status = time.perf_counter()
                if caller.fd in rl:
                    caller.read_ready()
                    buf = bytes(caller.received)
                    if caller.closed:
                        break
            t_title = time.perf_counter()
            to_probe.append((caller.probe_at - time.time() + time.perf_counter() - t_conn)
                            if caller.probe_at else float("nan"))
            to_title.append(t_title - t_conn)
            to_status.append((t_status or float("nan")) - t_spawn)
            caller.hang_up()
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
        d, door, caller = self.telnet_session("memory", console="tty")
        self.wait_text(door, caller, r"Press \[Enter\]")
        caller.send("\r")
        self.wait_text(door, caller, r"S C O R E")
        caller.send("i")
        self.wait_text(door, caller, r"<S>top, <N>onstop")
        caller.send("n")
        self.wait_text(door, caller, r"S C O R E")
        caller.send("q")
        self.wait_text(door, caller, r"T o p")
        self.wait_text(door, caller, r"Press \[Enter\]")
        peak = door.sample_peak_rss()
        caller.send("\r")
        door.wait(10, [caller])
        caller.hang_up()
        door.close()
        # The shell's own peak, measured the same way, for scale.
        sh = subprocess.Popen(["sleep", "1"])
        time.sleep(0.2)
        with open("/proc/%d/status" % sh.pid) as f:
            sleep_peak = [int(l.split()[1]) for l in f if l.startswith("VmHWM:")][0]
        sh.wait()
        self.report("peak resident memory, whole telnet session", "%.1f MB (VmHWM)" % (peak / 1024),
                    "sleep: %.1f MB" % (sleep_peak / 1024), "<= 8 MB", peak <= 8 * 1024)

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zqn", default=os.environ.get("ZQN21", os.path.join(ROOT, "build", "zqn21")))
    ap.add_argument("--demo", default=os.environ.get("ZQN_DATA_DIR",
                                                     os.path.join(ROOT, "build", "data", "demo")))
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
    try:
        for part in a.only.split(","):
            {"cpu": lambda: b.idle_cpu(a.idle_seconds), "latency": lambda: b.latency(a.keys),
             "throughput": lambda: b.throughput(a.megabytes), "startup": b.startup, "memory": b.memory}[part]()
    finally:
        b.close()


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


if __name__ == "__main__":
    main()
