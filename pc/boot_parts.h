#pragma once
// The pieces that boot() assembles, each installed by the module that owns it.
#include <vector>

#include "pc/machine.h"

namespace pc::parts {
void installVideo(const MachineConfig& config);     // int 10h, CGA/mono ports, BIOS video fields
void installKeyboard(const MachineConfig& config);  // int 16h and the BIOS keyboard buffer
void installConsole(const MachineConfig& config);   // the sysop's console on the host
void installDos(const MachineConfig& config);       // int 21h, the file-system view, programs
void installSerial(const MachineConfig& config);    // UARTs, FOSSIL driver, callers' lines
void installLog(const MachineConfig& config);       // the log's file; reports the warnings
void installMultitasker(const MachineConfig& config);  // int 2Fh and int 15h
void shutdownConsole();
void shutdownSerial();

// A caller's line attached after boot (a line the board handed over): the port's line and
// UART, the machine's record of its configuration and the BIOS data area, and the console,
// which gives the sysop's terminal up when the caller turns out to be on it.
void attachLine(int com, const LineConfig& line);
void recordLine(int com, const LineConfig& line);
void reviewConsole(const MachineConfig& config);
}  // namespace pc::parts

namespace host {
class Line;
}
namespace pc::parts {
// Gives a new line its character set: its own setting, the machine's, or the default for
// its kind.
void planCharset(host::Line& line, const MachineConfig& machine);
}  // namespace pc::parts
