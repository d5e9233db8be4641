"""Hostile files in the door's directory, through the built program: FIFOs, links to
/dev/zero, directories, huge lines, links out of the directory, a zip bomb, and archive
members named like the game's files. For every one the door ends by itself (nothing blocks
or spins), stays small, sends the caller no flood, and writes nothing outside data1.dat ...
data6.dat, userbase.dat and scores.dat: every other file of the directory, and everything
outside it, is as it was."""
import concurrent.futures
import hashlib
import io
import os
import shutil
import stat
import tempfile
import time
import unittest
import zipfile

from zqnterm import DEMO, DoorProcess, LineCaller, write_door_sys, PROGRAM, VIRTUAL_START

WRITABLE = {"data%d.dat" % n for n in range(1, 7)} | {"userbase.dat", "scores.dat"}
MEMBER_LIMIT = 16 * 1024 * 1024
DEADLINE = 20          # seconds of real time for a whole session
CPU_LIMIT = 5.0        # seconds of CPU for one
RSS_LIMIT_KB = 32 * 1024
FLOOD = 512 * 1024     # bytes a caller may receive in one such session


# ---- What the directory holds

def snapshot(directory):
    """Every entry below `directory`: its kind and, for a file, its content's digest."""
    out = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            out[name] = ("link", os.readlink(path))
        elif stat.S_ISREG(st.st_mode):
            with open(path, "rb") as f:
                out[name] = ("file", hashlib.sha1(f.read()).hexdigest())
        else:
            out[name] = (stat.S_IFMT(st.st_mode), None)
    return out


def question_members():
    with zipfile.ZipFile(os.path.join(DEMO, "question.dat")) as z:
        return {name: z.read(name) for name in z.namelist()}


def write_archive(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name), data, zipfile.ZIP_DEFLATED)


def claim_size(path, size):
    """The archive's first member claims `size` bytes in both of its headers."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    local, central = data.find(b"PK\x03\x04"), data.find(b"PK\x01\x02")
    data[local + 22:local + 26] = size.to_bytes(4, "little")
    data[central + 24:central + 28] = size.to_bytes(4, "little")
    with open(path, "wb") as f:
        f.write(data)


def sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


def replace(game, name, make):
    path = os.path.join(game, name)
    if os.path.lexists(path):
        os.unlink(path)
    make(path)


def fifo(path):
    os.mkfifo(path)


def zero(path):
    os.symlink("/dev/zero", path)


def directory(path):
    os.mkdir(path)
    open(os.path.join(path, "inside"), "wb").close()


def outside_link(outside, target, content=None):
    def make(path):
        victim = os.path.join(outside, target)
        if content is not None:
            with open(victim, "wb") as f:
                f.write(content)
        os.symlink(victim, path)
    return make


# ---- The cases: (name, how the directory is made hostile, exit codes taken, log text)

def zip_bomb(game, outside):
    members = question_members()
    members["data1.dat"] = b"\0" * (MEMBER_LIMIT + 1)
    write_archive(os.path.join(game, "question.dat"), sorted(members.items()))


def lying_bomb(game, outside):
    path = os.path.join(game, "question.dat")
    write_archive(path, [("data2.dat", b"\0" * (MEMBER_LIMIT + 1))])
    claim_size(path, 1000)


def game_named_members(game, outside):
    members = sorted(question_members().items())
    for name in ("USERBASE.DAT", "zqn.ctl", "4.ans", "Door.Cfg", "zqn21", "SCORES.DAT",
                 "inuse.flg", "question.dat", "DOOR.SYS"):
        members.append((name, b"EVIL " + name.encode()))
    write_archive(os.path.join(game, "question.dat"), members)
    with open(os.path.join(game, "zqn21"), "wb") as f:
        f.write(b"#!/bin/sh\n# the program's place\n")


def case(name, setup, codes=(0,), log=None, own_log=True):
    return dict(name=name, setup=setup, codes=codes, log=log, own_log=own_log)


def in_game(name, make):
    return lambda game, outside: replace(game, name, make)


CASES = [
    case("drop file is a FIFO", in_game("DOOR.SYS", fifo), (1,), "ERROR opening file"),
    case("drop file is a directory", in_game("DOOR.SYS", directory), (1,), "ERROR opening file"),
    case("drop file is one huge line", in_game("DOOR.SYS", lambda p: sparse(p, 512 << 20)), (0,)),
    case("door configuration is a FIFO", in_game("door.cfg", fifo), (1,), "Unable to open file"),
    case("door configuration is /dev/zero", in_game("door.cfg", zero), (1,), "Unable to open file"),
    case("control file is a FIFO", in_game("zqn.ctl", fifo), (0, 1)),
    case("control file is /dev/zero", in_game("zqn.ctl", zero), (0, 1)),
    case("control file is one huge line", in_game("zqn.ctl", lambda p: sparse(p, 512 << 20)), (0, 1)),
    case("user base is a FIFO", in_game("userbase.dat", fifo), (255,), "*** FILE WRITE ERROR ***"),
    case("user base is a directory", in_game("userbase.dat", directory), (255,),
         "*** FILE WRITE ERROR ***"),
    case("user base links out of the directory",
         lambda g, o: replace(g, "userbase.dat", outside_link(o, "base", b"\0" * 10700)), (255,),
         "userbase.dat is a symbolic link"),
    case("score file is /dev/zero", in_game("scores.dat", zero), (0,), "Could not open SCOREFILE"),
    case("score file is a FIFO", in_game("scores.dat", fifo), (0,), "Could not open SCOREFILE"),
    case("score file links out of the directory",
         lambda g, o: replace(g, "scores.dat", outside_link(o, "victim", b"keep me")), (0,),
         "scores.dat is a symbolic link"),
    case("a question file links out of the directory",
         lambda g, o: replace(g, "data1.dat", outside_link(o, "questions", b"keep me too")), (0,)),
    case("title screen is a FIFO", in_game("1.ans", fifo), (0,)),
    case("play screen is /dev/zero", in_game("3.ans", zero), (0,)),
    case("rules are a directory", in_game("instruct.txt", directory), (0,)),
    case("question archive is a FIFO", in_game("question.dat", fifo), (0,), "Cannot read archive"),
    case("zip bomb", zip_bomb, (0,), "Refused: data1.dat (larger than 16 MB)"),
    case("zip bomb whose headers understate it", lying_bomb, (0,), "data2.dat"),
    case("members named like the game's files", game_named_members, (0,),
         "Refused: USERBASE.DAT (not a question file)"),
    case("in-use flag is a FIFO", in_game("inuse.flg", fifo), (13,)),
    case("the log is a FIFO", in_game("zqn21.log", fifo), (0,), own_log=False),
]


# ---- One session

def run_case(hostile):
    """Plays the case's session; returns (problems, facts)."""
    parent = tempfile.mkdtemp(prefix="zqn-hostile-")
    try:
        return play(hostile, parent)
    finally:
        shutil.rmtree(parent, ignore_errors=True)


def play(hostile, parent):
    game, outside = os.path.join(parent, "game"), os.path.join(parent, "outside")
    os.mkdir(game)
    os.mkdir(outside)
    for name in os.listdir(DEMO):
        shutil.copy(os.path.join(DEMO, name), game)
    write_door_sys(game, "Hostile Files")
    hostile["setup"](game, outside)
    before_game, before_outside = snapshot(game), snapshot(outside)
    log = os.path.join(parent, "console.log")
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
               ZQN_CONSOLE="none", ZQN_COM1="stdio", ZQN_LOG=log,
               ZQN_CLOCK="virtual:" + VIRTUAL_START)
    env.pop("ZQN_FOSSIL", None)
    if not hostile["own_log"]:
        env.pop("ZQN_LOG")  # the default, zqn21.log in the directory
    door = DoorProcess(PROGRAM, ["door.cfg"], game, env, stdio=True)
    caller = LineCaller(door.caller_master)
    door.caller_master = None
    problems = []
    try:
        # The caller takes whatever comes: Enter at every prompt, Q at the menu, whenever the
        # door has been quiet for a moment.
        deadline = time.time() + DEADLINE
        quiet_since = time.time()
        seen = 0
        while door.alive() and time.time() < deadline:
            caller.pump(0.02)
            door.sample_peak_rss()
            if len(caller.received) != seen:
                seen = len(caller.received)
                quiet_since = time.time()
            elif time.time() - quiet_since > 0.2 and not caller.closed:
                caller.send(b"q\r")
                quiet_since = time.time()
            if len(caller.received) > FLOOD:
                problems.append("the caller got more than %d bytes" % FLOOD)
                break
        code = door.wait(2, [caller])
        if code is None:
            problems.append("the door did not end within %d s" % DEADLINE)
            door.kill()
    finally:
        caller.closed or caller.hang_up()
        door.close()
    if door.status not in hostile["codes"]:
        problems.append("exit code %s, expected one of %s" % (door.status, hostile["codes"]))
    if door.rusage:
        cpu = door.rusage.ru_utime + door.rusage.ru_stime
        if cpu > CPU_LIMIT:
            problems.append("%.1f s of CPU" % cpu)
    if door.peak_rss_kb > RSS_LIMIT_KB:
        problems.append("peak resident memory %d KiB" % door.peak_rss_kb)
    after_game = snapshot(game)
    for name in sorted(set(before_game) | set(after_game)):
        if name in WRITABLE:
            continue
        if before_game.get(name) != after_game.get(name):
            problems.append("%s: %r became %r" % (name, before_game.get(name), after_game.get(name)))
    if snapshot(outside) != before_outside:
        problems.append("outside the directory: %r became %r" % (before_outside, snapshot(outside)))
    text = ""
    if os.path.exists(log):
        with open(log, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    if hostile["log"] and hostile["log"] not in text:
        problems.append("the log does not say %r: %r" % (hostile["log"], text[-400:]))
    return problems


class HostileFiles(unittest.TestCase):
    def test_no_hostile_file_blocks_spins_or_writes_where_it_must_not(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            results = list(pool.map(run_case, CASES))
        report = io.StringIO()
        for hostile, problems in zip(CASES, results):
            for p in problems:
                print("%s: %s" % (hostile["name"], p), file=report)
        self.assertEqual(report.getvalue(), "", "\n" + report.getvalue())


class TheChecksCanFail(unittest.TestCase):
    """The checks see a write they are there to find."""

    def test_a_changed_file_outside_the_writable_set_is_seen(self):
        # The door writes scores.dat at the end of every session: with it left out of the
        # files it may write, the check must see it.
        global WRITABLE
        saved = WRITABLE
        WRITABLE = saved - {"scores.dat"}
        try:
            problems = run_case(case("top ten written", lambda game, outside: None))
        finally:
            WRITABLE = saved
        self.assertTrue(any(p.startswith("scores.dat:") for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
