"""System calls at start-up: how many the door makes from its exec until the title stands on a
telnet caller's screen (every thread's, counted by strace), the door stopped as soon as the
caller sees the title. strace must be installed; without it the row says so."""
import os
import shutil
import signal

from zqnharness import layout

from .report import row
from .stats import median, spread

GOAL = 400


def measure(rig, runs):
    strace = shutil.which("strace")
    if not strace:
        for name, _ in rig.programs:
            row("system calls: exec to the title (telnet)", name, "strace not installed", "", "", None)
        return
    counts = {name: [] for name, _ in rig.programs}
    for _ in range(runs):
        for name, path in rig.programs:
            counts[name].append(count(rig, strace, path))
    for name, _ in rig.programs:
        row("system calls: exec to the title (telnet)", name, spread(counts[name], "", 1, 0), "",
            "median <= %d" % GOAL, median(counts[name]) <= GOAL)


def count(rig, strace, program):
    d = rig.directory("syscalls")
    log = d + ".strace"
    wrapper = d + ".sh"
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec %s -f -qq -o %s -- %s "$@"\n' % (strace, log, program))
    os.chmod(wrapper, 0o755)
    door = rig.door(wrapper, d)
    try:
        door.caller_shows(layout.PRESS_ENTER, timeout=30)
        door.signal(signal.SIGKILL)  # strace goes with it; what it wrote so far stays
    finally:
        door.close()
    with open(log, errors="replace") as f:
        # One line a call; a call that another thread's interrupted is finished on a line of
        # its own ("<... read resumed>"), which is not a second call.
        return sum(1 for line in f if "resumed>" not in line and not line.split(" ", 1)[-1].startswith(("---", "+++")))
