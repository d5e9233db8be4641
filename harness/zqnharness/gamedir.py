"""A game's directory as a sysop sets one up: the demo's files (the screens, the rules, the
question archive, door.cfg and zqn.ctl), a door configuration file of another board, the
control file zqn.ctl; and the question sources the archive is made from, which say what a
caller is asked and what answers it."""
import os
import shutil
import tempfile

from . import places


def copy_demo(directory, demo=None):
    demo = demo or places.DEMO
    for name in os.listdir(demo):
        shutil.copy(os.path.join(demo, name), directory)


def game_directory(with_demo=True, cleanup=None, demo=None):
    """A scratch directory, with the demo's files unless told; `cleanup` (a test's
    addCleanup) removes it afterwards."""
    directory = tempfile.mkdtemp(prefix="zqn-e2e-")
    if cleanup:
        cleanup(shutil.rmtree, directory, True)
    if with_demo:
        copy_demo(directory, demo)
    return directory


def write_door_cfg(directory, board_type, drop_directory=".", board="Zarquin Demo Board",
                   sysop="Demo Sysop", rate=0):
    lines = [board_type, drop_directory, board, sysop, str(rate)]
    with open(os.path.join(directory, "door.cfg"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))


def control_file(sysop, board, max_turns, times_per_day):
    """zqn.ctl as the sysop's set-up writes it: the sysop, the board, the turns of a play and
    the plays of a day."""
    return ("%s\r\n%s\r\n%d\r\n%d\r\n" % (sysop, board, max_turns, times_per_day)).encode("cp437")


def write_control(directory, *fields):
    with open(os.path.join(directory, "zqn.ctl"), "wb") as f:
        f.write(control_file(*fields))


def read_control_file(directory):
    with open(os.path.join(directory, "zqn.ctl"), "rb") as f:
        return f.read()


def read_control(directory):
    """(sysop, board, max_turns, times_per_day) of the directory's zqn.ctl."""
    sysop, board, turns, plays = read_control_file(directory).decode("cp437").split("\r\n")[:4]
    return sysop, board, int(turns), int(plays)


def read_questions(category):
    """The (question, answer) pairs of a category, in the order the game asks them."""
    path = os.path.join(places.QUESTION_SOURCES, "data%d.txt" % category)
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    return list(zip(lines[0::2], lines[1::2]))
