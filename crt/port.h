#pragma once
// What stands behind each COM port, as the host has set it up: for the program's messages
// about a port (a drop file that names a port without a line, a line that cannot carry a
// caller) and for its session log. The program names the setting only as the host gives it.
#include <string>

namespace crt {

struct PortSetting {
    std::string name;   // the host's name for the port's setting, as the sysop writes it
    std::string value;  // what the setting says, as the sysop wrote it; empty when no line stands behind the port
};

// The setting behind COM `com` (1 to 4).
PortSetting portSetting(int com);
// Why the line behind COM `com`, once opened, cannot carry a caller ("cannot connect to
// 127.0.0.1:8888: Connection refused ..."); empty when it can, or has no such trouble.
std::string portProblem(int com);

}  // namespace crt
