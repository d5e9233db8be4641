#pragma once
// The machine as one object. A Machine owns every part of the PC: memory, the port bus, the
// two interrupt controllers, the vector table and the interrupt flag, the clock and the timer
// list, the service loop with its idle watch, the end of the program, and the devices. boot()
// builds one; a reboot destroys it whole and builds another, so nothing of one run reaches
// the next. The free functions the program calls (inportb, int86, MK_FP, getvect, the DOS
// wrappers...) reach the current machine through machine(). Only the PC layer includes this
// header; the service point's fast path is in pc/wait_point.h.
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/clock_state.h"
#include "host/held_files.h"
#include "host/input_watch.h"
#include "pc/idle_watch.h"
#include "pc/interrupt_table.h"
#include "pc/machine.h"
#include "pc/memory_space.h"
#include "pc/pic.h"
#include "pc/port_bus.h"
#include "pc/program_end.h"
#include "pc/service_loop.h"
#include "pc/timers.h"

namespace host {
class LogFile;
}
namespace host::fs {
class DriveTable;
}

namespace pc {

class AdapterPorts;
class VideoBios;
class DosServices;
class SerialPorts;
class FossilDriver;
class ConsoleSlot;

class Machine {
public:
    // The machine's own parts, in working order but without BIOS, DOS or devices: nothing
    // is installed until install() (the parts' installation reaches the machine through the
    // free functions, which need it current).
    explicit Machine(const MachineConfig& config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The power-on: the BIOS data area, the vectors, BIOS and DOS services, the devices and
    // the host side, in this order.
    void install();
    // Restores what the host side changed (terminals, lines, the console's screen). Once;
    // the machine itself stays, so that late messages still find the console and the log.
    void shutdownHost();

    MachineConfig config;
    Memory memory;
    PortBus ports;
    InterruptController pic;
    InterruptTable interrupts;
    ClockState clock;
    TimerList timers;  // before everything that keeps a deadline in it
    ServiceLoop service;
    IdleWatch idle{timers};
    host::InputWatch inputWatch{service.lookDue};
    ProgramEnd end;

    // The devices and services, each registering its ports, vectors, interrupt lines and
    // host descriptors with the parts above.
    std::unique_ptr<host::LogFile> log;
    std::unique_ptr<AdapterPorts> adapter;
    std::unique_ptr<VideoBios> video;
    std::unique_ptr<host::fs::DriveTable> drives;
    host::fs::HeldFiles heldFiles;  // the files this run holds (a fatal signal's handler reads it)
    // The program's run-time state (its open streams, the console's half-read key): the run
    // time's own (crt/), made when first used, gone with the machine.
    std::shared_ptr<void> runtime;
    std::unique_ptr<DosServices> dos;
    std::unique_ptr<SerialPorts> serial;
    std::unique_ptr<FossilDriver> fossil;
    std::unique_ptr<ConsoleSlot> console;

    // The descriptors that were open when the machine booted: the ones the program inherited.
    std::vector<int> inheritedDescriptors;

private:
    bool hostUp_ = false;
};

namespace core {
// The machine the free functions reach; built on first use (a machine with nothing behind
// it: no console, no lines) when nothing has booted yet.
extern Machine* current;
Machine& powerOnBare();
}  // namespace core

inline Machine& machine() {
    if (!core::current) [[unlikely]]
        return core::powerOnBare();
    return *core::current;
}

}  // namespace pc
