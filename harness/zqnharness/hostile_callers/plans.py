"""The sessions of a hostile-caller run, each a Plan (the caller, the line, the driver and a
variant), and the goals they are held to."""
from dataclasses import dataclass

from ..environment import virtual_clock

MEMORY_GOAL_KB = 16 * 1024
GRACE_S = 10          # past the time limit
LIMIT_MINUTES = 1
SHORT_FORM_CLOCK = virtual_clock((2027, 2, 1))
SHORT_FORM_REAL_S = 60  # real time a session of the short form may take at most


def memory_goal_kb(program):
    """The goal for the program's peak memory, or None for a build with AddressSanitizer,
    whose shadow memory is not the door's."""
    with open(program, "rb") as f:
        return None if b"__asan_init" in f.read() else MEMORY_GOAL_KB


@dataclass(frozen=True)
class Plan:
    """One hostile caller's call."""
    kind: str       # who calls: "storm", "xoff", "trickle" or "flood" (callers.py)
    transport: str  # the line: "telnet", "socket", "socket-telnet" or "stdio"
    driver: str     # how the door reaches the line: "uart" or "fossil"
    variant: str = ""  # "f9" for xoff (the sysop ends the call); for flood the prompt
    #                    flooded: "menu", "answer" or "topten"

    @property
    def name(self):
        """The call's line in the report, e.g. "flood telnet fossil answer"."""
        return "%s %s %s%s" % (self.kind, self.transport, self.driver,
                               (" " + self.variant) if self.variant else "")


def plans(short):
    """The sessions of a run: every one in the long form, a dozen in the short."""
    out = []
    for transport in ("telnet", "socket-telnet"):
        out.append(Plan("storm", transport, "uart"))
    out.append(Plan("storm", "telnet", "fossil"))
    for transport in ("telnet", "socket", "stdio"):
        for driver in ("uart", "fossil"):
            out.append(Plan("xoff", transport, driver))
    out.append(Plan("xoff", "telnet", "uart", "f9"))
    out.append(Plan("xoff", "socket", "fossil", "f9"))
    for transport in ("telnet", "socket", "stdio"):
        out.append(Plan("trickle", transport, "uart"))
    out.append(Plan("trickle", "telnet", "fossil"))
    for prompt in ("menu", "answer", "topten"):
        for transport in ("telnet", "socket", "stdio"):
            out.append(Plan("flood", transport, "uart", prompt))
        out.append(Plan("flood", "telnet", "fossil", prompt))
    if short:
        keep = {Plan("storm", "telnet", "uart"), Plan("storm", "socket-telnet", "uart"),
                Plan("xoff", "telnet", "uart"), Plan("xoff", "stdio", "fossil"),
                Plan("xoff", "socket", "fossil", "f9"), Plan("xoff", "telnet", "fossil"),
                Plan("trickle", "socket", "uart"), Plan("trickle", "telnet", "fossil"),
                Plan("flood", "telnet", "uart", "menu"),
                Plan("flood", "stdio", "uart", "answer"),
                Plan("flood", "socket", "uart", "topten"),
                Plan("flood", "telnet", "fossil", "answer")}
        out = [p for p in out if p in keep]
    return out
