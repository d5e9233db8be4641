"""The sessions of a hostile-caller run, each (kind, transport, driver, variant), and the goals
they are held to."""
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


def plans(short):
    """The sessions of a run: every one in the long form, a dozen in the short."""
    out = []
    for transport in ("telnet", "socket-telnet"):
        out.append(("storm", transport, "uart", ""))
    out.append(("storm", "telnet", "fossil", ""))
    for transport in ("telnet", "socket", "stdio"):
        for driver in ("uart", "fossil"):
            out.append(("xoff", transport, driver, ""))
    out.append(("xoff", "telnet", "uart", "f9"))
    out.append(("xoff", "socket", "fossil", "f9"))
    for transport in ("telnet", "socket", "stdio"):
        out.append(("trickle", transport, "uart", ""))
    out.append(("trickle", "telnet", "fossil", ""))
    for prompt in ("menu", "answer", "topten"):
        for transport in ("telnet", "socket", "stdio"):
            out.append(("flood", transport, "uart", prompt))
        out.append(("flood", "telnet", "fossil", prompt))
    if short:
        keep = {("storm", "telnet", "uart", ""), ("storm", "socket-telnet", "uart", ""),
                ("xoff", "telnet", "uart", ""), ("xoff", "stdio", "fossil", ""),
                ("xoff", "socket", "fossil", "f9"), ("xoff", "telnet", "fossil", ""),
                ("trickle", "socket", "uart", ""), ("trickle", "telnet", "fossil", ""),
                ("flood", "telnet", "uart", "menu"), ("flood", "stdio", "uart", "answer"),
                ("flood", "socket", "uart", "topten"), ("flood", "telnet", "fossil", "answer")}
        out = [p for p in out if p in keep]
    return out
