"""The kinds in which the door cannot write: the save cannot be written (a full disk, by a
file-size limit or a tiny tmpfs, or a user base that cannot be replaced), and then the old
file stays whole, the local console says so and the exit code is 255; or the whole directory
is read-only (a read-only bind mount, else an immutable directory), and then the flag cannot
be made: the local console says so, the log and standard error say which file and why, the
start fails with exit code 1 and nothing changes. A kind the machine cannot set up
(no mount, no chattr) is skipped and reported as such."""
import os
import shutil
import subprocess
import zipfile
from dataclasses import replace

from .. import places
from ..gamefiles import QUESTION_FILES, TEMP_NAME, left_nothing, leftovers, read_text, snapshot
from ..userbase import read_base, users
from .visit import Visit

ROOM_FOR_THE_FILES = 8000  # every question file fits; the user base (10,700 bytes) does not
PAGE = 4096
SMALL_BANK_PAIRS = 20  # a question file of this many pairs fits one page and the room above


def small_question_archive(directory):
    """Puts a question archive of the bank's first pairs in place of the whole one, so that
    the question files fit the room these kinds leave and only the save runs out of it.
    Returns the pages the six files take on a tmpfs."""
    pages = 0
    with zipfile.ZipFile(os.path.join(directory, "question.dat"), "w", zipfile.ZIP_DEFLATED) as z:
        for n in range(1, 7):
            with open(os.path.join(places.QUESTION_SOURCES, "data%d.txt" % n), encoding="ascii") as f:
                lines = f.read().splitlines()[:2 * SMALL_BANK_PAIRS]
            member = "\r\n".join(lines).encode("ascii")
            z.writestr("data%d.dat" % n, member)
            pages += -(-len(member) // PAGE)
    return pages


def quiet(*command):
    return subprocess.call(list(command), stderr=subprocess.DEVNULL) == 0


def full_tmpfs(directory, question_pages):
    """A copy of the game on a tiny tmpfs with room for the flag and the six question files
    (`question_pages`) and two pages more, not for the user base's replacement (3 pages);
    None if none can be mounted."""
    mounted = directory + ".tmpfs"
    os.makedirs(mounted, exist_ok=True)
    if not quiet("mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mounted):
        return None
    for name in os.listdir(directory):
        # What a kill left (question and temporary files) would free room once the door
        # starts; the room left below is measured for the installed game alone.
        if name not in QUESTION_FILES and not TEMP_NAME.match(name):
            shutil.copy(os.path.join(directory, name), mounted)
    st = os.statvfs(mounted)
    with open(os.path.join(mounted, "filler"), "wb") as f:
        f.write(b"\0" * (st.f_bavail * st.f_frsize - (question_pages + 3) * PAGE))
    return mounted


def run_write_failure(cfg, plan, directory, rng):
    # The visit goes through the menu to the save, as for a caller with plays left.
    plan = replace(plan, expect_no_plays=False)
    variant = plan.variant
    res = dict(plan=plan, problems=[], notes=[])
    run_dir = directory
    mounted = None
    userbase = os.path.join(directory, "userbase.dat")
    question_pages = small_question_archive(directory) if variant in ("tmpfs", "diskfull") else 0
    if variant == "tmpfs":
        mounted = full_tmpfs(directory, question_pages)
        if mounted is None:
            res["skipped"] = "cannot mount a tmpfs"
            return res
        run_dir = mounted
    elif variant == "immutable" and not quiet("chattr", "+i", userbase):
        res["skipped"] = "chattr +i does not work here"
        return res
    before = read_base(run_dir)
    s = Visit(plan, cfg, run_dir, log_path=directory + ".log")
    try:
        s.start(fsize_limit=ROOM_FOR_THE_FILES if variant == "diskfull" else None)
        s.play(users(before)[plan.slot])
        code = s.finish(20)
    except Exception as e:  # noqa: BLE001 - every failure is a finding
        s.problems.append("session: %s: %s" % (type(e).__name__, e))
        code = s.door.poll() if s.door else None
    finally:
        s.close()
        if variant == "immutable":
            quiet("chattr", "-i", userbase)
    problems = s.problems
    res["exit"] = code
    if code != 255:
        problems.append("exit code %s, expected 255 (the user base could not be written)"
                        % code)
    log = read_text(s.log_path)
    if "*** FILE WRITE ERROR ***" not in log:
        problems.append("no \"*** FILE WRITE ERROR ***\" on the local console; log: %r"
                        % log[-300:])
    if read_base(run_dir) != before:
        problems.append("userbase.dat changed although it could not be written")
    if not left_nothing(run_dir):
        problems.append("files left behind: %r" % leftovers(run_dir))
    if mounted:
        quiet("umount", mounted)
        os.rmdir(mounted)
    res["problems"] = problems
    return res


def read_only(directory):
    """The directory made read-only: (the path to run in, how), or (None, None)."""
    ro = directory + ".ro"
    os.makedirs(ro, exist_ok=True)
    if quiet("mount", "--bind", directory, ro):
        if quiet("mount", "-o", "remount,bind,ro", ro):
            return ro, "ro-bind"
        quiet("umount", ro)
    os.rmdir(ro)
    if quiet("chattr", "+i", directory):
        return directory, "immutable-dir"
    return None, None


def writable_again(directory, ro, how):
    if how == "ro-bind":
        quiet("umount", ro)
        os.rmdir(ro)
    else:
        quiet("chattr", "-i", directory)


def run_read_only(cfg, plan, directory, rng):
    res = dict(plan=plan, problems=[], notes=[])
    ro, how = read_only(directory)
    if how is None:
        res["skipped"] = "neither a read-only bind mount nor chattr +i works here"
        return res
    res["notes"].append(how)
    before = snapshot(directory)
    s = Visit(plan, cfg, ro, log_path=directory + ".log")
    code = None
    try:
        s.start()
        if plan.transport == "telnet":
            try:
                s.connect()
            except OSError:
                pass
        code = s.finish(10)
    except Exception as e:  # noqa: BLE001 - every failure is a finding
        s.problems.append("session: %s: %s" % (type(e).__name__, e))
    finally:
        s.close()
        writable_again(directory, ro, how)
    problems = s.problems
    res["exit"] = code
    if code != 1:
        problems.append("exit code %s, expected 1 (a start-up error)" % code)
    console = read_text(s.log_path)
    if "*** File Write Error ***" not in console:
        problems.append("no \"*** File Write Error ***\" on the local console; log: %r"
                        % console[-300:])
    if "start-up error: inuse.flg cannot be made in " not in console:
        problems.append("the log does not name the flag and why it cannot be made: %r" % console[-300:])
    if snapshot(directory) != before:
        problems.append("the read-only directory changed")
    res["problems"] = problems
    return res
