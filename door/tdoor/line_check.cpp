// Which COM ports have a line behind them, learnt as a DOS program learns it: from the BIOS
// data area's table of COM port bases (0 for a port that is not there).
#include <cstdio>
#include <cstring>
#include <string>

#include "door/tdoor/internal.h"
#include "crt/port.h"
#include "crt/console.h"
#include "crt/log.h"
#include "pc/memory.h"

namespace {

constexpr uint16_t kBiosDataSegment = 0x40;

bool PortInstalled(int com) {
    return com >= 1 && com <= 4 && pc::peek(kBiosDataSegment, uint16_t(2 * (com - 1))) != 0;
}

std::string PortName(int com) { return "COM" + std::to_string(com); }

// "ZQN_COM1 is stdio" for each port that has a line.
std::string InstalledPorts() {
    std::string list;
    for (int com = 1; com <= 4; ++com) {
        if (!PortInstalled(com)) continue;
        if (!list.empty()) list += ", ";
        const crt::PortSetting setting = crt::portSetting(com);
        list += setting.name + " is " + setting.value;
    }
    return list;
}

bool LocalLogon() { return tdArgc > 2 && std::strcmp(tdArgv[2], "LOCAL") == 0; }  // upper-cased

}  // namespace

void CheckCallersLine() {
    if (TDBaudRate != 0) {
        if (TDSerialPort < 1 || TDSerialPort > 4 || PortInstalled(TDSerialPort)) return;
        // A session to nobody, until the inactivity limit, is worse than no session.
        const std::string port = PortName(TDSerialPort), setting = crt::portSetting(TDSerialPort).name;
        crt::con::printf("\xfe ERROR: %s not installed (%s is not set)!\a\a\n", port.c_str(), setting.c_str());
        const std::string others = InstalledPorts();
        StartupError("port-without-line", "the drop file names " + port + ", but " + setting +
                                              " is not set: no line stands behind that port (" +
                                              (others.empty() ? "no ZQN_COMn is set" : "set: " + others) + ")");
    }
    if (LocalLogon()) return;
    int com = PortInstalled(TDSerialPort) ? TDSerialPort : 0;
    for (int n = 1; n <= 4 && com == 0; ++n)
        if (PortInstalled(n)) com = n;
    if (com == 0) return;
    // The board gives its caller on the line, but the door will play on the local console
    // only: the caller sees nothing.
    const crt::PortSetting setting = crt::portSetting(com);
    crt::log::line("the drop file says local, but " + PortName(com) + " is configured as " + setting.value + " (" +
                   setting.name + "): nothing of this session goes to that line");
}

void CheckLineOpened() {
    if (TDBaudRate == 0) return;
    const std::string problem = crt::portProblem(TDSerialPort);
    if (problem.empty()) return;
    const std::string port = PortName(TDSerialPort);
    TDCommClose();
    crt::con::printf("\xfe ERROR: %s cannot be opened!\a\a\n", port.c_str());
    const crt::PortSetting setting = crt::portSetting(TDSerialPort);
    StartupError("line-unavailable", port + " (" + setting.name + "=" + setting.value + "): " + problem);
}
