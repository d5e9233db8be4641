"""The league of boards: an import of 1,000 delivered files beside the same command with
nothing delivered, and a caller's Q to the top ten with the export of the play's standing
beside the same without a league. The delivered files and the league's keys are made by
bench_league_packets of the door's build."""
import os
import re
import shutil
import subprocess
import time

from zqnharness import layout
from zqnharness.environment import door_environment
from zqnharness.userbase import free_user, pack_user, write_base

from .report import row
from .stats import median, spread


def measure(rig, runs, files):
    maker = os.path.join(os.path.dirname(rig.programs[0][1]), "bench", "bench_league_packets")
    if not os.access(maker, os.X_OK):
        print("league: no %s; build it first" % maker)
        return
    for name, path in rig.programs:
        imports, empties = import_times(rig, maker, path, runs, files)
        row("league: import %d delivered files" % files, name, spread(imports, " ms", 1e3, 1),
            "the same command, nothing delivered: %s" % spread(empties, " ms", 1e3, 1),
            "median <= 250 ms", median(imports) <= 0.25)
        ends = {"league": [], "none": []}
        for _ in range(runs):
            for kind in ("league", "none"):
                ends[kind].append(end_time(rig, maker, path, kind == "league"))
        row("league: Q to the top ten, with the export", name, spread(ends["league"], " ms", 1e3, 1),
            "no league: %s" % spread(ends["none"], " ms", 1e3, 1), "<= 10 ms more (median)",
            median(ends["league"]) - median(ends["none"]) <= 0.010)


def import_times(rig, maker, path, runs, files):
    """The import of `files` delivered files, and the same command again with none left."""
    env = door_environment(ZQN_CONSOLE="none", ZQN_CLOCK=None)
    imports, empties = [], []
    for _ in range(runs):
        d = os.path.join(rig.scratch, "league-import-%d" % len(imports))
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
    return imports, empties


def end_time(rig, maker, path, in_league):
    """From the caller's Q at the menu to the top ten, with a full user base; in a league,
    the play's standing is then sent."""
    d = rig.directory("league-end")
    full_base(d)
    if in_league:
        setup = os.path.join(rig.scratch, "league-setup")
        shutil.rmtree(setup, ignore_errors=True)
        subprocess.run([maker, setup, "0"], check=True)
        for f in ("league.cfg", "league.key"):
            shutil.copy(os.path.join(setup, f), d)
        for sub in ("in", "box"):
            os.makedirs(os.path.join(d, sub))
    door = rig.door(path, d)
    door.caller_shows(layout.PRESS_ENTER, timeout=20)
    door.caller.send("\r")
    door.caller_shows(layout.MENU, timeout=20)
    t0 = time.perf_counter()
    door.caller.send("q")
    door.wait_until(lambda: re.search(layout.TOP_TEN, door.caller.screen.text()), "the top ten",
                    timeout=20)
    elapsed = time.perf_counter() - t0
    door.caller.send("\r")
    if in_league:
        door.caller_shows(r"L e a g u e", timeout=20)
        door.caller.send("\r")
        if len(os.listdir(os.path.join(d, "box"))) != 1:
            raise RuntimeError("the play sent no standing")
    door.end(10)
    door.close()
    return elapsed


def full_base(d):
    """A user base of 99 players and room for the caller: the most a board sends."""
    write_base(d, b"".join(pack_user(i, 1, "Player %d" % i, 0, 1000 - i, (2026, 12, 21)) for i in range(99))
               + free_user(99, (2026, 12, 21)))
