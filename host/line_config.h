#pragma once
// What stands behind one COM port, as the sysop configured it, and the character set of its
// caller's terminal.
#include <string>

namespace host {

// The character set of a caller's terminal as the sysop sets it: left to the machine's
// default for the kind of line, found per call (auto), or fixed. With UTF-8 the line turns
// the program's code page 437 into UTF-8 for the caller and the caller's UTF-8 back.
enum class Charset { Default, Auto, Cp437, Utf8 };

struct LineConfig {
    enum class Kind { Absent, Stdio, Socket, Telnet, Serial, Scripted, Connect } kind = Kind::Absent;
    int fd = -1;                   // Socket: inherited descriptor number
    std::string address = "127.0.0.1";  // Telnet: address to listen on; Connect: to connect to
    int port = 0;                  // Telnet, Connect: TCP port
    std::string device;            // Serial: device path
    bool telnet = false;           // telnet processing on this line
    Charset charset = Charset::Default;  // the line's own setting (,utf8 or ,charset=...)
    bool pace = false;             // pace output at the programmed rate
};

}  // namespace host
