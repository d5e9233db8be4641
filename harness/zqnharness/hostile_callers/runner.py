"""A hostile-caller run: the sessions in parallel, each in a directory of its own under one
scratch directory (kept with the evidence of any session that found a problem), and the
report: a line for every call with its end, peak memory and CPU time."""
import concurrent.futures
import shutil
import sys
import tempfile
import time

from .plans import GRACE_S, LIMIT_MINUTES, MEMORY_GOAL_KB, plans
from .session import Session


def run(zqn, demo, short=False, jobs=6, only=None, out=None, memory_goal_kb=MEMORY_GOAL_KB):
    """Runs the sessions (of the kinds in `only`, else all) and prints the report to `out`;
    returns (results, faults). `memory_goal_kb` None measures memory without judging it."""
    out = out or sys.stdout
    scratch = tempfile.mkdtemp(prefix="zqn-hostile-")
    todo = [p for p in plans(short) if not only or p.kind in only]
    t0 = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(
            lambda p: Session(p, zqn, demo, scratch, short, memory_goal_kb).run(), todo))
    faults = report(results, time.monotonic() - t0, short, memory_goal_kb, out)
    if not faults:
        shutil.rmtree(scratch, ignore_errors=True)
    return results, faults


def report(results, elapsed, short, memory_goal_kb, out):
    """Prints the run's figures; returns the results with problems."""
    clock = "virtual clock" if short else "real clock"
    memory = "%d MB" % (memory_goal_kb // 1024) if memory_goal_kb else "memory not judged"
    print("Hostile callers: %d sessions in %.0f s (%s, time limit %d min, goals: %s, "
          "limit + %d s)" % (len(results), elapsed, clock, LIMIT_MINUTES, memory, GRACE_S),
          file=out)
    for r in results:
        how = "ended after %6.1f s" % r["seconds"]
        if "after" in r and r["after"][1] is not None:
            how += " (%.1f s after %s)" % (r["after"][1], r["after"][0])
        cpu = "cpu %5.1f s" % r["cpu"] if r.get("cpu") is not None else "cpu     ?"
        print("  %-30s %s  peak %5d KiB  %s  exit %s  %s" % (
            r["name"], how, r["peak_kb"], cpu, r["code"],
            "; ".join(r["problems"]) or "ok"), file=out)
        if r["problems"]:
            print("    evidence in %s" % r["evidence"], file=out)
    return [r for r in results if r["problems"]]
