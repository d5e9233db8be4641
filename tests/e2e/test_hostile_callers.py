"""The hostile-caller campaign in its short form, on the virtual clock: a negotiation storm
from a caller who never reads, Ctrl-S without Ctrl-Q (and the sysop's F9 through it), an
answer to the terminal check that never ends, and keys without end at the menu, the answer
prompt and the top ten; over telnet, sockets and standard streams, through the UART and the
FOSSIL driver. Each call must end in time and keep the door within 16 MB resident."""
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import hostile_callers  # noqa: E402


def sanitized(program):
    """Built with AddressSanitizer: its shadow memory would count as the door's."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


class ShortHostileCampaign(unittest.TestCase):
    def test_every_hostile_caller_is_held_to_the_limits(self):
        out = io.StringIO()
        program = os.environ["ZQN21"]
        goal = None if sanitized(program) else hostile_callers.MEMORY_GOAL_KB
        results, faults = hostile_callers.run(program, os.environ["ZQN_DATA_DIR"], short=True,
                                              jobs=6, out=out, memory_goal_kb=goal)
        print(out.getvalue())
        self.assertEqual(len(results), len(hostile_callers.plans(True)))
        self.assertEqual(faults, [], out.getvalue())


if __name__ == "__main__":
    unittest.main()
