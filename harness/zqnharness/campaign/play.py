"""The campaign's main kind: a caller's session with a fault (or none), and what must hold
after it: the exit code the fault calls for, an end soon after the fault, the user base's
before- or after-image as far as the caller got, and nothing left behind but what a kill
leaves (and that, the next start takes over and clears)."""
import signal

from .. import waiting
from ..gamefiles import leftovers
from ..userbase import read_base, users
from .checks import check_base, check_taken_over_start
from .visit import Injected, Visit

END_AFTER_FAULT = 5  # seconds the door may take to end after a hang-up or a signal


def expected_image(s):
    """Which image of the caller's record the session must leave."""
    if not s.injected or not s.alive_at_injection:
        return "after"
    if not s.save_requested:
        return "before"
    return "after" if s.topten_seen else "either"


def run_play(cfg, plan, directory, rng):
    """Returns the result record."""
    before = read_base(directory)
    s = Visit(plan, cfg, directory)
    res = dict(plan=plan, problems=[], notes=[])
    try:
        s.start()
        try:
            s.play(users(before)[plan.slot])
        except Injected:
            pass
        except waiting.Ended as e:
            if plan.fault == "none":
                s.problems.append("the door ended early, waiting for %s" % e.what)
        code = s.finish(10 if s.injected else 20)
    except Exception as e:  # noqa: BLE001 - every failure is a finding
        s.problems.append("session: %s: %s" % (type(e).__name__, e))
        s.door and s.door.kill()
        code = s.door.poll() if s.door else None
    finally:
        s.close()
    res["exit"] = code
    res["moment"] = s.injected
    res["in_write"] = s.in_write
    res["maxrss_kb"] = s.door.peak_rss_kb if s.door else None
    problems = s.problems
    fault = plan.fault if s.injected and s.alive_at_injection else "none"
    res["effective_fault"] = fault
    want = -signal.SIGKILL if fault == "sigkill" else 0
    if code != want:
        problems.append("exit code %s, expected %s" % (code, want))
    if s.injected and s.alive_at_injection and s.door.ended_at and fault != "sigkill":
        if s.door.ended_at - s.faulted_at > END_AFTER_FAULT:
            problems.append("the door took %.1f s to end after the fault"
                            % (s.door.ended_at - s.faulted_at))
    base_problems, res["image"] = check_base(directory, before, plan, s, expected_image(s))
    problems += base_problems
    left = leftovers(directory)
    if fault != "sigkill":
        if left["flag"]:
            problems.append("inuse.flg left behind")
        if left["questions"]:
            problems.append("question files left behind: %s" % left["questions"])
        if left["temp"]:
            problems.append("replacement files left behind: %s" % left["temp"])
    else:
        res["left"] = left
        if left["temp"]:
            res["notes"].append("stale temporary files after SIGKILL")
            res["stale"] = left["temp"]
        if left["flag"]:
            problems += check_taken_over_start(cfg, directory, rng, left, plan.index)
    res["problems"] = problems
    return res
