#pragma once
// A caller's connection that the board hands over by its descriptor number (the comm handle
// of a DOOR32.SYS): the machine attaches it at the door's start-up as the line behind a COM
// port, as a ZQN_COMn=fd:N setting would have at boot.
namespace crt {

// What stands behind the port after attachHandedOverLine.
enum class Handover {
    Descriptor,       // the handle: an inherited, connected stream socket or a terminal
    StandardStreams,  // the handle leads nowhere, and standard input is a terminal or socket
    Configured,       // the port's line was configured (ZQN_COMn); it stays as it was
    None,             // neither leads to a caller: nothing was attached
};

// Attaches the caller's line behind COM `com` (1 to 4) from `handle`, a descriptor number the
// program inherited from the board; -1, and any number that was not open when the program
// started, lead nowhere. A socket gets telnet processing unless ZQN_DOOR32_TELNET is 0; a
// terminal never does. A line on the sysop's terminal takes it from the sysop's console. To
// be called before the port is opened: its UART then leads to the line.
Handover attachHandedOverLine(int com, long long handle);

}  // namespace crt
