#pragma once
// The host's setting behind each COM port, in the words the sysop wrote it, for messages that
// must name it (a drop file that points at a port without a line, a local session on a board
// that gives the caller on a line) and for the session log.
#include <string>

namespace pc {

// The setting behind COM `com` (1 to 4) as ZQN_COMn takes it ("stdio", "fd:3,telnet",
// "telnet:127.0.0.1:2323"); empty when the port has no line behind it.
std::string comSetting(int com);
// The name of that setting: "ZQN_COM2".
std::string comSettingName(int com);
// Why the line behind COM `com`, once opened, cannot carry a caller ("cannot connect to
// 127.0.0.1:8888: Connection refused ..."); empty when it can, or has no such trouble.
std::string comLineProblem(int com);

}  // namespace pc
