// The log's lines: the time stamp, the escapes that keep every line whole, and where else a
// line is shown.
#include "pc/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pc/boot_parts.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "pc/dos_console.h"
#include "host/console.h"
#include "pc/console.h"
#include "host/cp437.h"
#include "host/log_file.h"
#include "host/standard_error.h"
#include "host/process_info.h"

namespace pc::log {
namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendEscape(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// Whether `c` may end the name of a field (end=carrier-lost).
bool endsFieldName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// UTF-8 text with its control characters written as \xNN: no line end, no terminal sequence.
// In the log also its equals signs that would end a field's name: only the machine's own
// records (record) have fields, so that no text from outside in a line (a path, a name, a
// drop file's line, console text) can make a grep for a field (end=carrier-lost) find a line
// that has none; an equals sign after a blank ("key = value") is no field and stays.
std::string safe(std::string_view text, bool fields = false) {
    std::string out;
    out.reserve(text.size());
    char before = ' ';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isControl(c) || (fields && c == '=' && endsFieldName(before)))
            appendEscape(out, c);
        else
            out += ch;
        before = ch;
    }
    return out;
}

std::string head() {
    const DateTime now = timebase::now();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d zqn21[%ld]: ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second, host::process::processId());
    return text;
}

// Standard error is the sysop's own terminal: a line for it waits, as all console text does
// while the screen is drawn, until the screen has ended.
bool stderrIsSysopTerminal() {
    const int fd = pc::console().terminalFd();
    return fd >= 0 && host::stderrio::sameAs(fd);  // a terminal: the same device
}

}  // namespace

std::string stamped(std::string_view text) { return head() + safe(text, true); }

void line(std::string_view text) { host::logfile::writeLine(stamped(text)); }

void record(std::string_view text) { host::logfile::writeLine(head() + safe(text)); }

void standardError(std::string_view text) { host::stderrio::write(text); }

void setNode(int node) { host::logfile::setNode(node); }

void sysop(std::string_view text) {
    if (!pc::console().writesToLog()) {
        const std::string shown = host::cp437::fromUtf8(safe(text)) + "\n";
        consoleWrite(shown.data(), shown.size(), false);
    }
    line(text);
}

void alert(std::string_view text) {
    const std::string shown = "zqn21: " + safe(text) + "\n";
    if (stderrIsSysopTerminal()) {
        const std::string dos = host::cp437::fromUtf8(shown);  // the console takes code page 437
        pc::console().writeText(dos.data(), dos.size(), true);
    } else
        host::logfile::writeStandardError(shown);
    line(text);
}

void fault(std::string_view text) {
    const std::string shown = "zqn21: " + safe(text) + "\n";
    const bool sysopTerminal = stderrIsSysopTerminal();
    if (sysopTerminal || !pc::console().writesToLog()) {
        const std::string dos = host::cp437::fromUtf8(shown);
        pc::console().writeText(dos.data(), dos.size(), true);
    }
    if (!sysopTerminal) host::logfile::writeStandardError(shown);
    line(text);
}

void beforeBoot(std::string_view text) {
    host::stderrio::write(std::string(text) + "\n");
    // The log as the machine would have named it; the node is not known.
    const char* configured = std::getenv("ZQN_LOG");
    const std::string path =
        host::logfile::pathForNode(configured && *configured ? configured : "zqn21.log", 0);
    host::logfile::appendWithoutMachine(path, safe(text, true));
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
        } else if (isControl(c) || c == '=') {  // a field inside a value would be a field
            appendEscape(out, c);
        } else {
            host::cp437::appendUtf8(out, host::cp437::toUnicode(c, host::cp437::Controls::Pass));
        }
    }
    out += '"';
    return out;
}

}  // namespace pc::log

namespace pc::parts {

void installLog(const MachineConfig& config) {
    Machine& m = machine();
    m.log = std::make_unique<host::LogFile>();
    host::logfile::attach(m.log.get());
    host::LogSettings settings;
    settings.file = config.logFile;
    settings.memory = config.console == ConsoleKind::Scripted;
    settings.lines = config.com;
    settings.stamp = [](std::string_view text) { return log::stamped(text); };
    host::logfile::install(settings);
    for (const std::string& warning : config.warnings) log::alert(warning);
}

}  // namespace pc::parts
