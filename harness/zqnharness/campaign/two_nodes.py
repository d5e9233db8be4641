"""Two nodes started at the same moment on one directory: one plays, the other is turned away
with the in-use screen and exit code 13; afterwards the player's record is its after-image and
nothing is left behind."""
import random
import re

from .. import layout
from ..gamefiles import left_nothing, leftovers, remove_leftovers
from ..userbase import read_base, users
from .checks import check_base
from .visit import Visit


def play_on(player, plan, before_record):
    """The player goes on from the title screen, whose Enter prompt is shown already."""
    player.send("\r")
    if plan.expect_no_plays:
        # A caller without plays left today goes straight to the top ten.
        player.wait_text(layout.NO_PLAYS_LEFT + "|" + layout.TOP_TEN)
    else:
        player.to_menu()
        player.turn(random.Random(plan.seed), 0, before_record)
        player.send("q")
    player.save_requested = True
    player.to_top_ten()
    player.send("\r")


def run_two_nodes(cfg, plan, directory, rng):
    res = dict(plan=plan, problems=[], notes=[])
    before = read_base(directory)
    a = Visit(plan, cfg, directory)
    b = Visit(plan, cfg, directory, log_path=directory + ".b.log")
    a.companions, b.companions = [b], [a]
    problems = []
    codes = {}
    try:
        a.start()
        b.start()
        a.connect()
        b.connect()
        for s in (a, b):
            s.wait_text(layout.PRESS_ENTER)
        busy = [s for s in (a, b) if re.search(layout.IN_USE, s.caller.screen.text())]
        if len(busy) != 1:
            problems.append("%d of two nodes show the in-use screen" % len(busy))
        else:
            player = b if busy[0] is a else a
            busy[0].send("\r")
            codes["busy"] = busy[0].finish(10)
            if codes["busy"] != 13:
                problems.append("the turned-away node ended with %s, not 13" % codes["busy"])
            player.wait_text(layout.TITLE)
            try:
                play_on(player, plan, users(before)[plan.slot])
            except Exception as e:  # noqa: BLE001 - every failure is a finding
                problems.append("the playing node: %s" % e)
            codes["player"] = player.finish(20)
            if codes["player"] != 0:
                problems.append("the playing node ended with %s, not 0" % codes["player"])
            problems += check_base(directory, before, plan, player, "after")[0]
    except Exception as e:  # noqa: BLE001 - every failure is a finding
        problems.append("two nodes: %s: %s" % (type(e).__name__, e))
    finally:
        a.close()
        b.close()
    if not left_nothing(directory):
        problems.append("files left behind: %r" % leftovers(directory))
        remove_leftovers(directory)
    res["exit"] = codes
    res["problems"] = problems
    return res
