"""A caller who floods the line at the menu, with plain bytes or telnet NOP commands, from a
thread, as fast as the connection takes them: the door's CPU over the flood once the
connection's buffers are full, and how fast the door took the caller's bytes."""
import os
import select
import socket
import threading
import time

from zqnharness import layout

from .report import row
from .stats import median, spread
from .usage import Usage

KINDS = (("plain bytes", b"x" * 4096), ("telnet NOPs", b"\xff\xf1" * 2048))


def measure(rig, runs, seconds):
    figures = {(name, kind): ([], []) for name, _ in rig.programs for kind, _ in KINDS}
    for _ in range(runs):
        for name, path in rig.programs:
            for kind, chunk in KINDS:
                cpu, rate = figures[(name, kind)]
                c, r = flood_once(rig, path, chunk, seconds)
                cpu.append(c)
                rate.append(r)
    for kind, _ in KINDS:
        for name, _ in rig.programs:
            cpu, rate = figures[(name, kind)]
            row("flood of %s at the menu, %d s: CPU" % (kind, seconds), name,
                spread(cpu, " %", digits=2), "", "median <= 3 % of a core",
                median(cpu) <= 3)
            row("  bytes the door took in", name, spread(rate, " KB/s", 1 / 1024, 1),
                "the line's rate: 38400 bit/s, 3.75 KB/s", "", None)


def flood_once(rig, path, chunk, seconds):
    """One flood of `chunk`s: the door's CPU in % of a core, and the bytes a second it took."""
    door = rig.door(path, rig.directory("flood"))
    door.caller_shows(layout.PRESS_ENTER, timeout=20)
    door.caller.send("\r")
    door.caller_shows(layout.MENU, timeout=20)
    sent, stop = [0], threading.Event()
    flooder = socket.socket(fileno=os.dup(door.caller.fd))
    flooder.setblocking(False)

    def flood():
        while not stop.is_set():
            if not select.select([], [flooder], [], 0.1)[1]:
                continue
            try:
                sent[0] += flooder.send(chunk)
            except BlockingIOError:
                pass
            except OSError:
                return

    t = threading.Thread(target=flood, daemon=True)
    t.start()
    # The flood under way, until the connection's buffers are full: from then on the flooder
    # gets rid of only what the door reads.
    door.caller.pump(2)
    usage = Usage(door.pid)
    cpu0, _ = usage.sample()
    read0, t0 = bytes_read(flooder), time.monotonic()
    while time.monotonic() - t0 < seconds:
        door.caller.pump(0.2)  # the caller reads what the door sends
    cpu1, _ = usage.sample()
    wall = time.monotonic() - t0
    taken = bytes_read(flooder) - read0
    stop.set()
    t.join(5)
    flooder.close()
    door.close()
    return 100 * (cpu1 - cpu0) / wall, taken / wall


def bytes_read(sock):
    """The bytes that the peer of a loopback TCP connection has read so far: what reached it
    (tcp_info's tcpi_bytes_acked) less what waits in its receive queue (/proc/net/tcp)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 192)
    acked = int.from_bytes(info[120:128], "little")
    ours, theirs = sock.getsockname()[1], sock.getpeername()[1]
    with open("/proc/net/tcp") as f:
        for entry in f.read().splitlines()[1:]:
            fields = entry.split()
            local, remote = int(fields[1].split(":")[1], 16), int(fields[2].split(":")[1], 16)
            if (local, remote) == (theirs, ours):
                return acked - int(fields[4].split(":")[1], 16)
    return acked
