#pragma once
// The pieces that boot() assembles, each installed by the module that owns it.
#include "pc/machine.h"

namespace pc::parts {
void installVideo(const MachineConfig& config);     // int 10h, CGA/mono ports, BIOS video fields
void installKeyboard(const MachineConfig& config);  // int 16h and the BIOS keyboard buffer
void installConsole(const MachineConfig& config);   // the sysop's console on the host
void installDos(const MachineConfig& config);       // int 21h, the file-system view, programs
void installSerial(const MachineConfig& config);    // UARTs, FOSSIL driver, callers' lines
void installLog(const MachineConfig& config);       // the log's file; reports the warnings
void shutdownConsole();
void shutdownSerial();
}  // namespace pc::parts
