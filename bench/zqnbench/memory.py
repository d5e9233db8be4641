"""Peak resident memory (VmHWM) of a whole telnet session: the title, the rules, the top ten,
read at the top ten's last prompt; beside a `sleep` measured the same way, for scale."""
import time

from zqnharness import layout

from .report import row
from .stats import median, spread


def session_peak_mb(rig, path):
    door = rig.door(path, rig.directory("memory"), sysop=True)
    door.caller_shows(layout.PRESS_ENTER, timeout=20)
    door.caller.send("\r")
    door.caller_shows(layout.MENU, timeout=20)
    door.caller.send("i")
    door.caller_shows(layout.MORE, timeout=20)
    door.caller.send("n")
    door.caller_shows(layout.MENU, timeout=20)
    door.caller.send("q")
    door.caller_shows(layout.TOP_TEN, timeout=20)
    door.caller_shows(layout.PRESS_ENTER, timeout=20)
    peak = door.sample_peak_rss() / 1024
    door.caller.send("\r")
    door.end(10)
    door.close()
    return peak


def measure(rig, runs):
    peaks = {name: [] for name, _ in rig.programs}
    sleep_peaks = []
    for _ in range(runs):
        for name, path in rig.programs:
            peaks[name].append(session_peak_mb(rig, path))
        sleeper = rig.process(["sleep", "1"])
        time.sleep(0.2)
        sleep_peaks.append(sleeper.sample_peak_rss() / 1024)
        sleeper.wait(5)
    for name, _ in rig.programs:
        row("peak resident memory, whole telnet session", name,
            spread(peaks[name], " MB (VmHWM)", digits=1),
            "sleep: %s" % spread(sleep_peaks, " MB", digits=1), "median <= 7 MB",
            median(peaks[name]) <= 7)
