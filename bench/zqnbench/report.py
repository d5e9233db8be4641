"""The benchmarks' table: a row for each figure (what, the program, its figure, what it is
compared with, the goal and whether the median met it), and the lines before and after it
(the machine and its load)."""
import os


def row(what, program, figure, comparison, goal, met):
    verdict = "" if met is None else ("met" if met else "MISSED")
    print("%-40s %-7s %-28s | %-40s | %-22s %s" % (
        what, program, figure, comparison, goal, verdict), flush=True)


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


def header(runs):
    print("machine: %d cores, %s, kernel %s, load %.1f" % (
        os.cpu_count(), cpu_model(), os.uname().release, os.getloadavg()[0]))
    print("figures as min / median / max over %d runs; goals judged on the median" % runs)


def footer():
    print("load at the end: %.1f" % os.getloadavg()[0])
