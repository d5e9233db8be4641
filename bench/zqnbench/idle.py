"""CPU and wake-ups while one door waits for a key: local (the sysop's terminal, a local
logon at the title screen) and remote (a telnet caller connected and idle at the title
screen), beside a `sleep` measured the same way."""
import time

from zqnharness import layout, waiting

from .report import row
from .stats import median, spread
from .usage import Usage


def start_doors(rig, path):
    """The local and the remote door of one program, both waiting at the title screen."""
    local = rig.door(path, rig.directory("idle-local"), transport=None, sysop=True,
                     args=("door.cfg", "LOCAL"))
    local.sysop_shows(layout.NAME_PROMPT)
    local.sysop.send("Bench Caller\r")
    local.sysop_shows(layout.PRESS_ENTER)
    remote = rig.door(path, rig.directory("idle-remote"))
    remote.caller_shows(layout.PRESS_ENTER, timeout=20)
    return local, remote


def measure(rig, runs, seconds):
    figures = {(p, kind): ([], []) for p, _ in rig.programs for kind in ("local", "remote")}
    sleeps = []
    for _ in range(runs):
        doors = {}
        for name, path in rig.programs:
            doors[(name, "local")], doors[(name, "remote")] = start_doors(rig, path)
        sleeper = rig.process(["sleep", str(seconds + 5)])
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
        for name, _ in rig.programs:
            cpu, wakes = figures[(name, kind)]
            row("idle CPU, %s" % label, name, spread(cpu, " %", digits=3), base,
                "median <= 0.1 %", median(cpu) <= 0.1)
            row("  wake-ups a second", name, spread(wakes, "", digits=1), "", "median <= 20",
                median(wakes) <= 20)
