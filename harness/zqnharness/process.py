"""A program started as a board starts a door: in a session of its own, optionally with a
controlling terminal, with the standard streams and descriptors it is handed and a file-size
limit (a full disk whose writes fail with an error rather than a signal). It is reaped with
its resource use, and read in /proc while it runs: peak memory (VmHWM counts from the exec,
whereas the child's ru_maxrss would also count the forked copy of the harness), CPU time, and
whether it has installed its handler for a signal yet."""
import fcntl
import os
import resource
import signal
import subprocess
import termios
import time

from . import waiting

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Process:
    def __init__(self, argv, cwd, env, stdin=None, stdout=None, stderr=None, pass_fds=(),
                 controlling=None, fsize_limit=None):
        """stdin, stdout: a descriptor (or file) or None for /dev/null; stderr the same, or
        the path of a file the program appends to; controlling: a terminal's slave, which
        becomes the controlling terminal."""

        def prepare():
            if controlling is not None:
                fcntl.ioctl(controlling, termios.TIOCSCTTY, 0)
            if fsize_limit is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (fsize_limit, fsize_limit))

        def stream(s):
            return subprocess.DEVNULL if s is None else s

        opened = open(stderr, "ab") if isinstance(stderr, str) else None
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            argv, cwd=cwd, env=env, stdin=stream(stdin), stdout=stream(stdout),
            stderr=stream(opened or stderr), pass_fds=tuple(pass_fds), close_fds=True,
            start_new_session=True, preexec_fn=prepare)
        if opened:
            opened.close()
        self.pid = self.proc.pid
        self.status = None
        self.rusage = None
        self.ended_at = None
        self.peak_rss_kb = 0

    def poll(self):
        """The exit code once the program has ended (a signal's as its negative), else None."""
        if self.status is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.rusage = usage
                self.ended_at = time.monotonic()
                self.proc.returncode = self.status
        return self.status

    def alive(self):
        return self.poll() is None

    def signal(self, sig):
        if self.alive():
            os.kill(self.pid, sig)
            return True
        return False

    def wait(self, timeout=15, terminals=()):
        """The exit code, once the program has ended within `timeout` seconds (else None);
        the terminals take in what comes meanwhile."""
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            waiting.pump(terminals, 0.01)
        waiting.pump(terminals, 0)
        return self.poll()

    def kill(self):
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
            self.wait(5)

    def _status_field(self, name):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith(name + ":"):
                        return line.split()[1]
        except OSError:
            pass
        return None

    def sample_peak_rss(self):
        """The program's peak resident memory so far, in KiB."""
        peak = self._status_field("VmHWM")
        if peak is not None:
            self.peak_rss_kb = max(self.peak_rss_kb, int(peak))
        return self.peak_rss_kb

    def catches(self, sig):
        """Whether the program has installed its handler for `sig` yet."""
        caught = self._status_field("SigCgt")
        return caught is not None and bool(int(caught, 16) >> (sig - 1) & 1)

    def cpu_seconds(self):
        """User and system time so far."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
