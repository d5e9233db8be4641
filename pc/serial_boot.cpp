// The serial side of the machine: a line and a UART per configured COM port (3F8h/2F8h/
// 3E8h/2E8h on IRQ 4/3/4/3), and the FOSSIL driver when one is configured.
#include <array>
#include <memory>

#include "host/line.h"
#include "host/log_file.h"
#include "pc/boot_parts.h"
#include "pc/clock.h"
#include "pc/clock_state.h"
#include "pc/core.h"
#include "pc/fossil.h"
#include "pc/serial_ports.h"
#include "pc/service.h"
#include "pc/uart.h"

namespace pc {
namespace {

bool valid(int com) { return com >= 1 && com <= 4; }

std::array<SerialPorts::Port, 4>& ports() {
    Machine& m = machine();
    if (!m.serial) m.serial = std::make_unique<SerialPorts>();
    return m.serial->ports;
}

}  // namespace

int64_t MachineLineHost::nowMicros() const { return timebase::sinceStartMicros(); }
bool MachineLineHost::virtualClock() const { return timebase::isVirtual(); }
int64_t MachineLineHost::nextTickMicros() const { return nextBiosTick(); }
std::unique_ptr<host::Deadline> MachineLineHost::deadline(const char* what, host::DeadlineKind kind) {
    return hostDeadline(machine().timers, what, kind);
}
host::InputWatch& MachineLineHost::inputWatch() { return machine().inputWatch; }
void MachineLineHost::requestLook() { pc::requestLook(); }

host::LineHost& lineHost() {
    ports();  // the serial ports exist
    return machine().serial->lineHost;
}

namespace parts {

void planCharset(host::Line& line, const MachineConfig& machine) {
    const LineConfig& own = line.lineConfig();
    if (own.charset != Charset::Default) return line.useCharset(own.charset, "setting");
    if (machine.charset != Charset::Default) return line.useCharset(machine.charset, "setting");
    // A serial line and the FOSSIL driver lead to a modem caller, whose terminal program
    // speaks code page 437; a scripted line stands for such a modem in tests.
    const bool modem = own.kind == LineConfig::Kind::Serial || own.kind == LineConfig::Kind::Scripted ||
                       machine.fossil;
    line.useCharset(modem ? Charset::Cp437 : Charset::Auto, "default");
}

void installSerial(const MachineConfig& config) {
    shutdownSerial();
    for (size_t i = 0; i < 4; ++i) {
        const LineConfig& c = config.com[i];
        if (c.kind == LineConfig::Kind::Absent) continue;
        SerialPorts::Port& port = ports()[i];
        port.line = host::makeLine(c, machine().serial->lineHost);
        planCharset(*port.line, config);
        addPollable(port.line.get());  // before its UART: a pump reads the line first
        port.uart = std::make_unique<Uart>(kComBase[i], kComIrq[i], port.line.get(), c.pace);
    }
    if (config.fossil) fossil::install();
}

void attachLine(int com, const LineConfig& config) {
    if (!valid(com) || ports()[size_t(com - 1)].line) return;  // a configured line stays
    const size_t i = size_t(com - 1);
    // The console first: a sysop's screen on the caller's terminal gives the terminal's modes
    // back before the line takes the terminal over and notes how it found it.
    recordLine(com, config);
    host::logfile::noteLine(config);  // the door's messages stay off that line
    reviewConsole(pc::config());
    SerialPorts::Port& port = ports()[i];
    port.line = host::makeLine(config, machine().serial->lineHost);
    planCharset(*port.line, pc::config());
    addPollable(port.line.get());
    port.uart = std::make_unique<Uart>(kComBase[i], kComIrq[i], port.line.get(), config.pace);
}

void shutdownSerial() {
    fossil::shutdown();
    for (SerialPorts::Port& port : ports()) {
        port.uart.reset();
        if (port.line) {
            removePollable(port.line.get());
            port.line->close();
            port.line.reset();
        }
    }
}

}  // namespace parts

Uart* uart(int com) { return valid(com) ? ports()[size_t(com - 1)].uart.get() : nullptr; }


}  // namespace pc

namespace host {
Line* line(int com) { return pc::valid(com) ? pc::ports()[size_t(com - 1)].line.get() : nullptr; }
ScriptedLine* scriptedLine(int com) { return dynamic_cast<ScriptedLine*>(line(com)); }
}  // namespace host
