"""The door's environment as a board's node gives it. It is built from the harness's own
environment without any name of the harness (ZQN21, ZQN_DATA_DIR, ZQN_CAMPAIGN_SEED, ...) and
without any setting of the door or of its launch scripts, so that the door reads exactly the
settings a test names and has no unknown ZQN_ variable to warn about; then a terminal type, a
UTF-8 locale and the machine's virtual clock at a fixed moment (a test names another clock, or
None to leave a name unset)."""
import os

HARNESS_AND_DOOR_PREFIXES = ("ZQN", "ZARQUIN_")
VIRTUAL_DATE = (2026, 12, 21)


def virtual_clock(date, at="10:00:00"):
    """The ZQN_CLOCK setting that starts the virtual clock on `date` (year, month, day)."""
    return "virtual:%04d-%02d-%02dT%s" % (date + (at,))


def door_environment(**settings):
    env = {k: v for k, v in os.environ.items() if not k.startswith(HARNESS_AND_DOOR_PREFIXES)}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
               ZQN_CLOCK=virtual_clock(VIRTUAL_DATE))
    for name, value in settings.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = str(value)
    return env
