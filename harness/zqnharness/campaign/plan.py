"""What a session does, drawn from its own seed: the variant, the caller's line, the sysop's
console, the FOSSIL driver, the clock, the fault and its moment, the turns; the caller it
plays as; and the fixed set of sessions the short form always includes, whatever the seed."""
import time

from ..userbase import read_base, slot_for, users

FAULTS = ["hangup", "sighup", "sigterm", "sigkill"]
TURN_MOMENTS = ["reels", "question", "typing", "confirm", "scored"]
VARIANTS = {"play": 90, "diskfull": 2, "tmpfs": 2, "readonly": 2, "immutable": 2,
            "twonodes": 2, "hostilefile": 2}


def plan_session(rng, index, forced=None):
    """Picks what a session does. `forced` overrides fields (the short form's coverage)."""
    plan = {"index": index, "seed": rng.randrange(1 << 30)}
    plan["variant"] = rng.choices(list(VARIANTS), list(VARIANTS.values()))[0]
    plan["transport"] = rng.choices(["telnet", "stdio", "socket"], [50, 40, 10])[0]
    plan["console"] = rng.choice(["none", "none", "tty"])
    plan["fossil"] = rng.random() < 0.15
    plan["clock"] = "real" if rng.random() < 0.08 else "virtual"
    plan["fault"] = rng.choices(["none"] + FAULTS, [15, 25, 20, 20, 20])[0]
    plan["turns"] = rng.choices([0, 1, 2, 3, 10], [15, 40, 25, 15, 5])[0]
    if forced:
        plan.update(forced)
    if plan["variant"] != "play":
        plan["fault"] = "none"
        if plan["variant"] == "twonodes":
            plan["transport"] = "telnet"
        else:
            plan["console"] = "none"
    moments = ["listen", "probe", "title", "menu"] if plan["transport"] == "telnet" else \
        ["probe", "title", "menu"]
    for t in range(min(plan["turns"], 10)):
        moments += ["%s:%d" % (m, t) for m in TURN_MOMENTS]
    moments += ["quit", "topten", "shutdown"]
    if plan["fault"] == "none":
        plan["moment"] = "none"
    elif forced and "moment" not in forced:
        # Moments every session passes, the no-plays-left path included.
        plan["moment"] = rng.choice(["probe", "title", "write", "topten"])
    elif not forced:
        r = rng.random()
        if r < 0.2:
            plan["moment"] = "write"
        elif r < 0.35:
            plan["moment"] = "timer:%d" % rng.randint(0, 4000)
        else:
            plan["moment"] = rng.choice(moments)
    return plan


def choose_caller(rng, plan, directory, date, times_per_day):
    """A caller of the user base (at times in another letter case) or a new one; the record
    the game gives them, and whether they have plays left today."""
    base = users(read_base(directory))
    used = [u for u in base if u["used"]]
    if any(not u["used"] for u in base) and (rng.random() < 0.15 or not used):
        name = "New Caller %d" % rng.randrange(10 ** 6)
    else:
        name = rng.choice(used)["name"]
        if rng.random() < 0.2:
            name = name.upper()  # the same caller, another letter case
    plan["caller"] = name
    plan["slot"] = slot_for(base, name)
    plan["date"] = date
    rec = base[plan["slot"]]
    plan["expect_no_plays"] = bool(rec["used"] and rec["date"] == date
                                   and rec["times"] >= times_per_day)


def date_of(clock, base_day):
    """The day a session plays on: today on the real clock, else `base_day` days into 2027."""
    if clock == "real":
        t = time.localtime()
        return (t.tm_year, t.tm_mon, t.tm_mday)
    t = time.gmtime(time.mktime((2027, 1, 1, 12, 0, 0, 0, 0, -1)) + base_day * 86400)
    return (t.tm_year, t.tm_mon, t.tm_mday)


def short_form_sessions():
    """Sessions that the short form always includes, whatever the seed."""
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
