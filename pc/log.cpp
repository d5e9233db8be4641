// The log's lines: the time stamp, the escapes that keep every line whole, and where else a
// line is shown.
#include "pc/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/host/console.h"
#include "pc/host/cp437.h"
#include "pc/host/log_file.h"
#include "pc/host_info.h"

namespace pc::log {
namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendEscape(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// UTF-8 text with its control characters written as \xNN: no line end, no terminal sequence.
std::string safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isControl(c))
            appendEscape(out, c);
        else
            out += ch;
    }
    return out;
}

std::string stamped(std::string_view text) {
    const DateTime now = timebase::now();
    char head[64];
    std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d zqn21[%ld]: ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second, hostinfo::processId());
    return head + safe(text);
}

// Standard error is the sysop's own terminal: a line for it waits, as all console text does
// while the screen is drawn, until the screen has ended.
bool stderrIsSysopTerminal() {
    const int fd = host::console().terminalFd();
    struct stat terminal, err;
    return fd >= 0 && ::fstat(fd, &terminal) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
           S_ISCHR(terminal.st_mode) && S_ISCHR(err.st_mode) && terminal.st_rdev == err.st_rdev;
}

}  // namespace

void line(std::string_view text) { host::logfile::writeLine(stamped(text)); }

void sysop(std::string_view text) {
    if (!host::console().writesToLog()) con::puts((host::cp437::fromUtf8(safe(text)) + "\n").c_str());
    line(text);
}

void alert(std::string_view text) {
    const std::string shown = "zqn21: " + safe(text) + "\n";
    if (stderrIsSysopTerminal()) {
        const std::string dos = host::cp437::fromUtf8(shown);  // the console takes code page 437
        host::console().writeText(dos.data(), dos.size(), true);
    } else
        host::logfile::writeStandardError(shown);
    line(text);
}

std::string dosText(std::string_view cp437) {
    return safe(host::cp437::toUtf8(cp437, host::cp437::Controls::Pass));
}

std::string quoted(std::string_view cp437) {
    std::string out = "\"";
    for (char ch : cp437) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (isControl(c)) {
            appendEscape(out, c);
        } else {
            host::cp437::appendUtf8(out, host::cp437::toUnicode(c, host::cp437::Controls::Pass));
        }
    }
    out += '"';
    return out;
}

}  // namespace pc::log
