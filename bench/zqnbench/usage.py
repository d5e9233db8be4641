"""What a process has used, all of its threads counted."""
import glob


class Usage:
    """CPU time and voluntary context switches (the times it slept and was woken) of a
    process, read in /proc: schedstat gives the CPU time in nanoseconds, where /proc/PID/stat
    counts in 10 ms ticks."""

    def __init__(self, pid):
        self.pid = pid

    def sample(self):
        cpu_ns = wakeups = 0
        for task in glob.glob("/proc/%d/task/*" % self.pid):
            try:
                with open(task + "/schedstat") as f:
                    cpu_ns += int(f.read().split()[0])
                with open(task + "/status") as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches:"):
                            wakeups += int(line.split()[1])
            except OSError:
                pass  # a thread that ended meanwhile
        return cpu_ns / 1e9, wakeups
