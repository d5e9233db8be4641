"""Hostile files in the door's directory: FIFOs, links to /dev/zero, directories, huge lines,
links out of the directory, a zip bomb, and archive members named like the game's files. For
every one the door must end by itself (nothing blocks or spins), stay small, send the caller no
flood, and write nothing but the game's own files (data1.dat ... data6.dat, userbase.dat and
scores.dat): every other file of the directory, and everything outside it, stays as it was.
The table is played by the end-to-end test and by the campaign's hostile-file variant."""
import os
import shutil
import tempfile
import time
import zipfile
from collections.abc import Callable
from dataclasses import dataclass

from . import places
from .door import Door
from .dropfiles import write_door_sys
from .gamedir import copy_demo
from .gamefiles import FLAG, WRITTEN, read_text, snapshot
from .userbase import BASE_SIZE

MEMBER_LIMIT = 16 * 1024 * 1024
DEADLINE = 20          # seconds of real time for a whole session
CPU_LIMIT = 5.0        # seconds of CPU for one
RSS_LIMIT_KB = 32 * 1024
FLOOD = 512 * 1024     # bytes a caller may receive in one such session


# ---- What the directory is made of

def question_members(demo):
    with zipfile.ZipFile(os.path.join(demo, "question.dat")) as z:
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


# ---- The cases: how the directory is made hostile, the exit codes taken, the log's text

def zip_bomb(game, outside, demo):
    members = question_members(demo)
    members["data1.dat"] = b"\0" * (MEMBER_LIMIT + 1)
    write_archive(os.path.join(game, "question.dat"), sorted(members.items()))


def lying_bomb(game, outside, demo):
    path = os.path.join(game, "question.dat")
    write_archive(path, [("data2.dat", b"\0" * (MEMBER_LIMIT + 1))])
    claim_size(path, 1000)


def game_named_members(game, outside, demo):
    members = sorted(question_members(demo).items())
    for name in ("USERBASE.DAT", "zqn.ctl", "4.ans", "Door.Cfg", "zqn21", "SCORES.DAT",
                 "inuse.flg", "question.dat", "DOOR.SYS"):
        members.append((name, b"EVIL " + name.encode()))
    write_archive(os.path.join(game, "question.dat"), members)
    with open(os.path.join(game, "zqn21"), "wb") as f:
        f.write(b"#!/bin/sh\n# the program's place\n")


@dataclass(frozen=True)
class Case:
    """One hostile directory and what the door may do about it."""
    name: str
    setup: Callable[[str, str, str], None]  # makes (game, outside, demo) hostile
    codes: tuple[int, ...] = (0,)  # the exit codes the door may end with
    log: str | None = None         # a text the log must hold
    own_log: bool = True           # False: the door's default log, zqn21.log in the directory


def in_game(name, make):
    return lambda game, outside, demo: replace(game, name, make)


CASES = [
    Case("drop file is a FIFO", in_game("DOOR.SYS", fifo), (1,), "ERROR opening file"),
    Case("drop file is a directory", in_game("DOOR.SYS", directory), (1,), "ERROR opening file"),
    Case("drop file is one huge line", in_game("DOOR.SYS", lambda p: sparse(p, 512 << 20)), (0,)),
    Case("door configuration is a FIFO", in_game("door.cfg", fifo), (1,), "Unable to open file"),
    Case("door configuration is /dev/zero", in_game("door.cfg", zero), (1,), "Unable to open file"),
    Case("control file is a FIFO", in_game("zqn.ctl", fifo), (0, 1)),
    Case("control file is /dev/zero", in_game("zqn.ctl", zero), (0, 1)),
    Case("control file is one huge line", in_game("zqn.ctl", lambda p: sparse(p, 512 << 20)), (0, 1)),
    Case("user base is a FIFO", in_game("userbase.dat", fifo), (255,), "*** FILE WRITE ERROR ***"),
    Case("user base is a directory", in_game("userbase.dat", directory), (255,),
         "*** FILE WRITE ERROR ***"),
    Case("user base links out of the directory",
         lambda g, o, _: replace(g, "userbase.dat", outside_link(o, "base", b"\0" * BASE_SIZE)), (255,),
         "userbase.dat is a symbolic link"),
    Case("score file is /dev/zero", in_game("scores.dat", zero), (0,), "Could not open SCOREFILE"),
    Case("score file is a FIFO", in_game("scores.dat", fifo), (0,), "Could not open SCOREFILE"),
    Case("score file links out of the directory",
         lambda g, o, _: replace(g, "scores.dat", outside_link(o, "victim", b"keep me")), (0,),
         "scores.dat is a symbolic link"),
    Case("a question file links out of the directory",
         lambda g, o, _: replace(g, "data1.dat", outside_link(o, "questions", b"keep me too")), (0,)),
    Case("title screen is a FIFO", in_game("1.ans", fifo), (0,)),
    Case("play screen is /dev/zero", in_game("3.ans", zero), (0,)),
    Case("rules are a directory", in_game("instruct.txt", directory), (0,)),
    Case("question archive is a FIFO", in_game("question.dat", fifo), (0,), "Cannot read archive"),
    Case("zip bomb", zip_bomb, (0,), "Refused: data1.dat (larger than 16 MB)"),
    Case("zip bomb whose headers understate it", lying_bomb, (0,), "data2.dat"),
    Case("members named like the game's files", game_named_members, (0,),
         "Refused: USERBASE.DAT (not asked for)"),
    Case("in-use flag is a FIFO", in_game(FLAG, fifo), (13,)),
    Case("the log is a FIFO", in_game("zqn21.log", fifo), (0,), own_log=False),
]


# ---- One session

def run_case(hostile, program=None, demo=None, writable=WRITTEN):
    """Plays the case's session; returns the problems found."""
    parent = tempfile.mkdtemp(prefix="zqn-hostile-")
    try:
        return play(hostile, parent, program, demo or places.DEMO, writable)
    finally:
        shutil.rmtree(parent, ignore_errors=True)


def play(hostile, parent, program, demo, writable):
    game, outside = os.path.join(parent, "game"), os.path.join(parent, "outside")
    os.mkdir(game)
    os.mkdir(outside)
    copy_demo(game, demo)
    write_door_sys(game, "Hostile Files")
    hostile.setup(game, outside, demo)
    before_game, before_outside = snapshot(game), snapshot(outside)
    log = os.path.join(parent, "console.log")
    # Without a log of its own, the door's default: zqn21.log in the directory.
    door = Door(game, transport="stdio", program=program,
                settings={"ZQN_LOG": log if hostile.own_log else None})
    caller = door.caller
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
        code = door.end(2)
        if code is None:
            problems.append("the door did not end within %d s" % DEADLINE)
            door.kill()
    finally:
        door.close()
    if door.status not in hostile.codes:
        problems.append("exit code %s, expected one of %s" % (door.status, hostile.codes))
    if door.rusage:
        cpu = door.rusage.ru_utime + door.rusage.ru_stime
        if cpu > CPU_LIMIT:
            problems.append("%.1f s of CPU" % cpu)
    if door.peak_rss_kb > RSS_LIMIT_KB:
        problems.append("peak resident memory %d KiB" % door.peak_rss_kb)
    after_game = snapshot(game)
    for name in sorted(set(before_game) | set(after_game)):
        if name in writable:
            continue
        if before_game.get(name) != after_game.get(name):
            problems.append("%s: %r became %r" % (name, before_game.get(name), after_game.get(name)))
    if snapshot(outside) != before_outside:
        problems.append("outside the directory: %r became %r" % (before_outside, snapshot(outside)))
    text = read_text(log)
    if hostile.log and hostile.log not in text:
        problems.append("the log does not say %r: %r" % (hostile.log, text[-400:]))
    return problems
