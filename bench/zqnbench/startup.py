"""Start-up: from the spawn until the status line stands on the sysop's terminal, beside a
trivial curses program drawing one line started the same way (the floor); and on the caller's
side, from the connect to the terminal check and to the first byte of the title screen."""
import os
import select
import socket
import time

from zqnharness import layout
from zqnharness.environment import door_environment
from zqnharness.process import Process
from zqnharness.terminals import LineCaller, SysopTerminal, open_pty

from .report import row
from .stats import median, spread


def measure(rig, runs):
    with open(os.path.join(rig.demo, "1.ans"), "rb") as f:
        first_title = f.read()[:24]
    figures = {name: ([], [], []) for name, _ in rig.programs}
    floor = []
    for _ in range(runs):
        if rig.floor:
            floor.append(floor_time(rig.floor))
        for name, path in rig.programs:
            to_status, to_probe, to_title = figures[name]
            d = rig.directory("startup")
            t_spawn = time.monotonic()
            door = rig.door(path, d, sysop=True, connect=False)
            caller = quick_connect(door.port)
            door.caller = caller
            t_conn = time.monotonic()
            t_status = None
            while first_title not in caller.received and caller.open:
                rl, _, _ = select.select([caller.fd, door.sysop.fd], [], [], 2)
                if door.sysop.fd in rl:
                    door.sysop.read_ready()
                    status = door.sysop.screen.row(layout.STATUS_CALLER_ROW)
                    if t_status is None and "Bench Caller" in status:
                        t_status = time.monotonic()
                if caller.fd in rl:
                    caller.read_ready()
            t_title = time.monotonic()
            to_status.append((t_status or float("nan")) - t_spawn)
            to_probe.append(caller.probe_at - t_conn if caller.probe_at else float("nan"))
            to_title.append(t_title - t_conn)
            door.close()
    cmp_ = ("ncurses line: %s" % spread(floor, " ms", 1e3, 1)) if floor else "no floor program"
    for name, _ in rig.programs:
        to_status, to_probe, to_title = figures[name]
        row("start-up: spawn to status line (sysop)", name, spread(to_status, " ms", 1e3, 1),
            cmp_, "median <= 15 ms", median(to_status) <= 0.015)
        row("start-up: connect to the ANSI probe", name, spread(to_probe, " ms", 1e3, 1),
            "", "", None)
        row("start-up: connect to first byte of 1.ans", name, spread(to_title, " ms", 1e3, 0),
            "includes the probe's 1 s quiet wait", "", None)


def quick_connect(port, timeout=10):
    """A telnet caller that connects as soon as the door listens (tries every 0.2 ms)."""
    deadline = time.monotonic() + timeout
    while True:
        sock = socket.socket()
        try:
            sock.connect(("127.0.0.1", port))
            break
        except OSError:
            sock.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.0002)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return LineCaller(sock.fileno(), telnet=True, owner=sock)


def floor_time(program):
    """Spawn to the line drawn by the trivial curses program, seen on its terminal."""
    master, slave = open_pty()
    term = SysopTerminal(master, slave)
    t0 = time.monotonic()
    p = Process([program], None, door_environment(), stdin=slave, stdout=slave,
                controlling=slave)
    seen = float("nan")
    deadline = t0 + 10
    while time.monotonic() < deadline:
        rl, _, _ = select.select([term.fd], [], [], 1)
        if rl:
            term.read_ready()
            if "Bench Caller" in term.screen.row(layout.STATUS_CALLER_ROW):
                seen = time.monotonic() - t0
                break
    p.kill()
    term.close()
    return seen
