"""The game's files as a session leaves them. What the door must not leave behind: the in-use
flag "inuse.flg" (a kill leaves it, as it always did), the question files data1.dat ...
data6.dat it extracts for a play, and the temporary files it writes beside a file it replaces
(".userbase.dat.zqn21-Ab12Cd" and the like). And a directory's snapshot, to tell what changed."""
import hashlib
import os
import re
import stat

FLAG = "inuse.flg"
QUESTION_FILES = frozenset("data%d.dat" % n for n in range(1, 7))
WRITTEN = QUESTION_FILES | {"userbase.dat", "scores.dat"}  # what a play may write
TEMP_NAME = re.compile(r"^\.(userbase\.dat|scores\.dat|zqn\.ctl|data[1-6]\.dat)\.zqn21-[A-Za-z0-9]{6}$",
                       re.IGNORECASE)
USERBASE_TEMP_PREFIX = ".userbase.dat."


def leftovers(directory):
    names = set(os.listdir(directory))
    return {"flag": FLAG in names,
            "questions": sorted(names & QUESTION_FILES),
            "temp": sorted(n for n in names if TEMP_NAME.match(n))}


def left_nothing(directory):
    left = leftovers(directory)
    return not (left["flag"] or left["questions"] or left["temp"])


def remove_flag(directory):
    """What a sysop does after a crash: the flag goes, and only the flag."""
    path = os.path.join(directory, FLAG)
    if os.path.exists(path):
        os.unlink(path)


def remove_leftovers(directory):
    for name in os.listdir(directory):
        if name == FLAG or name in QUESTION_FILES or TEMP_NAME.match(name):
            os.unlink(os.path.join(directory, name))


def snapshot(directory):
    """Every entry of `directory`: its kind and, for a file, its content's digest."""
    out = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            out[name] = ("link", os.readlink(path))
        elif stat.S_ISREG(st.st_mode):
            with open(path, "rb") as f:
                out[name] = ("file", hashlib.sha1(f.read()).hexdigest())
        else:
            out[name] = (stat.S_IFMT(st.st_mode), None)
    return out


def read_text(path):
    """A log or a stream's text as written (UTF-8), or "" when there is no such file."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""
