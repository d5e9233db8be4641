"""Output throughput: a large ANSI file as the title screen, shown non-stop to a telnet
caller reading as fast as it can, beside the same bytes written directly to a loopback
socket."""
import os
import random
import socket
import threading
import time

from .report import row
from .stats import median, spread


def ansi_file(megabytes):
    """Coloured lines of text and block characters, the same for every run and program."""
    rng = random.Random(7)
    start_mark, lines, size = b"\x1b[0mBENCH-START\r\n", [], 0
    while size < megabytes * 1000000:
        text = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnop\xb0\xb1\xdb")
                       for _ in range(70))
        line = ("\x1b[%d;3%dm" % (rng.randint(0, 1), rng.randint(1, 7)) + text
                + "\r\n").encode("latin-1")
        lines.append(line)
        size += len(line)
    return start_mark + b"".join(lines)


def measure(rig, runs, megabytes):
    art = ansi_file(megabytes)
    rates = {name: ([], []) for name, _ in rig.programs}
    direct = []
    for _ in range(runs):
        d_rate = direct_rate(art)
        direct.append(d_rate)
        for name, path in rig.programs:
            rate = door_rate(rig, path, art)
            rates[name][0].append(rate)
            rates[name][1].append(d_rate / rate)
    for name, _ in rig.programs:
        rate, share = rates[name]
        row("throughput, %.1f MB ANSI file to telnet" % (len(art) / 1e6), name,
            spread(rate, " MB/s", digits=1),
            "direct socket write: %s" % spread(direct, " MB/s", digits=0),
            "median >= 12 MB/s", median(rate) >= 12)
        row("  direct write / door", name, spread(share, "", digits=0), "",
            "median <= 100", median(share) <= 100)


def door_rate(rig, program, art):
    d = rig.directory("throughput")
    with open(os.path.join(d, "1.ans"), "wb") as f:
        f.write(art)
    door = rig.door(program, d)
    fd = door.caller.fd
    os.set_blocking(fd, True)
    # The first page ends at the more-prompt; "N" shows the rest non-stop, read as raw
    # bytes as fast as the caller can; the title ends at the Enter prompt.
    head = bytearray()
    while b"for more? " not in head:
        head += os.read(fd, 65536)
    t_start = time.perf_counter()
    os.write(fd, b"n")
    got = bytearray()
    while b"Continue:" not in got[-200:]:
        data = os.read(fd, 1 << 20)
        if not data:
            break
        got += data
    t_door = time.perf_counter() - t_start
    door.close()
    return len(got) / t_door / 1e6


def direct_rate(art):
    """The same bytes written directly to a loopback TCP socket."""
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)

    def write_all():
        conn, _ = srv.accept()
        conn.sendall(art)
        conn.close()

    t = threading.Thread(target=write_all, daemon=True)
    t.start()
    cli = socket.create_connection(srv.getsockname())
    n = 0
    t0 = time.perf_counter()
    while True:
        data = cli.recv(1 << 20)
        if not data:
            break
        n += len(data)
    t_direct = time.perf_counter() - t0
    cli.close()
    srv.close()
    t.join(5)
    return n / t_direct / 1e6
