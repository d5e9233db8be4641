"""What a session does, drawn from its own seed: the variant, the caller's line, the sysop's
console, the FOSSIL driver, the clock, the fault and its moment, the turns; the caller it
plays as; and the fixed set of sessions the short form always includes, whatever the seed."""
import time
from dataclasses import dataclass, replace

from ..userbase import read_base, slot_for, users

FAULTS = ["hangup", "sighup", "sigterm", "sigkill"]
TURN_MOMENTS = ["reels", "question", "typing", "confirm", "scored"]
VARIANTS = {"play": 90, "diskfull": 2, "tmpfs": 2, "readonly": 2, "immutable": 2,
            "twonodes": 2, "hostilefile": 2}


@dataclass(frozen=True)
class Plan:
    """What one session does. `plan_session` draws the first fields from the session's seed;
    `choose_caller` fills in the caller's, once the node's user base is known."""
    index: int                 # the session's number in the run
    seed: int                  # the session's own seed: the caller's picks and answers,
    #                            the hostile file a "hostilefile" session plays
    variant: str = "play"      # the kind of session, one of VARIANTS
    transport: str = "telnet"  # the caller's line: "telnet", "stdio" or "socket"
    console: str = "none"      # the sysop's console: "none" or "tty"
    fossil: bool = False       # the line through the FOSSIL driver instead of the UART
    clock: str = "virtual"     # the machine's clock: "virtual" or "real"
    fault: str = "none"        # "none" or one of FAULTS
    turns: int = 0             # the turns the caller means to play
    moment: str = "none"       # when the fault is made: one of `moments`, "write" (while
    #                            the replacement file exists), "timer:MS" or "none"
    caller: str | None = None  # the name the caller gives (at times in another letter case)
    slot: int | None = None    # the caller's record in the user base
    date: tuple[int, int, int] | None = None  # the day the session plays on
    expect_no_plays: bool = False  # the caller has no plays left today


def plan_session(rng, index, forced=None):
    """Picks what a session does. `forced` overrides fields by name (the short form's
    coverage). The draws keep their order, so that a seed plays the same sessions."""
    plan = Plan(index=index, seed=rng.randrange(1 << 30),
                variant=rng.choices(list(VARIANTS), list(VARIANTS.values()))[0],
                transport=rng.choices(["telnet", "stdio", "socket"], [50, 40, 10])[0],
                console=rng.choice(["none", "none", "tty"]),
                fossil=rng.random() < 0.15,
                clock="real" if rng.random() < 0.08 else "virtual",
                fault=rng.choices(["none"] + FAULTS, [15, 25, 20, 20, 20])[0],
                turns=rng.choices([0, 1, 2, 3, 10], [15, 40, 25, 15, 5])[0])
    if forced:
        plan = replace(plan, **forced)
    if plan.variant == "twonodes":
        plan = replace(plan, fault="none", transport="telnet")
    elif plan.variant != "play":
        plan = replace(plan, fault="none", console="none")
    if plan.fault == "none":
        return replace(plan, moment="none")
    if forced and "moment" not in forced:
        # Moments every session passes, the no-plays-left path included.
        return replace(plan, moment=rng.choice(["probe", "title", "write", "topten"]))
    if forced:
        return plan
    r = rng.random()
    if r < 0.2:
        return replace(plan, moment="write")
    if r < 0.35:
        return replace(plan, moment="timer:%d" % rng.randint(0, 4000))
    return replace(plan, moment=rng.choice(moments(plan)))


def moments(plan):
    """The named points of the plan's visit, in the order the visit passes them."""
    out = ["listen", "probe", "title", "menu"] if plan.transport == "telnet" else \
        ["probe", "title", "menu"]
    for t in range(min(plan.turns, 10)):
        out += ["%s:%d" % (m, t) for m in TURN_MOMENTS]
    return out + ["quit", "topten", "shutdown"]


def choose_caller(rng, plan, directory, date, times_per_day):
    """The plan with its caller: one of the user base (at times in another letter case) or a
    new one, the record the game gives them, and whether they have plays left today."""
    base = users(read_base(directory))
    used = [u for u in base if u["used"]]
    if any(not u["used"] for u in base) and (rng.random() < 0.15 or not used):
        name = "New Caller %d" % rng.randrange(10 ** 6)
    else:
        name = rng.choice(used)["name"]
        if rng.random() < 0.2:
            name = name.upper()  # the same caller, another letter case
    slot = slot_for(base, name)
    rec = base[slot]
    return replace(plan, caller=name, slot=slot, date=date,
                   expect_no_plays=bool(rec["used"] and rec["date"] == date
                                        and rec["times"] >= times_per_day))


def date_of(clock, base_day):
    """The day a session plays on: today on the real clock, else `base_day` days into 2027."""
    if clock == "real":
        t = time.localtime()
        return (t.tm_year, t.tm_mon, t.tm_mday)
    t = time.gmtime(time.mktime((2027, 1, 1, 12, 0, 0, 0, 0, -1)) + base_day * 86400)
    return (t.tm_year, t.tm_mon, t.tm_mday)


def short_form_sessions():
    """Sessions that the short form always includes, whatever the seed: for each, the fields
    of its plan that it sets (keyword arguments of `Plan`)."""
    forced = []
    for transport in ("telnet", "stdio"):
        for fault in FAULTS:
            forced.append(dict(variant="play", transport=transport, fault=fault))
    forced += [dict(variant="play", transport="telnet", fault="sigkill", moment="write",
                    turns=1),
               dict(variant="play", transport="stdio", fault="sighup", moment="write",
                    turns=1),
               dict(variant="play", transport="telnet", fault="sigkill", moment="menu"),
               dict(variant="play", transport="socket", fault="none", turns=1),
               dict(variant="play", transport="telnet", fault="none", console="tty",
                    fossil=True, turns=2),
               dict(variant="diskfull"), dict(variant="tmpfs"), dict(variant="readonly"),
               dict(variant="immutable"), dict(variant="twonodes"), dict(variant="hostilefile")]
    return forced
