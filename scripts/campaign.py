#!/usr/bin/python3
"""The hang-up and crash campaign against the built door (zqnharness.campaign says what it
plays and checks). Run through scripts/campaign.sh, which sets the harness's path.

Usage: scripts/campaign.sh [BUILD_DIR] [--sessions N] [--seed S] [--jobs J] [--verbose]
"""
import argparse
import os
import sys

from zqnharness import places
from zqnharness.campaign.runner import run


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sessions", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--zqn", default=places.PROGRAM)
    ap.add_argument("--demo", default=places.DEMO)
    ap.add_argument("--scratch", default=None, help="keep the game directories here")
    ap.add_argument("--short", action="store_true", help="include the fixed coverage set")
    ap.add_argument("--verbose", action="store_true",
                    default=bool(os.environ.get("ZQN_CAMPAIGN_VERBOSE")),
                    help="a line for every session as it ends")
    a = ap.parse_args()
    _, faults = run(a.sessions, a.seed, a.jobs, a.zqn, a.demo, a.scratch, a.short, a.verbose)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
