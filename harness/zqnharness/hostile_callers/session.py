"""One hostile caller's call: the door started on the plan's line and driver in a game
directory of its own, the caller's time limit one minute; the caller (callers.py) until the
door ends the call; then the call judged: the exit code, the door's peak memory, and the end of
the call against the time limit (in the short form, against the sysop's F6 or F9)."""
import os
import re
import shutil
import tempfile
import time

from .. import waiting
from ..door import Door
from ..dropfiles import write_door_sys
from ..gamedir import copy_demo
from .callers import CALLERS
from .plans import GRACE_S, LIMIT_MINUTES, SHORT_FORM_CLOCK, SHORT_FORM_REAL_S

DOOR_TRANSPORTS = {"telnet": "telnet", "socket": "socket", "socket-telnet": "socket,telnet",
                   "stdio": "stdio"}


class Ended(Exception):
    """The door ended the call."""


class HeldOn(Exception):
    """The door went on far past the point where the call had to end."""


class Session:
    def __init__(self, plan, zqn, demo, scratch, short, memory_goal_kb):
        self.plan = plan
        self.zqn, self.short, self.memory_goal_kb = zqn, short, memory_goal_kb
        self.dir = tempfile.mkdtemp(prefix="hostile-", dir=scratch)
        copy_demo(self.dir, demo)
        write_door_sys(self.dir, "Hostile Caller", minutes=LIMIT_MINUTES)
        self.door = None
        self.deadline = None
        self.f6_at = self.f9_at = None

    @property
    def line(self):
        return self.door.caller

    @property
    def sysop(self):
        return self.door.sysop

    def start(self):
        plan = self.plan
        # Far past where the call must have ended, the caller gives up on the door.
        self.deadline = time.monotonic() + (
            45 if self.short else LIMIT_MINUTES * 60 + GRACE_S + 20)
        self.door = Door(
            self.dir, transport=DOOR_TRANSPORTS[plan.transport], program=self.zqn,
            sysop=plan.variant == "f9" or (self.short and plan.kind == "flood"),
            caller=dict(reads=plan.kind != "storm", answer_probe=plan.kind != "trickle"),
            settings={"ZQN_LOG": os.path.join(self.dir, "zqn21.log"),
                      "ZQN_FOSSIL": "1" if plan.driver == "fossil" else None,
                      "ZQN_CLOCK": SHORT_FORM_CLOCK if self.short else None},
            stderr_path=os.path.join(self.dir, "stderr"), connect=False)

    # --- waiting, with the door's memory sampled --------------------------------------------

    def check(self):
        self.door.sample_peak_rss()
        if not self.door.alive():
            raise Ended()
        if time.monotonic() > self.deadline:
            raise HeldOn()
        if self.line.closed:
            raise self.line_broken()

    def line_broken(self):
        """The door's side of the line has gone: the end of the call, once the door ends."""
        self.door.end(15)
        return Ended()

    def pump(self, wait=0.02):
        self.door.pump(wait)
        self.check()

    def hold(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()

    def wait_until(self, predicate, what, timeout=30):
        waiting.until(predicate, what, self.pump, self.door.running, timeout,
                      self.door.screens)

    def wait_text(self, pattern, timeout=30):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.line.screen.text()), repr(pattern), timeout)

    # --- one call, judged --------------------------------------------------------------------

    def run(self):
        """The call's result: its name, exit code, seconds to its end, peak memory, CPU time,
        the time from the sysop's F6 or F9 to the end, the problems and where the evidence
        is kept."""
        problems = []
        try:
            self.start()
        except Exception as e:  # noqa: BLE001 - every session reports, none stops the run
            return dict(name=self.plan.name, code=None, seconds=0.0, peak_kb=0, cpu=None,
                        problems=["the door did not start: %s" % e], evidence=self.dir)
        try:
            if self.door.port:
                self.door.connect()
            CALLERS[self.plan.kind](self)
        except (Ended, waiting.Ended):
            pass
        except HeldOn:
            problems.append("the door was still on %.0f s after it started"
                            % (time.monotonic() - self.door.started))
            self.door.sample_peak_rss()
            self.door.kill()
        except Exception as e:  # noqa: BLE001 - every session reports, none stops the run
            problems.append("%s: %s" % (type(e).__name__, e))
        finally:
            if self.door.caller:
                self.door.caller.hang_up()
            code = self.door.end(20)
            self.door.sample_peak_rss()
            self.door.close()
        door = self.door
        usage = door.rusage
        result = dict(name=self.plan.name, code=code, peak_kb=door.peak_rss_kb,
                      seconds=(door.ended_at or time.monotonic()) - door.started,
                      cpu=usage.ru_utime + usage.ru_stime if usage else None)
        result["problems"] = problems + self.judge(result)
        if not result["problems"]:
            shutil.rmtree(self.dir, ignore_errors=True)
        else:
            result["evidence"] = self.dir
        return result

    def judge(self, result):
        """The problems of the call's end; the time from the sysop's F9 or F6 to the end goes
        into `result`."""
        problems = []
        ended_at = self.door.ended_at
        limit = LIMIT_MINUTES * 60
        if result["code"] != 0:
            problems.append("exit code %r" % result["code"])
        if self.memory_goal_kb and result["peak_kb"] > self.memory_goal_kb:
            problems.append("peak %d KiB over the goal" % result["peak_kb"])
        if self.f9_at is not None:
            after = ended_at - self.f9_at if ended_at else None
            result["after"] = ("F9", after)
            if after is None or after > GRACE_S:
                problems.append("F9 did not end the call at once")
        elif self.f6_at is not None:
            after = ended_at - self.f6_at if ended_at else None
            result["after"] = ("F6", after)
            if after is None or after > GRACE_S:
                problems.append("the call went on after its time was taken away")
        elif not self.short and result["seconds"] > limit + GRACE_S:
            problems.append("ended %.0f s after the time limit" % (result["seconds"] - limit))
        elif self.short and result["seconds"] > SHORT_FORM_REAL_S:
            problems.append("took %.0f s of real time on the virtual clock" % result["seconds"])
        return problems
