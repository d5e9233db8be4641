"""What every measurement works with: the programs under test (the door, and with --before an
earlier build of it), the demo's files, the floor program to compare the start-up with, and a
scratch directory for the game directories they play in."""
import os
import shutil
import tempfile

from zqnharness.door import Door
from zqnharness.dropfiles import write_door_sys
from zqnharness.environment import door_environment
from zqnharness.process import Process


class Rig:
    def __init__(self, programs, demo, floor):
        self.programs = programs  # [(name, path)], the door under test first
        self.demo = demo
        self.floor = floor
        self.scratch = tempfile.mkdtemp(prefix="zqn-bench-")
        self.count = 0

    def directory(self, name):
        """A fresh game directory of the demo's files, with a drop file for the caller."""
        self.count += 1
        d = os.path.join(self.scratch, "%s-%d" % (name, self.count))
        shutil.copytree(self.demo, d)
        write_door_sys(d, "Bench Caller")
        return d

    @staticmethod
    def door(program, d, transport="telnet", sysop=False, args=("door.cfg",), connect=True):
        """A door on the real clock in its directory `d`."""
        return Door(d, args, transport=transport, sysop=sysop, program=program,
                    settings={"ZQN_CLOCK": None, "ZQN_LOG": d + ".log"}, connect=connect)

    @staticmethod
    def process(argv):
        """A program to compare with, started as the door is."""
        return Process(argv, None, door_environment())

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)
