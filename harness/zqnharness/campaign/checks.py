"""What the campaign checks after a session: the user base whole, every other caller's record
as it was, and the caller's record either as it was (the before-image) or as this session's
save makes it (the after-image); and, after a kill that left the flag, that the next start
takes the flag over (nobody holds it any more), says so in the log, and removes what the kill
left."""
from .. import layout
from ..gamefiles import leftovers, read_text
from ..userbase import BASE_SIZE, RECORDS, read_base, records, unpack_user
from .plan import Plan
from .visit import QUESTIONS, Visit


def after_image_problems(rec, slot, plan, session, before):
    """Why a changed caller's record is not what this session's save makes of it."""
    problems = []
    want_times = before["times"] if before["date"] == plan.date and before["used"] else 0
    if session.turns > 0:
        want_times += 1
    if (rec["recnum"], rec["used"], rec["name"]) != (slot, 1, plan.caller):
        problems.append("identity %r" % ((rec["recnum"], rec["used"], rec["name"]),))
    if rec["date"] != plan.date:
        problems.append("date %r, expected %r" % (rec["date"], plan.date))
    if rec["times"] != want_times:
        problems.append("plays today %d, expected %d" % (rec["times"], want_times))
    start_score = before["score"] if before["used"] else 0
    want_score = session.score if session.score is not None else start_score
    if rec["score"] != want_score:
        problems.append("score %d, expected %d" % (rec["score"], want_score))
    for c in layout.CATEGORY_KEYS:
        old = before["positions"][c - 1] if before["used"] else 0
        n = session.played[c]
        if rec["positions"][c - 1] != old + n and not (old + n >= len(QUESTIONS[c])):
            problems.append("position %d is %d, expected %d" % (c, rec["positions"][c - 1],
                                                               old + n))
    return problems


def check_base(directory, before, plan, session, expect):
    """expect: 'before', 'after' or 'either'. Returns (problems, which image stands)."""
    after = read_base(directory)
    if after is None:
        return ["userbase.dat is gone"], None
    if len(after) != BASE_SIZE:
        return ["userbase.dat is %d bytes" % len(after)], None
    slot = plan.slot
    old, new = records(before), records(after)
    problems = ["record %d (another caller's) changed" % i
                for i in range(RECORDS) if i != slot and old[i] != new[i]]
    if new[slot] == old[slot]:
        # A session that changes nothing of the record (no turn, same day, same name) has
        # an after-image equal to its before-image.
        same = not after_image_problems(unpack_user(old[slot]), slot, plan, session,
                                        unpack_user(old[slot]))
        image = "before" if not same or expect == "before" else "after"
    else:
        image = "after"
        problems += ["caller's record: " + p for p in after_image_problems(
            unpack_user(new[slot]), slot, plan, session, unpack_user(old[slot]))]
    if expect != "either" and image != expect:
        problems.append("the caller's record shows the %s-image; expected the %s-image"
                        % (image, expect))
    return problems, image


def check_taken_over_start(cfg, directory, rng, left, index):
    """After a kill that left the flag: the next start takes it over and plays (its caller
    hangs up at the title), the log says so, and what the kill left is gone. `index`: the
    killed session's."""
    plan = Plan(index=index, seed=rng.randrange(1 << 30), transport="telnet", console="none",
                fossil=False, clock="virtual", date=(2027, 1, 1), fault="none", moment="none")
    s = Visit(plan, cfg, directory)
    problems = []
    before = read_base(directory)
    try:
        s.start()
        s.connect()
        s.wait_text(layout.PRESS_ENTER)
        s.door.caller.hang_up()
        code = s.finish(10)
        if code != 0:
            problems.append("a start after a kill that hung up at the title ended with %s, not 0" % code)
    except Exception as e:  # noqa: BLE001 - every failure is a finding
        problems.append("start after a kill: %s" % e)
    finally:
        s.close()
    if read_base(directory) != before:
        problems.append("the start after a kill changed userbase.dat although its caller hung up")
    if "taken over" not in read_text(s.log_path):
        problems.append("the start after a kill did not say that it took the flag over")
    now = leftovers(directory)
    if now["flag"]:
        problems.append("the start after a kill left the flag")
    kept = sorted(set(left["temp"]) & set(now["temp"]))
    if kept:
        problems.append("the start after a kill left the kill's temporary files: %s" % kept)
    return problems
