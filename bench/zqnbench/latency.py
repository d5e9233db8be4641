"""Key-to-echo latency at the answer prompt over telnet: the time from writing one key to
reading its whole echo ("a", or "\\b \\b" for Backspace), beside the same keys over a trivial
echo server on loopback; TCP_NODELAY on both ends. The keys go a millisecond apart (a thousand
a second): the door's line (38,400 bit/s by its drop file) brings a caller's bytes at most a
character time apart, 0.26 ms, as a PC's line would, so keys sent faster than that would
measure the line's rate, not the echo."""
import os
import select
import socket
import statistics
import threading
import time

from zqnharness import layout

from .report import row
from .stats import median, quantile, spread


def measure(rig, runs, keys):
    figures = {name: ([], [], []) for name, _ in rig.programs}
    echo_medians, echo_p99s = [], []
    for _ in range(runs):
        em, e99 = echo_server_times(keys)
        echo_medians.append(em)
        echo_p99s.append(e99)
        for name, path in rig.programs:
            times = door_times(rig, path, keys)
            med, p99, ratio = figures[name]
            med.append(statistics.median(times))
            p99.append(quantile(times, 0.99))
            ratio.append(statistics.median(times) / em)
    cmp_ = "echo server: median %s" % spread(echo_medians, " ms", 1e3, 3)
    for name, _ in rig.programs:
        med, p99, ratio = figures[name]
        row("key-to-echo, telnet, %d keys: median" % keys, name, spread(med, " ms", 1e3, 3),
            cmp_, "", None)
        row("  median / echo server's median", name, spread(ratio, "x"), "",
            "median <= 1.5x", median(ratio) <= 1.5)
        row("  p99", name, spread(p99, " ms", 1e3, 3),
            "echo server: p99 %s" % spread(echo_p99s, " ms", 1e3, 3), "median <= 0.5 ms",
            median(p99) <= 0.0005)


def door_times(rig, path, keys):
    """The keys' echo times at the door's answer prompt."""
    door = rig.door(path, rig.directory("latency"))
    door.caller_shows(layout.PRESS_ENTER, timeout=20)
    door.caller.send("\r")
    door.caller_shows(layout.MENU, timeout=20)
    door.caller.send("s")
    door.wait_until(lambda: layout.offered(door.caller.screen), "the lit categories")
    door.caller.send(layout.CATEGORY_KEYS[min(layout.offered(door.caller.screen))])
    door.wait_until(lambda: layout.asks_answer(door.caller.screen), "the answer mask", 20)
    door.caller.pump(0.3)
    times = echo_times(door.caller.fd, keys)
    door.close()
    return times


def echo_server_times(keys):
    """The same keys over a trivial echo server on loopback: median and p99."""
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)

    def serve():
        conn, _ = srv.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while True:
            data = conn.recv(4096)
            if not data:
                break
            conn.sendall(data.replace(b"\b", b"\b \b"))
        conn.close()

    t = threading.Thread(target=serve, daemon=True)
    t.start()
    cli = socket.create_connection(srv.getsockname())
    cli.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    times = echo_times(cli.fileno(), keys)
    cli.close()
    srv.close()
    t.join(5)
    return statistics.median(times), quantile(times, 0.99)


KEY_GAP = 0.001  # seconds from one key to the next


def echo_times(fd, keys):
    os.set_blocking(fd, False)
    times = []
    t0 = time.perf_counter() - KEY_GAP
    for i in range(keys):
        key, want = (b"a", b"a") if i % 2 == 0 else (b"\b", b"\b \b")
        got = b""
        while time.perf_counter() < t0 + KEY_GAP:
            pass  # a busy wait: a sleep would wake too late to keep the gap
        t0 = time.perf_counter()
        os.write(fd, key)
        while not got.endswith(want):
            select.select([fd], [], [], 1)
            try:
                got += os.read(fd, 4096)
            except BlockingIOError:
                pass
        times.append(time.perf_counter() - t0)
    return times
