#!/usr/bin/python3
"""Benchmarks of the built door, each printed beside what it is compared with, measured in
the same run on the real clock: idle CPU and wake-ups (one node, and fifty together),
key-to-echo latency, output throughput, start-up time, peak memory, the CPU of a caller's
flood, the system calls of a start-up, and the league of boards (an import of 1,000 delivered files; the end of a play with
its export). Every figure is taken over several runs and given as min / median / max. With
--before, a second build of the door (an earlier version) is measured in the same run, run for
run beside the first, so that both sets of figures stand under the same load. Each
measurement is a module of zqnbench beside this file. Run through scripts/bench.sh, which
sets the harness's path.

Usage: scripts/bench.sh [BUILD_DIR] [--before OTHER_ZQN21] [--runs 5] [--idle-seconds 10]
                        [--nodes 50] [--keys 1000] [--flood-seconds 10] [--league-files 1000]
                        [--only idle,nodes,latency,throughput,startup,syscalls,memory,flood,league]
"""
import argparse
import os

from zqnharness import places

from zqnbench import flood, idle, latency, league, memory, nodes, report, startup, syscalls, throughput
from zqnbench.rig import Rig


def arguments():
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
    ap.add_argument("--only", default="idle,nodes,latency,throughput,startup,syscalls,memory,flood,league")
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
    return a


def main():
    a = arguments()
    zqn = os.path.abspath(a.zqn)
    programs = [("after" if a.before else "door", zqn)]
    if a.before:
        programs.append(("before", os.path.abspath(a.before)))
    floor = a.floor or os.path.join(os.path.dirname(zqn), "bench", "bench_ncurses_line")
    rig = Rig(programs, os.path.abspath(a.demo), floor if os.access(floor, os.X_OK) else None)
    report.header(a.runs)
    parts = {"idle": lambda: idle.measure(rig, a.runs, a.idle_seconds),
             "nodes": lambda: nodes.measure(rig, a.runs, a.idle_seconds, a.nodes),
             "latency": lambda: latency.measure(rig, a.runs, a.keys),
             "throughput": lambda: throughput.measure(rig, a.runs, a.megabytes),
             "startup": lambda: startup.measure(rig, a.runs),
             "syscalls": lambda: syscalls.measure(rig, a.runs),
             "memory": lambda: memory.measure(rig, a.runs),
             "flood": lambda: flood.measure(rig, a.runs, a.flood_seconds),
             "league": lambda: league.measure(rig, a.runs, a.league_files)}
    try:
        for part in a.only.split(","):
            parts[part]()
    finally:
        rig.close()
    report.footer()


if __name__ == "__main__":
    main()
