"""Fifty idle nodes on one machine together: a door with an idle telnet caller each, their
CPU added up over windows of the idle time, and their wake-ups a second per node."""
import re
import time

from zqnharness import layout, waiting

from .report import row
from .stats import median, spread
from .usage import Usage


def wait_for_titles(doors):
    rx = re.compile(layout.PRESS_ENTER)
    deadline = time.monotonic() + 60
    terminals = [d.caller for d in doors]
    while not all(rx.search(d.caller.screen.text()) for d in doors):
        if time.monotonic() > deadline:
            raise AssertionError("not every node reached the title screen")
        waiting.pump(terminals, 0.05)


def measure(rig, runs, seconds, count):
    for name, path in rig.programs:
        doors = []
        try:
            for _ in range(count):
                doors.append(rig.door(path, rig.directory("node"), connect=False))
            for d in doors:
                d.connect(20)
            wait_for_titles(doors)
            time.sleep(0.5)
            terminals = [d.caller for d in doors]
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
            row("idle CPU, %d nodes together" % count, name, spread(totals, " %", digits=2),
                "windows of %d s" % seconds, "median <= 5 %", median(totals) <= 5)
            row("  wake-ups a second per node", name, spread(wakeups, "", digits=1), "", "", None)
        finally:
            for d in doors:
                d.close()
