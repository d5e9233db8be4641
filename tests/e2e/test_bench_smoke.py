"""The benchmarks still run: every one once in its small form, against the built door. Their
figures are not judged here (speed is measured by scripts/bench.sh, not by tests)."""
import os
import subprocess
import sys
import unittest

from zqnharness import places

BENCH = os.path.join(places.ROOT, "bench", "bench.py")


class BenchmarksRun(unittest.TestCase):
    def test_every_benchmark_runs_in_its_small_form(self):
        out = subprocess.run([sys.executable, BENCH, "--smoke", "--zqn", places.PROGRAM,
                              "--demo", places.DEMO],
                             capture_output=True, text=True, timeout=240)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        for figure in ("idle cpu", "key-to-echo", "throughput", "start-up", "peak resident memory",
                       "league: import", "league: q to the top ten",
                       "flood of plain bytes", "flood of telnet nops"):
            self.assertRegex(out.stdout.lower(), figure)


if __name__ == "__main__":
    unittest.main()
