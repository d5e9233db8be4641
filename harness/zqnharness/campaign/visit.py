"""A caller's visit with at most one fault at a chosen moment: the door started on the plan's
line and console, the caller playing through the title, the menu and its turns (answering
right or wrong, in two halves) to the top ten; and the fault made when its moment comes, at a
named point of the visit, after a time, or while the user base's replacement file exists
(the door stopped for that moment)."""
import collections
import os
import random
import re
import signal
import time

from .. import layout, waiting
from ..door import Door
from ..environment import virtual_clock
from ..gamedir import read_questions
from ..gamefiles import USERBASE_TEMP_PREFIX
from .watch import CreationWatch

QUESTIONS = {c: read_questions(c) for c in layout.CATEGORY_KEYS}
SIGNALS = {"sighup": signal.SIGHUP, "sigterm": signal.SIGTERM, "sigkill": signal.SIGKILL}
SESSION_LIMIT = 60  # seconds of real time for a whole visit


class Injected(Exception):
    """The fault has been made; the caller stops playing."""


class Visit:
    def __init__(self, plan, cfg, directory, log_path=None):
        self.plan = plan
        self.cfg = cfg
        self.dir = directory
        self.log_path = log_path or directory.rstrip("/") + ".log"
        self.door = None
        self.watch = None
        self.injected = None          # the moment the fault was made at
        self.alive_at_injection = None
        self.faulted_at = None
        self.save_requested = False   # the key that leads to the save has gone out
        self.topten_seen = False
        self.in_write = False         # the fault hit while the replacement file existed
        self.score = None
        self.turns = 0
        self.played = collections.Counter()  # questions asked per category
        self.problems = []
        self.deadline = None
        self.rss_sampled = 0
        # Other visits running at the same time: their callers are read (and so answer their
        # door's terminal check) while this one waits.
        self.companions = []

    @property
    def caller(self):
        return self.door.caller if self.door else None

    def settings(self):
        """The machine's settings for this visit (the line comes with the door's transport)."""
        s = self.plan
        return {"ZQN_CONSOLE": s.console, "ZQN_LOG": self.log_path,
                "ZQN_FOSSIL": "1" if s.fossil else None,
                "ZQN_CLOCK": virtual_clock(s.date) if s.clock == "virtual" else None}

    def start(self, fsize_limit=None):
        if os.path.exists(self.log_path):
            os.unlink(self.log_path)
        self.watch = CreationWatch(self.dir)
        self.door = Door(self.dir, transport=self.plan.transport,
                         sysop=self.plan.console == "tty", settings=self.settings(),
                         program=self.cfg.zqn, connect=False, fsize_limit=fsize_limit,
                         stderr_path=self.log_path + ".err")
        self.deadline = time.monotonic() + SESSION_LIMIT

    def connect(self):
        if self.caller is None:
            self.door.connect()

    # Waiting: everything that can arrive is taken in; the fault's moment may come.
    def pump(self, wait=0.02):
        terminals = self.door.terminals()
        for other in self.companions:
            if other.door:
                terminals += other.door.terminals()
        waiting.pump(terminals, wait, [self.watch.fd])
        now = time.monotonic()
        if now - self.rss_sampled > 0.1:
            self.rss_sampled = now
            self.door.sample_peak_rss()
        created = [n for n in self.watch.names() if n.startswith(USERBASE_TEMP_PREFIX)]
        moment = self.plan.moment
        if created and moment == "write" and self.injected is None:
            self.inject_in_write(created[0])
        if moment.startswith("timer:") and self.injected is None:
            if now >= self.door.started + int(moment[6:]) / 1000.0:
                self.wait_for_handlers()
                self.inject("timer")
        if now > self.deadline:
            raise TimeoutError("session took over %d s" % SESSION_LIMIT)

    def wait_until(self, predicate, what, timeout=15):
        waiting.until(predicate, what, self.pump, self.door.running, timeout, self.door.screens)

    def wait_text(self, pattern, timeout=15):
        rx = re.compile(pattern)
        self.wait_until(lambda: rx.search(self.caller.screen.text()), repr(pattern), timeout)

    def send(self, keys):
        self.caller.send(keys)

    def checkpoint(self, name):
        if self.plan.moment == name and self.injected is None:
            if name == "listen":
                self.wait_for_handlers()
            self.inject(name)

    def wait_for_handlers(self):
        """A signal in the first moments of the program, before it has installed its
        hang-up handlers, kills it as any program; the campaign's moments come after."""
        end = time.monotonic() + 5
        while self.door.alive() and time.monotonic() < end and not (
                self.door.catches(signal.SIGHUP) and self.door.catches(signal.SIGTERM)):
            time.sleep(0.001)

    def inject(self, moment):
        self.injected = moment
        self.alive_at_injection = self.door.alive()
        self.faulted_at = time.monotonic()
        fault = self.plan.fault
        if fault == "hangup":
            if self.caller is None and self.plan.transport == "telnet":
                try:
                    self.connect()
                except OSError:
                    pass
            if self.caller:
                self.caller.hang_up()
        else:
            self.door.signal(SIGNALS[fault])
        raise Injected(moment)

    def inject_in_write(self, name):
        """Stops the door while its replacement file exists, makes the fault, lets it go on."""
        if not self.door.alive():
            return
        os.kill(self.door.pid, signal.SIGSTOP)
        self.in_write = os.path.exists(os.path.join(self.dir, name))
        try:
            self.inject("write")
        except Injected:
            pass
        os.kill(self.door.pid, signal.SIGCONT)
        raise Injected("write")

    # What the caller's screen shows.
    def offered(self):
        return layout.offered(self.caller.screen)

    def score_box(self):
        return layout.score(self.caller.screen)

    # The caller's visit.
    def play(self, before_record):
        s = self.plan
        rng = random.Random(s.seed ^ 0x5EED)
        self.checkpoint("listen")
        if s.transport == "telnet":
            self.connect()
        if s.moment == "probe":
            self.caller.answer_probe = False
            self.wait_until(lambda: self.caller.probe_at is not None, "the ANSI probe")
            self.inject("probe")
        self.wait_text(layout.PRESS_ENTER)
        if re.search(layout.IN_USE, self.caller.screen.text()):
            raise AssertionError("the in-use screen in a session of its own")
        self.checkpoint("title")
        self.save_requested = s.expect_no_plays
        self.send("\r")
        if s.expect_no_plays:
            self.wait_text(layout.NO_PLAYS_LEFT + "|" + layout.TOP_TEN)
        else:
            self.to_menu()
            self.checkpoint("menu")
            for turn in range(s.turns):
                self.turn(rng, turn, before_record)
                if self.turns >= self.cfg.max_turns:
                    break
            if self.turns < self.cfg.max_turns:
                self.save_requested = True
                self.send("q")
                self.checkpoint("quit")
        self.to_top_ten()
        self.topten_seen = True
        self.checkpoint("topten")
        self.send("\r")
        self.checkpoint("shutdown")

    def to_menu(self):
        self.wait_text(layout.MENU)
        self.wait_until(lambda: self.score_box() is not None, "the score box")
        self.score = self.score_box()

    def to_top_ten(self):
        self.wait_text(layout.TOP_TEN, timeout=20)
        self.wait_text(layout.PRESS_ENTER)

    def turn(self, rng, turn, before_record):
        self.send("s")
        self.wait_until(lambda: self.offered(), "the lit categories")
        values = self.offered()
        cat = rng.choice(sorted(values))
        value = values[cat]
        self.checkpoint("reels:%d" % turn)
        self.send(layout.CATEGORY_KEYS[cat])
        self.wait_until(lambda: layout.asks_answer(self.caller.screen), "the answer mask")
        self.checkpoint("question:%d" % turn)
        pairs = QUESTIONS[cat]
        position = before_record["positions"][cat - 1] + self.played[cat]
        self.played[cat] += 1
        question, answer = pairs[position % len(pairs)]
        shown = layout.question(self.caller.screen)
        if not " ".join(question.split()).startswith(shown[:40]):
            self.problems.append("turn %d: the question shown is not the caller's next one "
                                 "(%r, expected %r)" % (turn, shown[:50], question[:50]))
        right = rng.random() < 0.6
        typed = answer if right else "zz" + answer[:8] + "q"
        half = len(typed) // 2
        self.send(typed[:half])
        self.checkpoint("typing:%d" % turn)
        self.send(typed[half:] + "\r")
        self.wait_text(layout.KEEP_ANSWER)
        self.checkpoint("confirm:%d" % turn)
        self.turns += 1
        last = self.turns >= self.cfg.max_turns
        if last:
            self.save_requested = True
        self.send("y")
        self.score += value if right else -value
        if not last:
            expected = self.score
            self.wait_until(lambda: self.score_box() == expected and "Keep" not in
                            self.caller.screen.row(23), "the new score %d" % expected)
        self.checkpoint("scored:%d" % turn)

    def finish(self, timeout):
        """Waits for the door to end; a door that stays is a fault."""
        code = self.door.end(timeout)
        if code is None:
            self.problems.append("the door did not end within %.0f s%s" % (
                timeout, " of the fault" if self.injected else ""))
            self.door.kill()
            code = self.door.poll()
        return code

    def close(self):
        if self.door:
            self.door.close()
        if self.watch:
            self.watch.close()
