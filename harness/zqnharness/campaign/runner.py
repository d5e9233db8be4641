"""The campaign's workers: each plays its share of the sessions one after another in a game
directory of its own (a node), three sessions to a day of the virtual clock. Every start that
holds the flag must have removed what a killed run left; a session with a problem keeps its
evidence and the node is laid out afresh."""
import multiprocessing
import os
import random
import shutil
import tempfile
import time
import traceback

from ..dropfiles import write_door_sys
from ..gamedir import read_control
from .kinds import NO_FLAG_HELD, run_session
from .node import needs_preparing, prepare_directory
from .plan import choose_caller, date_of, plan_session, short_form_sessions
from .summary import summarise


class Config:
    def __init__(self, zqn, demo):
        self.zqn = zqn
        self.demo = demo
        _, _, self.max_turns, self.times_per_day = read_control(demo)


def keep_evidence(directory, keep):
    shutil.copytree(directory, keep, dirs_exist_ok=True)
    for extra in (".log", ".log.err"):
        if os.path.exists(directory + extra):
            shutil.copy(directory + extra, keep + extra)


def report_session(res):
    plan = res["plan"]
    print("session %d %s %s/%s fossil=%s clock=%s fault=%s at %s turns=%d exit=%s "
          "image=%s in_write=%s %.1fs %s" % (
              plan.index, plan.variant, plan.transport, plan.console, plan.fossil, plan.clock,
              plan.fault, res.get("moment"), plan.turns,
              res.get("exit"), res.get("image"), res.get("in_write"), res["seconds"],
              res["problems"] or res.get("skipped", "")), flush=True)


def worker(args):
    cfg, worker_id, indices, seed, scratch, forced, verbose = args
    rng = random.Random(seed * 7919 + worker_id)
    directory = os.path.join(scratch, "node%d" % worker_id)
    day = 0
    prepare_directory(directory, cfg.demo, rng, date_of("virtual", day))
    results = []
    stale = []  # temporary files a kill left, for the next start that holds the flag
    for n, index in enumerate(indices):
        srng = random.Random(seed * 1000003 + index)
        plan = plan_session(srng, index, forced.get(index))
        if n % 3 == 2:
            day += 1
        date = date_of(plan.clock, day)
        if needs_preparing(directory):
            prepare_directory(directory, cfg.demo, rng, date)
        plan = choose_caller(srng, plan, directory, date, cfg.times_per_day)
        write_door_sys(directory, plan.caller)
        t0 = time.time()
        try:
            res = run_session(cfg, plan, directory, srng)
        except Exception:  # noqa: BLE001 - every failure is a finding
            res = dict(plan=plan, problems=["campaign error: " + traceback.format_exc()],
                       notes=[])
        res["seconds"] = time.time() - t0
        held_flag = plan.variant not in NO_FLAG_HELD and res.get("effective_fault") != "sigkill"
        if stale and held_flag:
            kept = [name for name in stale if os.path.lexists(os.path.join(directory, name))]
            if kept:
                res["problems"].append("the start after a kill left its temporary files: %s"
                                       % kept)
            res["stale_checked"] = len(stale)
            stale = []
        stale += res.get("stale", [])
        results.append(res)
        if verbose:
            report_session(res)
        if res["problems"]:
            keep_evidence(directory, os.path.join(scratch, "fault-%d" % index))
            prepare_directory(directory, cfg.demo, rng, date)
            stale = []
    return results


def run(sessions, seed, jobs, zqn, demo, scratch=None, short=False, verbose=False, out=None):
    """Plays the sessions over `jobs` workers and prints the summary; returns (results,
    faults). With `short`, the first sessions are the short form's fixed set."""
    cfg = Config(os.path.abspath(zqn), os.path.abspath(demo))
    own_scratch = scratch is None
    scratch = scratch or tempfile.mkdtemp(prefix="zqn-campaign-")
    forced = dict(enumerate(short_form_sessions())) if short else {}
    chunks = [[i for i in range(sessions) if i % jobs == w] for w in range(jobs)]
    args = [(cfg, w, chunks[w], seed, scratch, {i: forced[i] for i in chunks[w] if i in forced},
             verbose) for w in range(jobs)]
    t0 = time.time()
    if jobs == 1:
        results = worker(args[0])
    else:
        with multiprocessing.get_context("fork").Pool(jobs) as pool:
            results = [r for part in pool.map(worker, args) for r in part]
    faults = summarise(results, time.time() - t0, out)
    if own_scratch and not faults:
        shutil.rmtree(scratch, ignore_errors=True)
    elif faults:
        print("evidence kept in %s" % scratch, file=out)
    return results, faults
