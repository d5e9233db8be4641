"""The hostile-caller campaign in its short form, on the virtual clock: a negotiation storm
from a caller who never reads, Ctrl-S without Ctrl-Q (and the sysop's F9 through it), an
answer to the terminal check that never ends, and keys without end at the menu, the answer
prompt and the top ten; over telnet, sockets and standard streams, through the UART and the
FOSSIL driver. Each call must end in time and keep the door within 16 MB resident (a build
with AddressSanitizer has its memory measured, not judged)."""
import io
import unittest

from zqnharness import places
from zqnharness.hostile_callers.plans import memory_goal_kb, plans
from zqnharness.hostile_callers.runner import run


class ShortHostileCampaign(unittest.TestCase):
    def test_every_hostile_caller_is_held_to_the_limits(self):
        out = io.StringIO()
        results, faults = run(places.PROGRAM, places.DEMO, short=True, jobs=6, out=out,
                              memory_goal_kb=memory_goal_kb(places.PROGRAM))
        print(out.getvalue())
        self.assertEqual(len(results), len(plans(True)))
        self.assertEqual(faults, [], out.getvalue())


if __name__ == "__main__":
    unittest.main()
