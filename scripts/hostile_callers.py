#!/usr/bin/python3
"""The hostile-caller campaign: callers who mean to hold a node, each against the built door,
with the door's peak resident memory (VmHWM, sampled) and the time to the end of the call
measured against the caller's time limit.

  storm     a telnet negotiation storm from a caller who never reads
  xoff      Ctrl-S and never Ctrl-Q, after the title (also with the sysop's F9 after a while,
            twice: the second ends the top ten's wait for Enter, as on any call)
  trickle   an answer to the terminal check that begins with ESC and never ends
  flood     keys without end at the menu, at the answer prompt and at the top ten

over the telnet server, a handed-over socket (raw and with telnet) and standard streams on a
pseudo-terminal, through the UART and through the FOSSIL driver where they apply. Goals: at
most 16 MB resident under every caller; every call ends by its time limit plus ten seconds.

The long form runs on the real clock with a time limit of one minute. The short form (run by
the test command) runs on the machine's virtual clock, where a minute of waiting takes a few
seconds; keys without end leave the virtual clock standing (it moves only while the door
waits), so there the sysop takes the time away with F6 once the flood runs, and the call must
end within seconds of that.

Usage: scripts/hostile_callers.py [--short] [--zqn PATH] [--demo DIR] [--jobs J] [--only KIND]
"""
import argparse
import concurrent.futures
import os
import re
import select
import shutil
import socket
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from zqnterm import DoorProcess, LineCaller, free_port, write_door_sys  # noqa: E402

MEMORY_GOAL_KB = 16 * 1024
GRACE_S = 10          # past the time limit
LIMIT_MINUTES = 1
VIRTUAL_START = "2027-02-01T10:00:00"
IAC, DO, DONT, WILL, WONT = 255, 253, 254, 251, 252
CATEGORY_CELLS = {1: (12, 34), 2: (12, 62), 3: (13, 34), 4: (13, 62), 5: (14, 34), 6: (14, 62)}
KEYS = {1: "p", 2: "f", 3: "s", 4: "c", 5: "n", 6: "g"}
F6 = b"\x1b[17~"
F9 = b"\x1b[20~"


def storm_bytes():
    """Every request about every option, over and over: far more than any answer could take."""
    out = bytearray()
    for verb in (DO, WILL, DONT, WONT):
        for option in range(256):
            out += bytes([IAC, verb, option])
    return bytes(out)


STORM = storm_bytes()


def plans(short):
    """The sessions of a run: (kind, transport, driver, variant)."""
    out = []
    for transport in ("telnet", "socket-telnet"):
        out.append(("storm", transport, "uart", ""))
    out.append(("storm", "telnet", "fossil", ""))
    for transport in ("telnet", "socket", "stdio"):
        for driver in ("uart", "fossil"):
            out.append(("xoff", transport, driver, ""))
    out.append(("xoff", "telnet", "uart", "f9"))
    out.append(("xoff", "socket", "fossil", "f9"))
    for transport in ("telnet", "socket", "stdio"):
        out.append(("trickle", transport, "uart", ""))
    out.append(("trickle", "telnet", "fossil", ""))
    for prompt in ("menu", "answer", "topten"):
        for transport in ("telnet", "socket", "stdio"):
            out.append(("flood", transport, "uart", prompt))
        out.append(("flood", "telnet", "fossil", prompt))
    if short:
        keep = {("storm", "telnet", "uart", ""), ("storm", "socket-telnet", "uart", ""),
                ("xoff", "telnet", "uart", ""), ("xoff", "stdio", "fossil", ""),
                ("xoff", "socket", "fossil", "f9"), ("xoff", "telnet", "fossil", ""),
                ("trickle", "socket", "uart", ""), ("trickle", "telnet", "fossil", ""),
                ("flood", "telnet", "uart", "menu"), ("flood", "stdio", "uart", "answer"),
                ("flood", "socket", "uart", "topten"), ("flood", "telnet", "fossil", "answer")}
        out = [p for p in out if p in keep]
    return out


class Ended(Exception):
    """The door ended the call."""


class HeldOn(Exception):
    """The door went on far past the point where the call had to end."""


class Session:
    def __init__(self, plan, zqn, demo, scratch, short, memory_goal_kb=MEMORY_GOAL_KB):
        self.kind, self.transport, self.driver, self.variant = plan
        self.memory_goal_kb = memory_goal_kb
        self.zqn, self.short = zqn, short
        self.dir = tempfile.mkdtemp(prefix="hostile-", dir=scratch)
        for name in os.listdir(demo):
            shutil.copy(os.path.join(demo, name), self.dir)
        write_door_sys(self.dir, "Hostile Caller", minutes=LIMIT_MINUTES)
        self.caller = None
        self.raw = None        # a caller's socket that is never read
        self.f6_at = None
        self.notes = []

    @property
    def name(self):
        return "%s %s %s%s" % (self.kind, self.transport, self.driver,
                               (" " + self.variant) if self.variant else "")

    def sysop_needed(self):
        return self.variant == "f9" or (self.short and self.kind == "flood")

    def env(self, port=None, fd=None):
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   ZQN_CONSOLE="tty" if self.sysop_needed() else "none",
                   ZQN_LOG=os.path.join(self.dir, "zqn21.log"))
        for k in ("ZQN_COM1", "ZQN_FOSSIL", "ZQN_CLOCK"):
            env.pop(k, None)
        if self.short:
            env["ZQN_CLOCK"] = "virtual:" + VIRTUAL_START
        if self.driver == "fossil":
            env["ZQN_FOSSIL"] = "1"
        if self.transport == "telnet":
            env["ZQN_COM1"] = "telnet:%d" % port
        elif self.transport == "stdio":
            env["ZQN_COM1"] = "stdio"
        else:
            env["ZQN_COM1"] = "fd:%d%s" % (fd, ",telnet" if self.transport == "socket-telnet" else "")
        return env

    # --- starting the door and reaching the caller ------------------------------------------

    def start(self):
        port = fd = None
        pass_fds = ()
        ours = theirs = None
        if self.transport == "telnet":
            port = free_port()
        elif self.transport.startswith("socket"):
            ours, theirs = socket.socketpair()
            fd = theirs.fileno()
            pass_fds = (fd,)
        # Far past where the call must have ended, the caller gives up on the door.
        self.deadline = time.time() + (45 if self.short else LIMIT_MINUTES * 60 + GRACE_S + 20)
        self.door = DoorProcess(self.zqn, ["door.cfg"], self.dir, self.env(port, fd),
                                sysop=self.sysop_needed(), stdio=self.transport == "stdio",
                                pass_fds=pass_fds, stderr_path=os.path.join(self.dir, "stderr"))
        reads = self.kind != "storm"
        if self.transport == "telnet":
            if reads:
                self.caller = LineCaller.telnet_to(port, answer_probe=self.kind != "trickle")
            else:
                self.raw = self.connect(port)
        elif self.transport.startswith("socket"):
            theirs.close()
            if reads:
                self.caller = LineCaller(ours.fileno(), telnet=self.transport == "socket-telnet",
                                         owner=ours, answer_probe=self.kind != "trickle")
            else:
                self.raw = ours
                self.raw.setblocking(False)
        else:
            self.caller = LineCaller(self.door.caller_master, answer_probe=self.kind != "trickle")
            self.door.caller_master = None

    @staticmethod
    def connect(port):
        deadline = time.time() + 10
        while True:
            try:
                sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                sock.setblocking(False)
                return sock
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.005)

    # --- waiting, with the door's memory sampled ---------------------------------------------

    def pump(self, wait=0.02):
        fds = self.door.fds()
        if self.caller and not (self.caller.gone or self.caller.closed):
            fds.append(self.caller.fd)
        select.select(fds, [], [], wait)
        self.door.pump_sysop()
        if self.caller:
            self.caller.read_ready()
        self.door.sample_peak_rss()
        if not self.door.alive():
            raise Ended()
        if time.time() > self.deadline:
            raise HeldOn()
        if self.caller and self.caller.closed:
            self.door.wait(15)
            raise Ended()

    def wait_until(self, predicate, what, timeout=30):
        end = time.time() + timeout
        while not predicate():
            if time.time() > end:
                raise TimeoutError("waiting for %s; the caller's screen:\n%s"
                                   % (what, self.caller.screen.text() if self.caller else ""))
            self.pump()

    def wait_text(self, pattern, timeout=30):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.caller.screen.text()), repr(pattern), timeout)

    def offered(self):
        values = {}
        for cat, (row, col) in CATEGORY_CELLS.items():
            text = self.caller.screen.row(row)[col - 1:col + 2]
            if text.strip() in ("50", "100", "200"):
                values[cat] = int(text)
        return values

    def sysop_keys(self, keys):
        os.write(self.door.sysop_fd, keys)

    # --- the callers --------------------------------------------------------------------------

    def storm(self):
        """Requests without end; nothing is ever read."""
        offset = 0
        while True:
            try:
                n = self.raw.send(STORM[offset:] + STORM[:offset])
                offset = (offset + n) % len(STORM)
            except BlockingIOError:
                select.select([], [self.raw], [], 0.02)
            except OSError:
                self.door.wait(15)
                raise Ended()
            self.door.sample_peak_rss()
            if not self.door.alive():
                raise Ended()
            if time.time() > self.deadline:
                raise HeldOn()

    def xoff(self):
        self.wait_text(r"Press \[Enter\] to Continue:")
        self.caller.send(b"\r\x13")  # to the menu, and hold everything it says
        if self.variant == "f9":
            hold_until = time.time() + (2 if self.short else 20)
            while time.time() < hold_until:
                self.pump()
            self.sysop_keys(F9)
            self.f9_at = time.time()
            # The top ten then waits for the caller's Enter, as after any F9: a second F9 (a
            # second later) ends that wait.
            again = time.time() + 1
            while time.time() < again:
                self.pump()
            self.sysop_keys(F9)
        while True:
            self.pump()

    def trickle(self):
        self.wait_until(lambda: self.caller.probe_at is not None, "the terminal check")
        self.caller.send(b"\x1b")
        every = 0.005 if self.short else 0.5
        while True:
            self.caller.send(b"5")
            end = time.time() + every
            while time.time() < end:
                self.pump(every)

    def flood(self):
        self.wait_text(r"Press \[Enter\] to Continue:")
        self.caller.send(b"\r")
        self.wait_text(r"S C O R E")
        if self.variant == "answer":
            self.caller.send(b"s")
            self.wait_until(self.offered, "the lit categories")
            self.caller.send(KEYS[sorted(self.offered())[0]].encode())
            self.wait_until(lambda: set("*#") & set(self.caller.screen.row(21)), "the answer mask")
        elif self.variant == "topten":
            self.caller.send(b"q")
            self.wait_text(r"T o p")
            self.wait_text(r"Press \[Enter\] to Continue:")
        keys = b"z" * 4096  # no key of any prompt's: never a way on
        started = time.time()
        while True:
            if self.short and self.f6_at is None and time.time() > started + 1:
                self.sysop_keys(F6 * 13)  # an hour's time taken away: the time is up
                self.f6_at = time.time()
            try:
                os.write(self.caller.fd, keys)
            except BlockingIOError:
                pass
            except OSError:
                self.door.wait(15)
                raise Ended()
            self.pump(0.002)

    # --- one session ----------------------------------------------------------------------

    def run(self):
        result = dict(name=self.name, problems=[])
        self.f9_at = None
        try:
            self.start()
            getattr(self, self.kind)()
        except Ended:
            pass
        except HeldOn:
            result["problems"].append("the door was still on %.0f s after it started"
                                      % (time.time() - self.door.started))
            self.door.sample_peak_rss()
            self.door.kill()
        except Exception as e:  # noqa: BLE001 - every session reports, none stops the run
            result["problems"].append("%s: %s" % (type(e).__name__, e))
        finally:
            if self.caller:
                self.caller.hang_up()
            if self.raw:
                self.raw.close()
            code = self.door.wait(20)
            self.door.sample_peak_rss()
            self.door.close()
        ended = (self.door.ended_at or time.time()) - self.door.started
        usage = self.door.rusage
        cpu = usage.ru_utime + usage.ru_stime if usage else None
        result.update(code=code, seconds=ended, peak_kb=self.door.peak_rss_kb, cpu=cpu)
        limit = LIMIT_MINUTES * 60
        if code != 0:
            result["problems"].append("exit code %r" % code)
        if self.memory_goal_kb and self.door.peak_rss_kb > self.memory_goal_kb:
            result["problems"].append("peak %d KiB over the goal" % self.door.peak_rss_kb)
        if self.f9_at is not None:
            after = self.door.ended_at - self.f9_at if self.door.ended_at else None
            result["after"] = ("F9", after)
            if after is None or after > GRACE_S:
                result["problems"].append("F9 did not end the call at once")
        elif self.f6_at is not None:
            after = self.door.ended_at - self.f6_at if self.door.ended_at else None
            result["after"] = ("F6", after)
            if after is None or after > GRACE_S:
                result["problems"].append("the call went on after its time was taken away")
        elif not self.short and ended > limit + GRACE_S:
            result["problems"].append("ended %.0f s after the time limit" % (ended - limit))
        elif self.short and ended > 60:
            result["problems"].append("took %.0f s of real time on the virtual clock" % ended)
        if not result["problems"]:
            shutil.rmtree(self.dir, ignore_errors=True)
        else:
            result["evidence"] = self.dir
        return result


def run(zqn, demo, short=False, jobs=6, only=None, out=sys.stdout, memory_goal_kb=MEMORY_GOAL_KB):
    """Runs the sessions; `memory_goal_kb` None measures memory without judging it (a build
    with AddressSanitizer, whose shadow memory is not the door's)."""
    scratch = tempfile.mkdtemp(prefix="zqn-hostile-")
    todo = [p for p in plans(short) if not only or p[0] in only]
    t0 = time.time()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda p: Session(p, zqn, demo, scratch, short, memory_goal_kb).run(),
                                todo))
    clock = "virtual clock" if short else "real clock"
    memory = "%d MB" % (memory_goal_kb // 1024) if memory_goal_kb else "memory not judged"
    print("Hostile callers: %d sessions in %.0f s (%s, time limit %d min, goals: %s, "
          "limit + %d s)" % (len(results), time.time() - t0, clock, LIMIT_MINUTES, memory,
                             GRACE_S), file=out)
    for r in results:
        how = "ended after %6.1f s" % r["seconds"]
        if "after" in r and r["after"][1] is not None:
            how += " (%.1f s after %s)" % (r["after"][1], r["after"][0])
        cpu = "cpu %5.1f s" % r["cpu"] if r.get("cpu") is not None else "cpu     ?"
        print("  %-30s %s  peak %5d KiB  %s  exit %s  %s" % (
            r["name"], how, r["peak_kb"], cpu, r["code"],
            "; ".join(r["problems"]) or "ok"), file=out)
        if r["problems"]:
            print("    evidence in %s" % r["evidence"], file=out)
    faults = [r for r in results if r["problems"]]
    if not faults:
        shutil.rmtree(scratch, ignore_errors=True)
    return results, faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zqn", default=os.path.join(ROOT, "build", "zqn21"))
    ap.add_argument("--demo", default=os.path.join(ROOT, "build", "data", "demo"))
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--only", action="append", choices=["storm", "xoff", "trickle", "flood"])
    a = ap.parse_args()
    _, faults = run(os.path.abspath(a.zqn), os.path.abspath(a.demo), a.short, a.jobs, a.only)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
