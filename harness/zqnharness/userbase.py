"""The user base "userbase.dat" as the game keeps it, and its rules. 100 records of 107 bytes:
the record's number, whether it is used, the name (80 characters and a zero in 81 bytes),
plays today, the score, the last play's date (year, day, month), and the position reached in
each of the six categories. A free record is named "ZQN v2.13", scores -100000 and carries
the day it was made. A caller gets the first record that is either the caller's (the letter
case of the name aside) or free."""
import os
import struct

RECORD = struct.Struct("<hh81shihbb6h")
RECORD_SIZE = RECORD.size
RECORDS = 100
BASE_SIZE = RECORD_SIZE * RECORDS
NAME_FIELD = 81
FREE_NAME = "ZQN v2.13"
FREE_SCORE = -100000


def pack_user(recnum, used, name, times, score, date, positions=(0,) * 6):
    year, mon, day = date
    raw = name.encode("cp437")[:NAME_FIELD - 1]
    return RECORD.pack(recnum, used, raw.ljust(NAME_FIELD, b"\0"), times, score, year, day, mon,
                       *positions)


def free_user(recnum, date):
    return pack_user(recnum, 0, FREE_NAME, 0, FREE_SCORE, date)


def unpack_user(raw):
    recnum, used, name, times, score, year, day, mon, *positions = RECORD.unpack(raw)
    return dict(recnum=recnum, used=used, name=name.split(b"\0")[0].decode("cp437"),
                times=times, score=score, date=(year, mon, day), positions=tuple(positions))


def records(base):
    """The raw records of a whole user base."""
    return [base[i * RECORD_SIZE:(i + 1) * RECORD_SIZE] for i in range(RECORDS)]


def users(base):
    return [unpack_user(r) for r in records(base)]


def read_base(directory):
    """The user base's bytes, or None when there is none."""
    try:
        with open(os.path.join(directory, "userbase.dat"), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write_base(directory, base):
    with open(os.path.join(directory, "userbase.dat"), "wb") as f:
        f.write(base)


def slot_for(unpacked, name):
    """The record the game gives the caller `name`, or None when the base is full."""
    key = name.encode("cp437").upper()
    for user in unpacked:
        if not user["used"] or user["name"].encode("cp437").upper() == key:
            return user["recnum"]
    return None
