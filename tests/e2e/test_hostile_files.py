"""Hostile files in the door's directory, through the built program: every case of the table
(zqnharness.hostile_files), each in a directory of its own. For every one the door ends by
itself (nothing blocks or spins), stays small, sends the caller no flood, and writes nothing
outside data1.dat ... data6.dat, userbase.dat and scores.dat: every other file of the
directory, and everything outside it, is as it was."""
import concurrent.futures
import io
import unittest

from zqnharness.gamefiles import WRITTEN
from zqnharness.hostile_files import CASES, Case, run_case


class HostileFiles(unittest.TestCase):
    def test_no_hostile_file_blocks_spins_or_writes_where_it_must_not(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            results = list(pool.map(run_case, CASES))
        report = io.StringIO()
        for hostile, problems in zip(CASES, results):
            for p in problems:
                print("%s: %s" % (hostile.name, p), file=report)
        self.assertEqual(report.getvalue(), "", "\n" + report.getvalue())


class TheChecksCanFail(unittest.TestCase):
    """The checks see a write they are there to find."""

    def test_a_changed_file_outside_the_writable_set_is_seen(self):
        # The door writes scores.dat at the end of every session: with it left out of the
        # files it may write, the check must see it.
        problems = run_case(Case("top ten written", lambda game, outside, demo: None),
                            writable=WRITTEN - {"scores.dat"})
        self.assertTrue(any(p.startswith("scores.dat:") for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
