#!/usr/bin/python3
"""Benchmarks of the built door, each printed beside what it is compared with, measured in
the same run on the real clock: idle CPU and wake-ups (one node, and fifty together),
key-to-echo latency, output throughput, start-up time, peak memory, the CPU of a caller's
flood, and the league of boards (an import of 1,000 delivered files; the end of a play with
its export). Every figure is taken over several runs and given as min / median / max. With
--before, a second build of the door (an earlier version) is measured in the same run, run for
run beside the first, so that both sets of figures stand under the same load. Run through scripts/bench.sh, which sets the
harness's path.

Usage: scripts/bench.sh [BUILD_DIR] [--before OTHER_ZQN21] [--runs 5] [--idle-seconds 10]
                        [--nodes 50] [--keys 1000] [--flood-seconds 10] [--league-files 1000]
                        [--only idle,nodes,latency,throughput,startup,memory,flood,league]
"""
import argparse
import glob
import re
import os
import random
import select
import shutil
import socket
import statistics
import subprocess
import tempfile
import threading
import time

from zqnharness import layout, places, waiting
from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import door_environment
from zqnharness.process import Process
from zqnharness.terminals import LineCaller, SysopTerminal, open_pty


def spread(values, unit="", scale=1.0, digits=2):
    """min / median / max of `values` (scaled), as text."""
    v = [x * scale for x in values if x == x]  # NaN: a run that did not get the figure
    if not v:
        return "n/a"
    f = "%%.%df" % digits
    return "%s / %s / %s%s" % (f % min(v), f % statistics.median(v), f % max(v), unit)


def median(values):
    v = [x for x in values if x == x]
    return statistics.median(v) if v else float("nan")


def quantile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * len(v)))]


class Usage:
    """CPU time and voluntary context switches (the times it slept and was woken) of a
    process, all of its threads counted, read in /proc: schedstat gives the CPU time in
    nanoseconds, where /proc/PID/stat counts in 10 ms ticks."""

    def __init__(self, pid):
        self.pid = pid

    def sample(self):
        cpu_ns = wakeups = 0
        for task in glob.glob("/proc/%d/task/*" % self.pid):
            try:
                with open(task + "/schedstat") as f:
                    cpu_ns += int(f.read().split()[0])
                with open(task + "/status") as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches:"):
                            wakeups += int(line.split()[1])
            except OSError:
                pass  # a thread that ended meanwhile
        return cpu_ns / 1e9, wakeups


class Bench:
    def __init__(self, programs, demo, floor):
        self.programs = programs  # [(name, path)], the door under test first
        self.demo = demo
        self.floor = floor
        self.scratch = tempfile.mkdtemp(prefix="zqn-bench-")
        self.count = 0

    def directory(self, name):
        self.count += 1
        d = os.path.join(self.scratch, "%s-%d" % (name, self.count))
        shutil.copytree(self.demo, d)
        write_door_sys(d, "Bench Caller")
        return d

    def door(self, program, d, transport="telnet", sysop=False, args=("door.cfg",), connect=True):
        """A door on the real clock in its directory `d`."""
        return Door(d, args, transport=transport, sysop=sysop, program=program,
                    settings={"ZQN_CLOCK": None, "ZQN_LOG": d + ".log"}, connect=connect)

    @staticmethod
    def report(what, program, figure, comparison, goal, met):
        verdict = "" if met is None else ("met" if met else "MISSED")
        print("%-40s %-7s %-28s | %-40s | %-22s %s" % (
            what, program, figure, comparison, goal, verdict), flush=True)

    @staticmethod
    def process(argv):
        """A program to compare with, started as the door is."""
        return Process(argv, None, door_environment())

    # 1. CPU and wake-ups while one door waits for a key, local and remote.
    def idle(self, runs, seconds):
        figures = {(p, kind): ([], []) for p, _ in self.programs for kind in ("local", "remote")}
        sleeps = []
        for _ in range(runs):
            doors = {}
            for name, path in self.programs:
                # Local: the sysop's terminal, a local logon, waiting at the title screen.
                local = self.door(path, self.directory("idle-local"), transport=None, sysop=True,
                                  args=("door.cfg", "LOCAL"))
                local.sysop_shows(layout.NAME_PROMPT)
                local.sysop.send("Bench Caller\r")
                local.sysop_shows(layout.PRESS_ENTER)
                # Remote: a telnet caller connected and idle at the title screen.
                remote = self.door(path, self.directory("idle-remote"))
                remote.caller_shows(layout.PRESS_ENTER, timeout=20)
                doors[(name, "local")] = local
                doors[(name, "remote")] = remote
            sleeper = self.process(["sleep", str(seconds + 5)])
            time.sleep(0.5)
            watched = dict(doors, sleep=sleeper)
            start = {k: Usage(p.pid).sample() for k, p in watched.items()}
            t0 = time.monotonic()
            terminals = [t for d in doors.values() for t in d.terminals()]
            while time.monotonic() - t0 < seconds:
                waiting.pump(terminals, 0.5)
            wall = time.monotonic() - t0
            end = {k: Usage(p.pid).sample() for k, p in watched.items()}
            for k in doors:
                cpu, wakes = figures[k]
                cpu.append(100 * (end[k][0] - start[k][0]) / wall)
                wakes.append((end[k][1] - start[k][1]) / wall)
            sleeps.append(100 * (end["sleep"][0] - start["sleep"][0]) / wall)
            sleeper.kill()
            for d in doors.values():
                d.close()
        base = "sleep: %s" % spread(sleeps, " %", digits=3)
        for kind, label in (("local", "local, sysop terminal"), ("remote", "remote, telnet caller idle")):
            for name, _ in self.programs:
                cpu, wakes = figures[(name, kind)]
                self.report("idle CPU, %s" % label, name, spread(cpu, " %", digits=3), base,
                            "median <= 0.1 %", median(cpu) <= 0.1)
                self.report("  wake-ups a second", name, spread(wakes, "", digits=1), "", "median <= 20",
                            median(wakes) <= 20)

    # 2. Fifty idle nodes on one machine together.
    def nodes(self, runs, seconds, count):
        for name, path in self.programs:
            doors = []
            try:
                for _ in range(count):
                    doors.append(self.door(path, self.directory("node"), connect=False))
                for d in doors:
                    d.connect(20)
                rx = re.compile(layout.PRESS_ENTER)
                deadline = time.monotonic() + 60
                terminals = [d.caller for d in doors]
                while not all(rx.search(d.caller.screen.text()) for d in doors):
                    if time.monotonic() > deadline:
                        raise AssertionError("not every node reached the title screen")
                    waiting.pump(terminals, 0.05)
                time.sleep(0.5)
                totals, wakeups = [], []
                for _ in range(runs):
                    usage = [Usage(d.pid) for d in doors]
                    start = [u.sample() for u in usage]
                    t0 = time.monotonic()
                    while time.monotonic() - t0 < seconds:
                        waiting.pump(terminals, 0.5)
                    wall = time.monotonic() - t0
                    end = [u.sample() for u in usage]
                    totals.append(100 * sum(e[0] - s[0] for s, e in zip(start, end)) / wall)
                    wakeups.append(sum(e[1] - s[1] for s, e in zip(start, end)) / wall / count)
                self.report("idle CPU, %d nodes together" % count, name, spread(totals, " %", digits=2),
                            "windows of %d s" % seconds, "median <= 5 %", median(totals) <= 5)
                self.report("  wake-ups a second per node", name, spread(wakeups, "", digits=1), "", "", None)
            finally:
                for d in doors:
                    d.close()

    # 3. Key-to-echo latency at the answer prompt.
    def latency(self, runs, keys):
        figures = {name: ([], [], []) for name, _ in self.programs}
        echo_medians, echo_p99s = [], []
        for _ in range(runs):
            em, e99 = self.echo_server_times(keys)
            echo_medians.append(em)
            echo_p99s.append(e99)
            for name, path in self.programs:
                door = self.door(path, self.directory("latency"))
                door.caller_shows(layout.PRESS_ENTER, timeout=20)
                door.caller.send("\r")
                door.caller_shows(layout.MENU, timeout=20)
                door.caller.send("s")
                door.wait_until(lambda: layout.offered(door.caller.screen), "the lit categories")
                door.caller.send(layout.CATEGORY_KEYS[min(layout.offered(door.caller.screen))])
                door.wait_until(lambda: layout.asks_answer(door.caller.screen), "the answer mask", 20)
                door.caller.pump(0.3)
                times = self.echo_times(door.caller.fd, keys)
                door.close()
                med, p99, ratio = figures[name]
                med.append(statistics.median(times))
                p99.append(quantile(times, 0.99))
                ratio.append(statistics.median(times) / em)
        cmp_ = "echo server: median %s" % spread(echo_medians, " ms", 1e3, 3)
        for name, _ in self.programs:
            med, p99, ratio = figures[name]
            self.report("key-to-echo, telnet, %d keys: median" % keys, name, spread(med, " ms", 1e3, 3),
                        cmp_, "", None)
            self.report("  median / echo server's median", name, spread(ratio, "x"), "",
                        "median <= 1.5x", median(ratio) <= 1.5)
            self.report("  p99", name, spread(p99, " ms", 1e3, 3),
                        "echo server: p99 %s" % spread(echo_p99s, " ms", 1e3, 3), "median <= 0.5 ms",
                        median(p99) <= 0.0005)

    def echo_server_times(self, keys):
        """The same keys over a trivial echo server on loopback: median and p99."""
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
        times = self.echo_times(cli.fileno(), keys)
        cli.close()
        srv.close()
        t.join(5)
        return statistics.median(times), quantile(times, 0.99)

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

    # 4. Output throughput of a large ANSI file to a caller reading as fast as it can.
    def throughput(self, runs, megabytes):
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
        rates = {name: ([], []) for name, _ in self.programs}
        direct = []
        for _ in range(runs):
            d_rate = self.direct_rate(art)
            direct.append(d_rate)
            for name, path in self.programs:
                rate = self.door_rate(path, art)
                rates[name][0].append(rate)
                rates[name][1].append(d_rate / rate)
        for name, _ in self.programs:
            rate, share = rates[name]
            self.report("throughput, %.1f MB ANSI file to telnet" % (len(art) / 1e6), name,
                        spread(rate, " MB/s", digits=1),
                        "direct socket write: %s" % spread(direct, " MB/s", digits=0),
                        "median >= 12 MB/s", median(rate) >= 12)
            self.report("  direct write / door", name, spread(share, "", digits=0), "",
                        "median <= 100", median(share) <= 100)

    def door_rate(self, program, art):
        d = self.directory("throughput")
        with open(os.path.join(d, "1.ans"), "wb") as f:
            f.write(art)
        door = self.door(program, d)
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
        return len(got) / t_door / 1e6

    @staticmethod
    def direct_rate(art):
        """The same bytes written directly to a loopback TCP socket."""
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
        t.join(5)
        return n / t_direct / 1e6

    # 5. Start-up: spawn to the status line on the sysop's terminal, and the caller's side.
    def startup(self, runs):
        with open(os.path.join(self.demo, "1.ans"), "rb") as f:
            first_title = f.read()[:24]
        figures = {name: ([], [], []) for name, _ in self.programs}
        floor = []
        for _ in range(runs):
            if self.floor:
                floor.append(self.floor_time())
            for name, path in self.programs:
                to_status, to_probe, to_title = figures[name]
                d = self.directory("startup")
                t_spawn = time.monotonic()
                door = self.door(path, d, sysop=True, connect=False)
                caller = self.quick_connect(door.port)
                door.caller = caller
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
                to_status.append((t_status or float("nan")) - t_spawn)
                to_probe.append(caller.probe_at - t_conn if caller.probe_at else float("nan"))
                to_title.append(t_title - t_conn)
                door.close()
        cmp_ = ("ncurses line: %s" % spread(floor, " ms", 1e3, 1)) if floor else "no floor program"
        for name, _ in self.programs:
            to_status, to_probe, to_title = figures[name]
            self.report("start-up: spawn to status line (sysop)", name, spread(to_status, " ms", 1e3, 1),
                        cmp_, "median <= 15 ms", median(to_status) <= 0.015)
            self.report("start-up: connect to the ANSI probe", name, spread(to_probe, " ms", 1e3, 1),
                        "", "", None)
            self.report("start-up: connect to first byte of 1.ans", name, spread(to_title, " ms", 1e3, 0),
                        "includes the probe's 1 s quiet wait", "", None)

    @staticmethod
    def quick_connect(port, timeout=10):
        """A telnet caller that connects as soon as the door listens (tries every 0.2 ms)."""
        deadline = time.monotonic() + timeout
        while True:
            sock = socket.socket()
            try:
                sock.connect(("127.0.0.1", port))
                break
            except OSError:
                sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.0002)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return LineCaller(sock.fileno(), telnet=True, owner=sock)

    def floor_time(self):
        """Spawn to the line drawn by the trivial curses program, seen on its terminal."""
        master, slave = open_pty()
        term = SysopTerminal(master, slave)
        t0 = time.monotonic()
        p = Process([self.floor], None, door_environment(), stdin=slave, stdout=slave,
                    controlling=slave)
        seen = float("nan")
        deadline = t0 + 10
        while time.monotonic() < deadline:
            rl, _, _ = select.select([term.fd], [], [], 1)
            if rl:
                term.read_ready()
                if "Bench Caller" in term.screen.row(layout.STATUS_CALLER_ROW):
                    seen = time.monotonic() - t0
                    break
        p.kill()
        term.close()
        return seen

    # 6. Peak resident memory of a whole session.
    def memory(self, runs):
        peaks = {name: [] for name, _ in self.programs}
        sleep_peaks = []
        for _ in range(runs):
            for name, path in self.programs:
                door = self.door(path, self.directory("memory"), sysop=True)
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
                peaks[name].append(door.sample_peak_rss() / 1024)
                door.caller.send("\r")
                door.end(10)
                door.close()
            # A program that does nothing, measured the same way, for scale.
            sleeper = self.process(["sleep", "1"])
            time.sleep(0.2)
            sleep_peaks.append(sleeper.sample_peak_rss() / 1024)
            sleeper.wait(5)
        for name, _ in self.programs:
            self.report("peak resident memory, whole telnet session", name,
                        spread(peaks[name], " MB (VmHWM)", digits=1),
                        "sleep: %s" % spread(sleep_peaks, " MB", digits=1), "median <= 7 MB",
                        median(peaks[name]) <= 7)

    # 7. A caller who floods the line, with plain bytes or telnet NOP commands, at the menu:
    # the door's CPU over the flood, and how fast it took the caller's bytes.
    def flood(self, runs, seconds):
        kinds = (("plain bytes", b"x" * 4096), ("telnet NOPs", b"\xff\xf1" * 2048))
        figures = {(name, kind): ([], []) for name, _ in self.programs for kind, _ in kinds}
        for _ in range(runs):
            for name, path in self.programs:
                for kind, chunk in kinds:
                    door = self.door(path, self.directory("flood"))
                    door.caller_shows(layout.PRESS_ENTER, timeout=20)
                    door.caller.send("\r")
                    door.caller_shows(layout.MENU, timeout=20)
                    sent, stop = [0], threading.Event()
                    flooder = socket.socket(fileno=os.dup(door.caller.fd))
                    flooder.setblocking(False)

                    def flood():
                        while not stop.is_set():
                            if not select.select([], [flooder], [], 0.1)[1]:
                                continue
                            try:
                                sent[0] += flooder.send(chunk)
                            except BlockingIOError:
                                pass
                            except OSError:
                                return

                    t = threading.Thread(target=flood, daemon=True)
                    t.start()
                    # The flood under way, until the connection's buffers are full: from then on
                    # the flooder gets rid of only what the door reads.
                    door.caller.pump(2)
                    usage = Usage(door.pid)
                    cpu0, _ = usage.sample()
                    read0, t0 = bytes_read(flooder), time.monotonic()
                    while time.monotonic() - t0 < seconds:
                        door.caller.pump(0.2)  # the caller reads what the door sends
                    cpu1, _ = usage.sample()
                    wall = time.monotonic() - t0
                    taken = bytes_read(flooder) - read0
                    stop.set()
                    t.join(5)
                    flooder.close()
                    door.close()
                    cpu, rate = figures[(name, kind)]
                    cpu.append(100 * (cpu1 - cpu0) / wall)
                    rate.append(taken / wall)
        for kind, _ in kinds:
            for name, _ in self.programs:
                cpu, rate = figures[(name, kind)]
                self.report("flood of %s at the menu, %d s: CPU" % (kind, seconds), name,
                            spread(cpu, " %", digits=2), "", "median <= 3 % of a core",
                            median(cpu) <= 3)
                self.report("  bytes the door took in", name, spread(rate, " KB/s", 1 / 1024, 1),
                            "the line's rate: 38400 bit/s, 3.75 KB/s", "", None)

    # 8. The league of boards: an import of 1,000 delivered files, and the end of a play
    # with the export beside one without a league.
    def league(self, runs, files):
        maker = os.path.join(os.path.dirname(self.programs[0][1]), "bench", "bench_league_packets")
        if not os.access(maker, os.X_OK):
            print("league: no %s; build it first" % maker)
            return
        env = door_environment(ZQN_CONSOLE="none", ZQN_CLOCK=None)
        for name, path in self.programs:
            imports, empties = [], []
            for _ in range(runs):
                d = os.path.join(self.scratch, "league-import-%d" % len(imports))
                subprocess.run([maker, d, str(files)], check=True)
                t0 = time.perf_counter()
                subprocess.run([path, "LEAGUE", "IMPORT"], cwd=d, env=env, check=True, stdin=subprocess.DEVNULL)
                imports.append(time.perf_counter() - t0)
                if os.listdir(os.path.join(d, "in")):
                    raise RuntimeError("the import left files in the inbound")
                t0 = time.perf_counter()
                subprocess.run([path, "LEAGUE", "IMPORT"], cwd=d, env=env, check=True, stdin=subprocess.DEVNULL)
                empties.append(time.perf_counter() - t0)
                shutil.rmtree(d)
            self.report("league: import %d delivered files" % files, name, spread(imports, " ms", 1e3, 1),
                        "the same command, nothing delivered: %s" % spread(empties, " ms", 1e3, 1),
                        "median <= 250 ms", median(imports) <= 0.25)
            ends = {"league": [], "none": []}
            for _ in range(runs):
                for kind in ("league", "none"):
                    d = self.directory("league-end")
                    self.full_base(d)
                    if kind == "league":
                        setup = os.path.join(self.scratch, "league-setup")
                        shutil.rmtree(setup, ignore_errors=True)
                        subprocess.run([maker, setup, "0"], check=True)
                        for f in ("league.cfg", "league.key"):
                            shutil.copy(os.path.join(setup, f), d)
                        for sub in ("in", "box"):
                            os.makedirs(os.path.join(d, sub))
                    door = self.door(path, d)
                    door.caller_shows(layout.PRESS_ENTER, timeout=20)
                    door.caller.send("\r")
                    door.caller_shows(layout.MENU, timeout=20)
                    t0 = time.perf_counter()
                    door.caller.send("q")
                    door.wait_until(lambda: re.search(layout.TOP_TEN, door.caller.screen.text()), "the top ten",
                                    timeout=20)
                    ends[kind].append(time.perf_counter() - t0)
                    door.caller.send("\r")
                    if kind == "league":
                        door.caller_shows(r"L e a g u e", timeout=20)
                        door.caller.send("\r")
                        if len(os.listdir(os.path.join(d, "box"))) != 1:
                            raise RuntimeError("the play sent no standing")
                    door.end(10)
                    door.close()
            self.report("league: Q to the top ten, with the export", name, spread(ends["league"], " ms", 1e3, 1),
                        "no league: %s" % spread(ends["none"], " ms", 1e3, 1), "<= 10 ms more (median)",
                        median(ends["league"]) - median(ends["none"]) <= 0.010)

    @staticmethod
    def full_base(d):
        """A user base of 99 players and room for the caller: the most a board sends."""
        from zqnharness.userbase import free_user, pack_user, write_base
        write_base(d, b"".join(pack_user(i, 1, "Player %d" % i, 0, 1000 - i, (2026, 12, 21)) for i in range(99))
                   + free_user(99, (2026, 12, 21)))

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def bytes_read(sock):
    """The bytes that the peer of a loopback TCP connection has read so far: what reached it
    (tcp_info's tcpi_bytes_acked) less what waits in its receive queue (/proc/net/tcp)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 192)
    acked = int.from_bytes(info[120:128], "little")
    ours, theirs = sock.getsockname()[1], sock.getpeername()[1]
    with open("/proc/net/tcp") as f:
        for row in f.read().splitlines()[1:]:
            fields = row.split()
            local, remote = int(fields[1].split(":")[1], 16), int(fields[2].split(":")[1], 16)
            if (local, remote) == (theirs, ours):
                return acked - int(fields[4].split(":")[1], 16)
    return acked


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zqn", default=places.PROGRAM)
    ap.add_argument("--before", help="an earlier build of the door, measured beside it")
    ap.add_argument("--demo", default=places.DEMO)
    ap.add_argument("--floor", help="the trivial curses program (default: bench_ncurses_line "
                                    "of the door's build)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle-seconds", type=int, default=10)
    ap.add_argument("--nodes", type=int, default=50)
    ap.add_argument("--keys", type=int, default=1000)
    ap.add_argument("--only", default="idle,nodes,latency,throughput,startup,memory,flood,league")
    ap.add_argument("--flood-seconds", type=int, default=10)
    ap.add_argument("--league-files", type=int, default=1000)
    ap.add_argument("--megabytes", type=float, default=8)
    ap.add_argument("--smoke", action="store_true",
                    help="every benchmark once in a small form (the test command's check that "
                         "they still run; its figures mean nothing)")
    a = ap.parse_args()
    if a.smoke:
        a.runs, a.idle_seconds, a.keys, a.nodes, a.megabytes = 1, 1, 20, 2, 1
        a.flood_seconds, a.league_files = 1, 20
    zqn = os.path.abspath(a.zqn)
    programs = [("after" if a.before else "door", zqn)]
    if a.before:
        programs.append(("before", os.path.abspath(a.before)))
    floor = a.floor or os.path.join(os.path.dirname(zqn), "bench", "bench_ncurses_line")
    b = Bench(programs, os.path.abspath(a.demo), floor if os.access(floor, os.X_OK) else None)
    print("machine: %d cores, %s, kernel %s, load %.1f" % (
        os.cpu_count(), cpu_model(), os.uname().release, os.getloadavg()[0]))
    print("figures as min / median / max over %d runs; goals judged on the median" % a.runs)
    parts = {"idle": lambda: b.idle(a.runs, a.idle_seconds),
             "nodes": lambda: b.nodes(a.runs, a.idle_seconds, a.nodes),
             "latency": lambda: b.latency(a.runs, a.keys),
             "throughput": lambda: b.throughput(a.runs, a.megabytes),
             "startup": lambda: b.startup(a.runs),
             "memory": lambda: b.memory(a.runs),
             "flood": lambda: b.flood(a.runs, a.flood_seconds),
             "league": lambda: b.league(a.runs, a.league_files)}
    try:
        for part in a.only.split(","):
            parts[part]()
    finally:
        b.close()
    print("load at the end: %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
