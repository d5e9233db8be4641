"""The hang-up and crash campaign in its short form: a few dozen varied remote sessions,
every kind of fault and every variant at least once; any fault found fails."""
import io
import os
import random
import shutil
import sys
import tempfile
import unittest

from zqnharness import places
from zqnharness.campaign.checks import check_base
from zqnharness.campaign.plan import Plan
from zqnharness.campaign.runner import run
from zqnharness.campaign.visit import Visit
from zqnharness.userbase import RECORD_SIZE, free_user, pack_user, write_base

DATE = (2027, 1, 1)


class Checker(unittest.TestCase):
    """The checks themselves see the damage they are there to find."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zqn-check-")
        self.before = b"".join([pack_user(0, 1, "Ada Lovelace", 1, 100, DATE)] +
                               [free_user(i, DATE) for i in range(1, 100)])
        self.plan = Plan(index=0, seed=0, slot=0, caller="Ada Lovelace", date=DATE)
        self.session = Visit(self.plan, None, self.dir)
        self.session.score, self.session.turns = 150, 1
        self.session.played[1] = 1

    def tearDown(self):
        shutil.rmtree(self.dir)

    def check(self, after, expect):
        write_base(self.dir, after)
        return check_base(self.dir, self.before, self.plan, self.session, expect)

    def test_cases(self):
        after = pack_user(0, 1, "Ada Lovelace", 2, 150, DATE, (1, 0, 0, 0, 0, 0))
        other = pack_user(1, 1, "Intruder", 0, 5, DATE)
        rest = self.before[RECORD_SIZE:]
        cases = [  # (file, expected image, problems expected)
            (self.before, "before", False),
            (self.before, "after", True),
            (after + rest, "after", False),
            (after + rest, "either", False),
            (after + rest, "before", True),
            (pack_user(0, 1, "Ada Lovelace", 2, 250, DATE) + rest, "after", True),
            (self.before[:RECORD_SIZE] + other + self.before[2 * RECORD_SIZE:], "before", True),
            (self.before[:-1], "either", True),
        ]
        for data, expect, bad in cases:
            problems, _ = self.check(data, expect)
            self.assertEqual(bool(problems), bad, (expect, problems))

    def test_a_session_that_changes_nothing_has_its_before_image_as_after_image(self):
        self.session.score, self.session.turns = 100, 0
        self.session.played.clear()
        problems, image = self.check(self.before, "after")
        self.assertEqual((problems, image), ([], "after"))


class ShortCampaign(unittest.TestCase):
    def test_varied_sessions_find_no_fault(self):
        out = io.StringIO()
        seed = int(os.environ.get("ZQN_CAMPAIGN_SEED", random.randrange(1 << 20)))
        # Printed before the run, so that a failure (or a hang) can be replayed.
        print("the short campaign's seed: %d (ZQN_CAMPAIGN_SEED=%d replays it)" % (seed, seed),
              file=sys.stderr, flush=True)
        _, faults = run(sessions=26, seed=seed, jobs=4, zqn=places.PROGRAM, demo=places.DEMO,
                        short=True, out=out)
        print(out.getvalue())
        self.assertEqual(faults, [], "seed %d:\n%s" % (seed, out.getvalue()))


if __name__ == "__main__":
    unittest.main()
