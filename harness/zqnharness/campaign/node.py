"""A worker's game directory: the demo's files and a user base of a few callers from a pool,
some of whom have played today; laid out afresh when the base fills up or after a fault has
been reported (its evidence kept first)."""
import os
import shutil

from ..gamedir import copy_demo
from ..userbase import RECORDS, free_user, pack_user, read_base, users, write_base

CALLERS = ["Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra", "Barbara Liskov",
           "Donald Knuth", "Frances Allen", "Ken Thompson"]
FULL = 60  # callers in the base before it is laid out afresh


def fresh_base(rng, date, callers):
    """A user base with the first `callers` of the pool in it."""
    out = []
    for i in range(RECORDS):
        if i < callers:
            day = date if rng.random() < 0.3 else (date[0] - 1, 12, 28)
            times = rng.choice([0, 1, 2, 3]) if day == date else rng.randint(0, 3)
            positions = tuple(rng.randint(0, 5) for _ in range(6))
            out.append(pack_user(i, 1, CALLERS[i], times, rng.randint(-500, 2000), day,
                                 positions))
        else:
            out.append(free_user(i, date))
    return b"".join(out)


def prepare_directory(directory, demo, rng, date):
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)
    copy_demo(directory, demo)
    write_base(directory, fresh_base(rng, date, rng.randint(3, len(CALLERS) - 1)))


def needs_preparing(directory):
    base = read_base(directory)
    return base is None or sum(u["used"] for u in users(base)) > FULL
