#!/usr/bin/python3
"""The hang-up and crash campaign: many remote sessions of the built door, each played by a
caller until, at a random moment, the caller drops the line or the door gets SIGHUP,
SIGTERM or SIGKILL. After every session the game directory is checked: the user base whole
and either as it was or as the session left it, no flag, question file or temporary file
left behind, the right exit code. A SIGKILL leaves the flag, as it always did: the next
start must take the in-use path and leave everything as it stands; then the campaign
removes the flag, and nothing else, as a sysop would, and the next start that holds the
flag must have removed the killed run's temporary files itself. Variants: a full disk, a
read-only directory, a user base that cannot be replaced, two nodes started at the same
moment on one directory, and a hostile file in the door's directory (a case of the table in
tests/e2e/test_hostile_files.py, in a directory of its own).

Usage: scripts/campaign.py [--sessions N] [--seed S] [--jobs J] [--zqn PATH] [--demo DIR]
"""
import argparse
import collections
import ctypes
import multiprocessing
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import zqnterm  # noqa: E402
import test_hostile_files as hostile_files  # noqa: E402
from zqnterm import (DoorProcess, LineCaller, free_user, pack_user, unpack_user,  # noqa: E402
                     write_door_sys, USER_RECORD, USER_RECORDS)

RECORD = USER_RECORD.size
BASE_SIZE = RECORD * USER_RECORDS
CALLERS = ["Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra", "Barbara Liskov",
           "Donald Knuth", "Frances Allen", "Ken Thompson"]
CATEGORY_CELLS = {1: (12, 34), 2: (12, 62), 3: (13, 34), 4: (13, 62), 5: (14, 34), 6: (14, 62)}
KEYS = {1: "p", 2: "f", 3: "s", 4: "c", 5: "n", 6: "g"}
QUESTION_FILES = ["data%d.dat" % n for n in range(1, 7)]
TEMP_PREFIX = ".userbase.dat."
# The temporary files the door writes beside the files it replaces.
TEMP_NAME = re.compile(r"^\.(userbase\.dat|scores\.dat|zqn\.ctl|data[1-6]\.dat)\.[A-Za-z0-9]{6}$",
                       re.IGNORECASE)
TIMES_PER_DAY = 3
FAULTS = ["hangup", "sighup", "sigterm", "sigkill"]
TURN_MOMENTS = ["reels", "question", "typing", "confirm", "scored"]


def questions():
    return {c: zqnterm.read_questions(c) for c in range(1, 7)}


QUESTIONS = questions()


# --- inotify: the moment the user base's replacement file appears -------------------------

_libc = ctypes.CDLL(None, use_errno=True)
IN_CREATE = 0x100


class CreationWatch:
    def __init__(self, directory):
        self.fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, directory.encode(), IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def names(self):
        out = []
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return out
        pos = 0
        while pos + 16 <= len(data):
            _, _, _, length = struct.unpack_from("iIII", data, pos)
            out.append(data[pos + 16:pos + 16 + length].split(b"\0")[0].decode())
            pos += 16 + length
        return out

    def close(self):
        os.close(self.fd)


# --- the game directory -------------------------------------------------------------------

def read_base(directory):
    path = os.path.join(directory, "userbase.dat")
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def records(base):
    return [base[i * RECORD:(i + 1) * RECORD] for i in range(USER_RECORDS)]


def fresh_base(rng, date, users):
    """A user base with the first `users` callers of the pool in it."""
    out = []
    for i in range(USER_RECORDS):
        if i < users:
            day = date if rng.random() < 0.3 else (date[0] - 1, 12, 28)
            times = rng.choice([0, 1, 2, 3]) if day == date else rng.randint(0, 3)
            positions = tuple(rng.randint(0, 5) for _ in range(6))
            out.append(pack_user(i, 1, CALLERS[i], times, rng.randint(-500, 2000), day,
                                 positions))
        else:
            out.append(free_user(i, date))
    return b"".join(out)


def prepare_directory(directory, demo, rng, date):
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)
    for name in os.listdir(demo):
        shutil.copy(os.path.join(demo, name), directory)
    with open(os.path.join(directory, "userbase.dat"), "wb") as f:
        f.write(fresh_base(rng, date, rng.randint(3, len(CALLERS) - 1)))


def leftovers(directory):
    names = set(os.listdir(directory))
    return {"flag": "inuse.flg" in names,
            "questions": sorted(n for n in names if n in QUESTION_FILES),
            "temp": sorted(n for n in names if TEMP_NAME.match(n))}


def remove_flag(directory):
    """What a sysop does after a crash: the flag goes, and only the flag."""
    path = os.path.join(directory, "inuse.flg")
    if os.path.exists(path):
        os.unlink(path)


def remove_leftovers(directory):
    """The campaign's own reset after a fault it has reported."""
    for name in os.listdir(directory):
        if name == "inuse.flg" or name in QUESTION_FILES or TEMP_NAME.match(name):
            os.unlink(os.path.join(directory, name))


def date_of(clock, base_day):
    if clock == "real":
        t = time.localtime()
        return (t.tm_year, t.tm_mon, t.tm_mday)
    t = time.gmtime(time.mktime((2027, 1, 1, 12, 0, 0, 0, 0, -1)) + base_day * 86400)
    return (t.tm_year, t.tm_mon, t.tm_mday)


# --- one session --------------------------------------------------------------------------

class Ended(Exception):
    """The door ended or closed the line before the caller got there."""


class Injected(Exception):
    """The fault has been made; the caller stops playing."""


class Session:
    """One caller's visit with at most one fault at a chosen moment."""

    def __init__(self, plan, cfg, directory):
        self.plan = plan
        self.cfg = cfg
        self.dir = directory
        self.door = None
        self.caller = None
        self.watch = None
        self.injected = None          # the moment the fault was made at
        self.alive_at_injection = None
        self.save_requested = False   # the key that leads to the save has gone out
        self.topten_seen = False
        self.in_write = False         # the fault hit while the replacement file existed
        self.score = None
        self.turns = 0
        self.played = collections.Counter()
        self.notes = []
        self.problems = []
        self.deadline = None
        self.rss_sampled = 0

    # The environment of the door's machine for this session.
    def env(self, port=None, fd=None):
        s = self.plan
        env = dict(os.environ)
        env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                    "ZQN_CONSOLE": s["console"], "ZQN_LOG": self.log_path})
        for k in ("ZQN_COM1", "ZQN_FOSSIL", "ZQN_CLOCK"):
            env.pop(k, None)
        if s["transport"] == "telnet":
            env["ZQN_COM1"] = "telnet:%d" % port
        elif s["transport"] == "stdio":
            env["ZQN_COM1"] = "stdio"
        else:
            env["ZQN_COM1"] = "fd:%d" % fd
        if s["fossil"]:
            env["ZQN_FOSSIL"] = "1"
        if s["clock"] == "virtual":
            y, m, d = s["date"]
            env["ZQN_CLOCK"] = "virtual:%04d-%02d-%02dT10:00:00" % (y, m, d)
        return env

    @property
    def log_path(self):
        return getattr(self, "log_override", None) or self.dir.rstrip("/") + ".log"

    def start(self, args=("door.cfg",), fsize_limit=None, run_dir=None):
        s = self.plan
        if os.path.exists(self.log_path):
            os.unlink(self.log_path)
        run_dir = run_dir or self.dir
        port = fd = None
        pass_fds = ()
        theirs = None
        if s["transport"] == "telnet":
            port = free_port()
        elif s["transport"] == "socket":
            ours, theirs = socket.socketpair()
            fd = theirs.fileno()
            pass_fds = (fd,)
        self.watch = CreationWatch(run_dir)
        self.door = DoorProcess(self.cfg.zqn, list(args), run_dir, self.env(port, fd),
                                sysop=s["console"] == "tty", stdio=s["transport"] == "stdio",
                                pass_fds=pass_fds, fsize_limit=fsize_limit,
                                stderr_path=self.log_path + ".err")
        self.deadline = time.time() + 60
        if s["transport"] == "telnet":
            self.port = port
        elif s["transport"] == "socket":
            theirs.close()
            self.caller = LineCaller(ours.fileno(), owner=ours)
        else:
            self.caller = LineCaller(self.door.caller_master)
            self.door.caller_master = None  # the caller owns it now

    def connect(self):
        if self.caller is None:
            self.caller = LineCaller.telnet_to(self.port, timeout=10)

    # Waiting: everything that can arrive is taken in; the fault's moment may come.
    def pump(self, timeout=0.02):
        fds = [self.watch.fd] + self.door.fds()
        if self.caller and not (self.caller.gone or self.caller.closed):
            fds.append(self.caller.fd)
        select.select(fds, [], [], timeout)
        self.door.pump_sysop()
        if self.caller:
            self.caller.read_ready()
        if time.time() - self.rss_sampled > 0.1:
            self.rss_sampled = time.time()
            self.door.sample_peak_rss()
        created = [n for n in self.watch.names() if n.startswith(TEMP_PREFIX)]
        if created and self.plan["moment"] == "write" and self.injected is None:
            self.inject_in_write(created[0])
        if self.plan["moment"].startswith("timer:") and self.injected is None:
            if time.time() >= self.door.started + int(self.plan["moment"][6:]) / 1000.0:
                self.wait_for_handlers()
                self.inject("timer")
        if time.time() > self.deadline:
            raise TimeoutError("session took over 60 s")

    def wait_until(self, predicate, what, timeout=15):
        end = time.time() + timeout
        while True:
            if predicate():
                return
            if not self.door.alive() or (self.caller and self.caller.closed):
                self.pump(0)
                if predicate():
                    return
                raise Ended(what)
            if time.time() > end:
                raise TimeoutError("waiting for %s; caller's screen:\n%s"
                                   % (what, self.caller.screen.text() if self.caller else ""))
            self.pump()

    def wait_text(self, pattern, timeout=15):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.caller.screen.text()), repr(pattern), timeout)

    def send(self, keys):
        self.caller.send(keys)

    def checkpoint(self, name):
        if self.plan["moment"] == name and self.injected is None:
            if name == "listen":
                self.wait_for_handlers()
            self.inject(name)

    def wait_for_handlers(self):
        """A signal in the first moments of the program, before it has installed its
        hang-up handlers, kills it as any program; the campaign's moments come after."""
        end = time.time() + 5
        while self.door.alive() and time.time() < end and not (
                self.door.catches(signal.SIGHUP) and self.door.catches(signal.SIGTERM)):
            time.sleep(0.001)

    def inject(self, moment):
        self.injected = moment
        self.alive_at_injection = self.door.alive()
        self.faulted_at = time.time()
        fault = self.plan["fault"]
        if fault == "hangup":
            if self.caller is None and self.plan["transport"] == "telnet":
                try:
                    self.connect()
                except OSError:
                    pass
            if self.caller:
                self.caller.hang_up()
        else:
            self.door.signal({"sighup": signal.SIGHUP, "sigterm": signal.SIGTERM,
                              "sigkill": signal.SIGKILL}[fault])
        raise Injected(moment)

    def inject_in_write(self, name):
        """Stops the door while its replacement file exists, makes the fault, lets it go on."""
        if not self.door.alive():
            return
        os.kill(self.door.pid, signal.SIGSTOP)
        self.in_write = os.path.exists(os.path.join(self.dir, name))
        try:
            self.inject("write")
        except Injected:
            pass
        os.kill(self.door.pid, signal.SIGCONT)
        raise Injected("write")

    # What the caller's screen shows.
    def screen_row(self, n):
        return self.caller.screen.row(n)

    def offered(self):
        values = {}
        for cat, (row, col) in CATEGORY_CELLS.items():
            text = self.screen_row(row)[col - 1:col + 2]
            if text.strip() in ("50", "100", "200"):
                values[cat] = int(text)
        return values

    def score_box(self):
        text = self.screen_row(9)[34:44].strip()
        return int(text) if re.fullmatch(r"-?\d+", text) else None

    # The caller's visit.
    def play(self, before_record):
        s = self.plan
        rng = random.Random(s["seed"] ^ 0x5EED)
        self.checkpoint("listen")
        if s["transport"] == "telnet":
            self.connect()
        if s["moment"] == "probe":
            self.caller.answer_probe = False
            self.wait_until(lambda: self.caller.probe_at is not None, "the ANSI probe")
            self.inject("probe")
        self.wait_text(r"Press \[Enter\] to Continue")
        if "on another node" in self.caller.screen.text():
            raise AssertionError("the in-use screen in a session of its own")
        self.checkpoint("title")
        self.save_requested = s["expect_no_plays"]
        self.send("\r")
        if s["expect_no_plays"]:
            self.wait_text(r"played all of your games|T o p")
        else:
            self.wait_text(r"S C O R E")
            self.wait_until(lambda: self.score_box() is not None, "the score box")
            self.score = self.score_box()
            self.checkpoint("menu")
            for turn in range(s["turns"]):
                self.turn(rng, turn, before_record)
                if self.turns >= self.cfg.max_turns:
                    break
            if self.turns < self.cfg.max_turns:
                self.save_requested = True
                self.send("q")
                self.checkpoint("quit")
        self.wait_text(r"T o p", timeout=20)
        self.wait_text(r"Press \[Enter\] to Continue")
        self.topten_seen = True
        self.checkpoint("topten")
        self.send("\r")
        self.checkpoint("shutdown")

    def turn(self, rng, turn, before_record):
        self.send("s")
        self.wait_until(lambda: self.offered(), "the lit categories")
        values = self.offered()
        cat = rng.choice(sorted(values))
        value = values[cat]
        self.checkpoint("reels:%d" % turn)
        self.send(KEYS[cat])
        self.wait_until(lambda: re.search(r"[*#]", self.screen_row(21)), "the answer mask")
        self.checkpoint("question:%d" % turn)
        pairs = QUESTIONS[cat]
        position = before_record["positions"][cat - 1] + self.played[cat]
        self.played[cat] += 1
        question, answer = pairs[position % len(pairs)]
        shown = " ".join(" ".join(self.screen_row(r)[3:75] for r in range(17, 21)).split())
        if not " ".join(question.split()).startswith(shown[:40]):
            self.problems.append("turn %d: the question shown is not the caller's next one "
                                 "(%r, expected %r)" % (turn, shown[:50], question[:50]))
        right = rng.random() < 0.6
        typed = answer if right else "zz" + answer[:8] + "q"
        half = len(typed) // 2
        self.send(typed[:half])
        self.checkpoint("typing:%d" % turn)
        self.send(typed[half:] + "\r")
        self.wait_text(r"Keep this answer \(Y/N\)\?")
        self.checkpoint("confirm:%d" % turn)
        self.turns += 1
        last = self.turns >= self.cfg.max_turns
        if last:
            self.save_requested = True
        self.send("y")
        self.score += value if right else -value
        if not last:
            expected = self.score
            self.wait_until(lambda: self.score_box() == expected and "Keep" not in
                            self.screen_row(23), "the new score %d" % expected)
        self.checkpoint("scored:%d" % turn)

    def finish(self, timeout):
        """Waits for the door to end; a door that stays is a fault."""
        callers = [self.caller] if self.caller else []
        code = self.door.wait(timeout, callers)
        if code is None:
            self.problems.append("the door did not end within %.0f s%s" % (
                timeout, " of the fault" if self.injected else ""))
            self.door.kill()
            code = self.door.poll()
        return code

    def close(self):
        if self.caller and not self.caller.gone:
            self.caller.hang_up()
        if self.door:
            self.door.close()
        if self.watch:
            self.watch.close()


def free_port():
    return zqnterm.free_port()


# --- checks -------------------------------------------------------------------------------

def after_image_problems(rec, slot, plan, session, before):
    """Why a changed caller's record is not what this session's save makes of it."""
    problems = []
    want_times = before["times"] if before["date"] == plan["date"] and before["used"] else 0
    if session.turns > 0:
        want_times += 1
    if (rec["recnum"], rec["used"], rec["name"]) != (slot, 1, plan["caller"]):
        problems.append("identity %r" % ((rec["recnum"], rec["used"], rec["name"]),))
    if rec["date"] != plan["date"]:
        problems.append("date %r, expected %r" % (rec["date"], plan["date"]))
    if rec["times"] != want_times:
        problems.append("plays today %d, expected %d" % (rec["times"], want_times))
    start_score = before["score"] if before["used"] else 0
    want_score = session.score if session.score is not None else start_score
    if rec["score"] != want_score:
        problems.append("score %d, expected %d" % (rec["score"], want_score))
    for c in range(1, 7):
        old = before["positions"][c - 1] if before["used"] else 0
        n = session.played[c]
        if rec["positions"][c - 1] != old + n and not (old + n >= len(QUESTIONS[c])):
            problems.append("position %d is %d, expected %d" % (c, rec["positions"][c - 1],
                                                               old + n))
    return problems


def check_base(directory, before, plan, session, expect):
    """expect: 'before', 'after' or 'either'. Returns (problems, which image stands)."""
    after = read_base(directory)
    if after is None:
        return ["userbase.dat is gone"], None
    if len(after) != BASE_SIZE:
        return ["userbase.dat is %d bytes" % len(after)], None
    slot = plan["slot"]
    old, new = records(before), records(after)
    problems = ["record %d (another caller's) changed" % i
                for i in range(USER_RECORDS) if i != slot and old[i] != new[i]]
    if new[slot] == old[slot]:
        # A session that changes nothing of the record (no turn, same day, same name) has
        # an after-image equal to its before-image.
        same = not after_image_problems(unpack_user(old[slot]), slot, plan, session,
                                        unpack_user(old[slot]))
        image = "before" if not same or expect == "before" else "after"
    else:
        image = "after"
        problems += ["caller's record: " + p for p in after_image_problems(
            unpack_user(new[slot]), slot, plan, session, unpack_user(old[slot]))]
    if expect != "either" and image != expect:
        problems.append("the caller's record shows the %s-image; expected the %s-image"
                        % (image, expect))
    return problems, image


def check_in_use_start(cfg, directory, rng):
    """After a kill that left the flag: the next start must take the in-use path."""
    plan = dict(transport="telnet", console="none", fossil=False, clock="virtual",
                date=(2027, 1, 1), fault="none", moment="none", seed=rng.randrange(1 << 30))
    s = Session(plan, cfg, directory)
    problems = []
    before = read_base(directory)
    try:
        s.start()
        s.connect()
        s.wait_text(r"on another node")
        s.wait_text(r"Press \[Enter\] to Continue")
        s.send("\r")
        code = s.finish(10)
        if code != 13:
            problems.append("a start with the flag left behind ended with %s, not 13" % code)
    except Exception as e:  # noqa: BLE001 - every failure is a finding
        problems.append("in-use start after a kill: %s" % e)
    finally:
        s.close()
    if read_base(directory) != before:
        problems.append("the in-use start changed userbase.dat")
    if not os.path.exists(os.path.join(directory, "inuse.flg")):
        problems.append("the in-use start removed the flag")
    return problems


# --- the session kinds --------------------------------------------------------------------

def run_play(cfg, plan, directory, rng):
    """A caller's session with a fault (or none). Returns the result record."""
    before = read_base(directory)
    slot_rec = unpack_user(records(before)[plan["slot"]])
    s = Session(plan, cfg, directory)
    res = dict(plan=plan, problems=[], notes=[])
    try:
        s.start()
        try:
            s.play(slot_rec)
        except Injected:
            pass
        except Ended as e:
            if plan["fault"] == "none":
                s.problems.append("the door ended early, waiting for %s" % e)
        code = s.finish(10 if s.injected else 20)
    except Exception as e:  # noqa: BLE001
        s.problems.append("session: %s: %s" % (type(e).__name__, e))
        s.door and s.door.kill()
        code = s.door.poll() if s.door else None
    finally:
        s.close()
    res["exit"] = code
    res["moment"] = s.injected
    res["in_write"] = s.in_write
    res["maxrss_kb"] = s.door.peak_rss_kb if s.door else None
    problems = s.problems
    fault = plan["fault"] if s.injected and s.alive_at_injection else "none"
    res["effective_fault"] = fault
    # The exit code.
    if fault == "sigkill":
        want = -signal.SIGKILL
    else:
        want = 0
    if code != want:
        problems.append("exit code %s, expected %s" % (code, want))
    if s.injected and s.alive_at_injection and s.door.ended_at and fault != "sigkill":
        if s.door.ended_at - s.faulted_at > 5:
            problems.append("the door took %.1f s to end after the fault"
                            % (s.door.ended_at - s.faulted_at))
    # The user base.
    if not s.injected or not s.alive_at_injection:
        expect = "after"
    elif not s.save_requested:
        expect = "before"
    elif s.topten_seen:
        expect = "after"
    else:
        expect = "either"
    base_problems, image = check_base(directory, before, plan, s, expect)
    problems += base_problems
    res["image"] = image
    # Files left behind.
    left = leftovers(directory)
    if fault != "sigkill":
        if left["flag"]:
            problems.append("inuse.flg left behind")
        if left["questions"]:
            problems.append("question files left behind: %s" % left["questions"])
        if left["temp"]:
            problems.append("replacement files left behind: %s" % left["temp"])
    else:
        res["left"] = left
        if left["flag"]:
            problems += check_in_use_start(cfg, directory, rng)
            if leftovers(directory) != left:
                problems.append("the in-use start changed what the kill left: %r became %r"
                                % (left, leftovers(directory)))
        if left["temp"]:
            res["notes"].append("stale temporary files after SIGKILL")
            res["stale"] = left["temp"]
        remove_flag(directory)
    res["problems"] = problems
    return res


def run_write_failure(cfg, plan, directory, rng):
    """The save cannot be written: a full disk (a file-size limit or a tiny tmpfs) or a user
    base that cannot be replaced. The old file stays whole and the local console says so."""
    variant = plan["variant"]
    res = dict(plan=plan, problems=[], notes=[])
    run_dir = directory
    mounted = None
    fsize = None
    if variant == "diskfull":
        fsize = 8000  # every question file fits; the user base (10,700 bytes) does not
    elif variant == "tmpfs":
        mounted = directory + ".tmpfs"
        os.makedirs(mounted, exist_ok=True)
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mounted],
                           stderr=subprocess.DEVNULL) != 0:
            res["skipped"] = "cannot mount a tmpfs"
            return res
        for name in os.listdir(directory):
            # What a kill left (question and temporary files) would free room once the door
            # starts; the room left below is measured for the installed game alone.
            if name in QUESTION_FILES or TEMP_NAME.match(name):
                continue
            shutil.copy(os.path.join(directory, name), mounted)
        st = os.statvfs(mounted)
        # Room for the flag and the six question files (13 pages), not for the user base's
        # replacement (3 pages).
        spare = st.f_bavail * st.f_frsize - 15 * 4096
        with open(os.path.join(mounted, "filler"), "wb") as f:
            f.write(b"\0" * spare)
        run_dir = mounted
    elif variant == "immutable":
        if subprocess.call(["chattr", "+i", os.path.join(directory, "userbase.dat")],
                           stderr=subprocess.DEVNULL) != 0:
            res["skipped"] = "chattr +i does not work here"
            return res
    before = read_base(run_dir)
    slot_rec = unpack_user(records(before)[plan["slot"]])
    s = Session(plan, cfg, run_dir)
    s.log_override = directory + ".log"
    s.plan["expect_no_plays"] = False
    try:
        s.start(fsize_limit=fsize)
        s.play(slot_rec)
        code = s.finish(20)
    except Exception as e:  # noqa: BLE001
        s.problems.append("session: %s: %s" % (type(e).__name__, e))
        code = s.door.poll() if s.door else None
    finally:
        s.close()
        if variant == "immutable":
            subprocess.call(["chattr", "-i", os.path.join(directory, "userbase.dat")])
    problems = s.problems
    res["exit"] = code
    if code != 255:
        problems.append("exit code %s, expected 255 (the user base could not be written)"
                        % code)
    log = read_text(s.log_path)
    if "*** FILE WRITE ERROR ***" not in log:
        problems.append("no \"*** FILE WRITE ERROR ***\" on the local console; log: %r"
                        % log[-300:])
    after = read_base(run_dir)
    if after != before:
        problems.append("userbase.dat changed although it could not be written")
    left = leftovers(run_dir)
    if left["flag"] or left["questions"] or left["temp"]:
        problems.append("files left behind: %r" % left)
    if mounted:
        subprocess.call(["umount", mounted])
        os.rmdir(mounted)
    res["problems"] = problems
    return res


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("cp437")
    except FileNotFoundError:
        return ""


def snapshot(directory):
    out = []
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            out.append((name, f.read()))
    return out


def run_read_only(cfg, plan, directory, rng):
    """A directory the door cannot write in: the flag cannot be created."""
    res = dict(plan=plan, problems=[], notes=[])
    ro = directory + ".ro"
    os.makedirs(ro, exist_ok=True)
    how = None
    if subprocess.call(["mount", "--bind", directory, ro], stderr=subprocess.DEVNULL) == 0:
        if subprocess.call(["mount", "-o", "remount,bind,ro", ro],
                           stderr=subprocess.DEVNULL) == 0:
            how = "ro-bind"
        else:
            subprocess.call(["umount", ro])
    if how is None:
        os.rmdir(ro)
        ro = directory
        if subprocess.call(["chattr", "+i", directory], stderr=subprocess.DEVNULL) != 0:
            res["skipped"] = "neither a read-only bind mount nor chattr +i works here"
            return res
        how = "immutable-dir"
    res["notes"].append(how)
    before = snapshot(directory)
    s = Session(plan, cfg, ro)
    s.log_override = directory + ".log"
    code = None
    try:
        s.start()
        if plan["transport"] == "telnet":
            try:
                s.connect()
            except OSError:
                pass
        code = s.finish(10)
    except Exception as e:  # noqa: BLE001
        s.problems.append("session: %s: %s" % (type(e).__name__, e))
    finally:
        s.close()
        if how == "ro-bind":
            subprocess.call(["umount", ro])
            os.rmdir(ro)
        else:
            subprocess.call(["chattr", "-i", directory])
    problems = s.problems
    res["exit"] = code
    if code != 0:
        problems.append("exit code %s, expected 0" % code)
    console = read_text(s.log_path)
    if "*** File Write Error ***" not in console:
        problems.append("no \"*** File Write Error ***\" on the local console; log: %r"
                        % console[-300:])
    after = snapshot(directory)
    if after != before:
        problems.append("the read-only directory changed")
    res["problems"] = problems
    return res


def run_two_nodes(cfg, plan, directory, rng):
    """Two nodes started at the same moment on one directory: one plays, one is turned away."""
    res = dict(plan=plan, problems=[], notes=[])
    before = read_base(directory)
    slot_rec = unpack_user(records(before)[plan["slot"]])
    a = Session(dict(plan), cfg, directory)
    b = Session(dict(plan), cfg, directory)
    b.log_override = directory + ".b.log"
    problems = []
    codes = {}
    try:
        a.start()
        b.start()
        a.connect()
        b.connect()
        for s in (a, b):
            s.wait_text(r"Press \[Enter\] to Continue")
        busy = [s for s in (a, b) if "on another node" in s.caller.screen.text()]
        if len(busy) != 1:
            problems.append("%d of two nodes show the in-use screen" % len(busy))
        else:
            other = b if busy[0] is a else a
            busy[0].send("\r")
            codes["busy"] = busy[0].finish(10)
            if codes["busy"] != 13:
                problems.append("the turned-away node ended with %s, not 13" % codes["busy"])
            # The player goes on from the title screen.
            other.wait_text(r"Spin the reels")
            try:
                # The title's Enter prompt is on the screen already; play from there.
                other.send("\r")
                if plan["expect_no_plays"]:
                    # A caller without plays left today goes straight to the top ten.
                    other.wait_text(r"played all of your games|T o p")
                else:
                    other.wait_text(r"S C O R E")
                    other.wait_until(lambda: other.score_box() is not None, "the score box")
                    other.score = other.score_box()
                    other.turn(random.Random(plan["seed"]), 0, slot_rec)
                    other.send("q")
                other.save_requested = True
                other.wait_text(r"T o p", timeout=20)
                other.wait_text(r"Press \[Enter\] to Continue")
                other.send("\r")
            except Exception as e:  # noqa: BLE001
                problems.append("the playing node: %s" % e)
            codes["player"] = other.finish(20)
            if codes["player"] != 0:
                problems.append("the playing node ended with %s, not 0" % codes["player"])
            base_problems, _ = check_base(directory, before, plan, other, "after")
            problems += base_problems
    except Exception as e:  # noqa: BLE001
        problems.append("two nodes: %s: %s" % (type(e).__name__, e))
    finally:
        a.close()
        b.close()
    left = leftovers(directory)
    if left["flag"] or left["questions"] or left["temp"]:
        problems.append("files left behind: %r" % left)
        remove_leftovers(directory)
    res["exit"] = codes
    res["problems"] = problems
    return res


# --- the plan -----------------------------------------------------------------------------

def plan_session(rng, index, worker_state, forced=None):
    """Picks what a session does. `forced` overrides fields (the short form's coverage)."""
    plan = {"index": index, "seed": rng.randrange(1 << 30)}
    plan["variant"] = rng.choices(
        ["play", "diskfull", "tmpfs", "readonly", "immutable", "twonodes", "hostilefile"],
        [90, 2, 2, 2, 2, 2, 2])[0]
    plan["transport"] = rng.choices(["telnet", "stdio", "socket"], [50, 40, 10])[0]
    plan["console"] = rng.choice(["none", "none", "tty"])
    plan["fossil"] = rng.random() < 0.15
    plan["clock"] = "real" if rng.random() < 0.08 else "virtual"
    plan["fault"] = rng.choices(["none"] + FAULTS, [15, 25, 20, 20, 20])[0]
    plan["turns"] = rng.choices([0, 1, 2, 3, 10], [15, 40, 25, 15, 5])[0]
    if forced:
        plan.update(forced)
    if plan["variant"] in ("diskfull", "tmpfs", "immutable", "readonly", "twonodes",
                           "hostilefile"):
        plan["fault"] = "none"
        plan["console"] = "none" if plan["variant"] != "twonodes" else plan["console"]
        if plan["variant"] == "twonodes":
            plan["transport"] = "telnet"
    moments = ["listen", "probe", "title", "menu"] if plan["transport"] == "telnet" else \
        ["probe", "title", "menu"]
    for t in range(min(plan["turns"], 10)):
        moments += ["%s:%d" % (m, t) for m in TURN_MOMENTS]
    moments += ["quit", "topten", "shutdown"]
    if plan["fault"] == "none":
        plan["moment"] = "none"
    elif forced and "moment" not in forced:
        # Moments every session passes, the no-plays-left path included.
        plan["moment"] = rng.choice(["probe", "title", "write", "topten"])
    elif not forced:
        r = rng.random()
        if r < 0.2:
            plan["moment"] = "write"
        elif r < 0.35:
            plan["moment"] = "timer:%d" % rng.randint(0, 4000)
        else:
            plan["moment"] = rng.choice(moments)
    return plan


def choose_caller(rng, plan, directory, date):
    base = read_base(directory)
    recs = [unpack_user(r) for r in records(base)]
    used = [r for r in recs if r["used"]]
    free = [r for r in recs if not r["used"]]
    if free and (rng.random() < 0.15 or not used):
        name = "New Caller %d" % rng.randrange(10 ** 6)
        slot = free[0]["recnum"]
        rec = free[0]
    else:
        rec = rng.choice(used)
        name, slot = rec["name"], rec["recnum"]
        if rng.random() < 0.2:
            name = name.upper()  # the same caller, another letter case
    plan["caller"] = name
    plan["slot"] = slot
    plan["date"] = date
    same_day = rec["used"] and rec["date"] == date
    plan["expect_no_plays"] = bool(same_day and rec["times"] >= TIMES_PER_DAY)


class Config:
    def __init__(self, zqn, demo, max_turns):
        self.zqn = zqn
        self.demo = demo
        self.max_turns = max_turns


def run_one(cfg, plan, directory, rng):
    variant = plan["variant"]
    if variant == "play":
        return run_play(cfg, plan, directory, rng)
    if variant in ("diskfull", "tmpfs", "immutable"):
        return run_write_failure(cfg, plan, directory, rng)
    if variant == "readonly":
        return run_read_only(cfg, plan, directory, rng)
    if variant == "hostilefile":
        return run_hostile_file(cfg, plan)
    return run_two_nodes(cfg, plan, directory, rng)


def run_hostile_file(cfg, plan):
    """One case of the hostile-files table, in a directory of its own: the door must end by
    itself, stay small and write nothing but the game's own files."""
    chosen = hostile_files.CASES[plan["seed"] % len(hostile_files.CASES)]
    hostile_files.DEMO, hostile_files.PROGRAM = cfg.demo, cfg.zqn
    return dict(plan=plan, problems=hostile_files.run_case(chosen), notes=[chosen["name"]])


def worker(args):
    cfg, worker_id, indices, seed, scratch, forced_specs = args
    rng = random.Random(seed * 7919 + worker_id)
    directory = os.path.join(scratch, "node%d" % worker_id)
    day = 0
    prepare_directory(directory, cfg.demo, rng, date_of("virtual", day))
    results = []
    stale = []  # temporary files a kill left, for the next start that holds the flag
    for n, index in enumerate(indices):
        srng = random.Random(seed * 1000003 + index)
        forced = forced_specs.get(index)
        plan = plan_session(srng, index, None, forced)
        if n % 3 == 2:
            day += 1
        date = date_of(plan["clock"], day)
        base = read_base(directory)
        if base is None or sum(unpack_user(r)["used"] for r in records(base)) > 60:
            prepare_directory(directory, cfg.demo, rng, date)
        choose_caller(srng, plan, directory, date)
        write_door_sys(directory, plan["caller"])
        t0 = time.time()
        try:
            res = run_one(cfg, plan, directory, srng)
        except Exception:  # noqa: BLE001
            res = dict(plan=plan, problems=["campaign error: " + traceback.format_exc()],
                       notes=[])
        res["seconds"] = time.time() - t0
        # Every start that holds the flag removes what a killed run left; the read-only
        # directory cannot, the tmpfs variant works on a copy, a hostile file in a
        # directory of its own.
        held_flag = plan["variant"] not in ("readonly", "tmpfs", "hostilefile") and \
            res.get("effective_fault") != "sigkill"
        if stale and held_flag:
            kept = [name for name in stale if os.path.lexists(os.path.join(directory, name))]
            if kept:
                res["problems"].append("the start after a kill left its temporary files: %s"
                                       % kept)
            res["stale_checked"] = len(stale)
            stale = []
        stale += res.get("stale", [])
        results.append(res)
        if os.environ.get("ZQN_CAMPAIGN_VERBOSE"):
            print("session %d %s %s/%s fossil=%s clock=%s fault=%s at %s turns=%d exit=%s "
                  "image=%s in_write=%s %.1fs %s" % (
                      index, plan["variant"], plan["transport"], plan["console"],
                      plan["fossil"], plan["clock"], plan["fault"], res.get("moment"),
                      plan["turns"], res.get("exit"), res.get("image"), res.get("in_write"),
                      res["seconds"], res["problems"] or res.get("skipped", "")), flush=True)
        if res["problems"]:
            # Keep the evidence, then start the directory afresh.
            keep = os.path.join(scratch, "fault-%d" % index)
            shutil.copytree(directory, keep, dirs_exist_ok=True)
            for extra in (".log", ".log.err"):
                if os.path.exists(directory + extra):
                    shutil.copy(directory + extra, keep + extra)
            prepare_directory(directory, cfg.demo, rng, date)
            stale = []
    return results


def read_max_turns(demo):
    """MaxTurns from the control file; TimesPerDay goes into the module's setting."""
    global TIMES_PER_DAY
    with open(os.path.join(demo, "zqn.ctl"), "rb") as f:
        lines = f.read().decode("cp437").split("\r\n")
    TIMES_PER_DAY = int(lines[3])
    return int(lines[2])


def short_form_specs():
    """Sessions that the short form always includes, whatever the seed."""
    forced = []
    for transport in ("telnet", "stdio"):
        for fault in FAULTS:
            forced.append(dict(variant="play", transport=transport, fault=fault))
    forced += [dict(variant="play", transport="telnet", fault="sigkill", moment="write",
                    turns=1),
               dict(variant="play", transport="stdio", fault="sighup", moment="write",
                    turns=1),
               dict(variant="play", transport="telnet", fault="sigkill", moment="menu"),
               dict(variant="play", transport="socket", fault="none", turns=1),
               dict(variant="play", transport="telnet", fault="none", console="tty",
                    fossil=True, turns=2),
               dict(variant="diskfull"), dict(variant="tmpfs"), dict(variant="readonly"),
               dict(variant="immutable"), dict(variant="twonodes"), dict(variant="hostilefile")]
    return forced


def run(sessions, seed, jobs, zqn, demo, scratch=None, short=False, out=sys.stdout):
    cfg = Config(os.path.abspath(zqn), os.path.abspath(demo), read_max_turns(demo))
    own_scratch = scratch is None
    scratch = scratch or tempfile.mkdtemp(prefix="zqn-campaign-")
    forced = {}
    if short:
        for i, f in enumerate(short_form_specs()):
            forced[i] = f
    chunks = [[i for i in range(sessions) if i % jobs == w] for w in range(jobs)]
    args = [(cfg, w, chunks[w], seed, scratch, {i: forced[i] for i in chunks[w] if i in forced})
            for w in range(jobs)]
    t0 = time.time()
    if jobs == 1:
        results = worker(args[0])
    else:
        with multiprocessing.get_context("fork").Pool(jobs) as pool:
            results = [r for part in pool.map(worker, args) for r in part]
    elapsed = time.time() - t0
    faults = summarise(results, elapsed, out)
    if own_scratch and not faults:
        shutil.rmtree(scratch, ignore_errors=True)
    elif faults:
        print("evidence kept in %s" % scratch, file=out)
    return results, faults


def summarise(results, elapsed, out):
    kinds = collections.Counter()
    moments = collections.Counter()
    skipped = collections.Counter()
    in_write = 0
    kills_with_flag = 0
    stale_made = stale_checked = 0
    rss = [r["maxrss_kb"] for r in results if r.get("maxrss_kb")]
    for r in results:
        s = r["plan"]
        stale_checked += r.get("stale_checked", 0)
        if "skipped" in r:
            skipped[s["variant"] + ": " + r["skipped"]] += 1
            continue
        if s["variant"] == "play":
            kinds["%s/%s" % (s["transport"], r.get("effective_fault", s["fault"]))] += 1
            if r.get("moment"):
                moments[r["moment"].split(":")[0]] += 1
            in_write += bool(r.get("in_write"))
            kills_with_flag += bool(r.get("left", {}).get("flag"))
            stale_made += len(r.get("stale", []))
        else:
            kinds[s["variant"]] += 1
    faults = [r for r in results if r["problems"]]
    print("Campaign: %d sessions in %.0f s" % (len(results), elapsed), file=out)
    print("  sessions per kind (transport/fault as made):", file=out)
    for k, n in sorted(kinds.items()):
        print("    %-20s %5d" % (k, n), file=out)
    print("  fault moments: " + ", ".join("%s %d" % kv for kv in sorted(moments.items())),
          file=out)
    print("  faults made while the user base's replacement file existed: %d" % in_write,
          file=out)
    print("  kills that left the flag (next start checked for the in-use path): %d"
          % kills_with_flag, file=out)
    print("  temporary files left by kills: %d; checked gone after the next start: %d"
          % (stale_made, stale_checked), file=out)
    if rss:
        print("  peak resident memory of the door (VmHWM, sampled): max %d KiB" % max(rss),
              file=out)
    for k, n in sorted(skipped.items()):
        print("  skipped: %s (%d)" % (k, n), file=out)
    print("  faults found: %d" % len(faults), file=out)
    for r in faults[:50]:
        s = r["plan"]
        print("   - session %d %s %s/%s fault=%s moment=%s seed=%d exit=%s:" % (
            s["index"], s["variant"], s["transport"], s["console"], s["fault"],
            r.get("moment") or s.get("moment"), s["seed"], r.get("exit")), file=out)
        for p in r["problems"]:
            print("       " + p.replace("\n", "\n       "), file=out)
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sessions", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--zqn", default=os.environ.get("ZQN21", os.path.join(ROOT, "build", "zqn21")))
    ap.add_argument("--demo", default=os.environ.get("ZQN_DATA_DIR",
                                                     os.path.join(ROOT, "build", "data", "demo")))
    ap.add_argument("--scratch", default=None, help="keep the game directories here")
    ap.add_argument("--short", action="store_true", help="include the fixed coverage set")
    a = ap.parse_args()
    _, faults = run(a.sessions, a.seed, a.jobs, a.zqn, a.demo, a.scratch, a.short)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
