"""Which kind of session plays a plan's variant; the hostile-file variant plays a case of the
hostile-files table, chosen by the session's seed, in a directory of its own."""
from .. import hostile_files
from .play import run_play
from .two_nodes import run_two_nodes
from .unwritable import run_read_only, run_write_failure


def run_hostile_file(cfg, plan, directory, rng):
    """The door must end by itself, stay small and write nothing but the game's own files."""
    chosen = hostile_files.CASES[plan.seed % len(hostile_files.CASES)]
    return dict(plan=plan, problems=hostile_files.run_case(chosen, cfg.zqn, cfg.demo),
                notes=[chosen.name])


KINDS = {"play": run_play, "diskfull": run_write_failure, "tmpfs": run_write_failure,
         "immutable": run_write_failure, "readonly": run_read_only, "twonodes": run_two_nodes,
         "hostilefile": run_hostile_file}

# Kinds after which a start has not held the flag in the worker's directory: the read-only
# directory cannot take it, the tmpfs variant works on a copy, a hostile file plays in a
# directory of its own.
NO_FLAG_HELD = {"readonly", "tmpfs", "hostilefile"}


def run_session(cfg, plan, directory, rng):
    return KINDS[plan.variant](cfg, plan, directory, rng)
