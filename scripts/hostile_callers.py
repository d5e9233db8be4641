#!/usr/bin/python3
"""The hostile-caller campaign against the built door (zqnharness.hostile_callers says who
calls and what holds them): the long form on the real clock, --short the test command's form
on the virtual clock. The peak memory is judged unless the door is built with
AddressSanitizer.

Usage: scripts/hostile_callers.py [--short] [--zqn PATH] [--demo DIR] [--jobs J] [--only KIND]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "harness"))
from zqnharness import places  # noqa: E402
from zqnharness.hostile_callers.plans import memory_goal_kb  # noqa: E402
from zqnharness.hostile_callers.runner import run  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zqn", default=places.PROGRAM)
    ap.add_argument("--demo", default=places.DEMO)
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--only", action="append", choices=["storm", "xoff", "trickle", "flood"])
    a = ap.parse_args()
    zqn = os.path.abspath(a.zqn)
    if not os.path.isfile(zqn):
        ap.error("no built program at %s (scripts/setup.sh builds it)" % zqn)
    _, faults = run(zqn, os.path.abspath(a.demo), a.short, a.jobs, a.only,
                    memory_goal_kb=memory_goal_kb(zqn))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
