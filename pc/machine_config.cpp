// The machine's configuration from ZQN_* environment variables. An empty variable counts as
// unset; every malformed value is an error that names its variable.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "pc/com_settings.h"
#include "host/log_file.h"
#include "host/setting_checks.h"
#include "pc/machine.h"

// Turns ZQN_ environment variables into the MachineConfig that the machine is built from, and
// turns a booted COM line back into its setting text. The environment is first gathered into a
// name-to-value map. Each setting is then parsed in turn into a fresh configuration that already
// holds the defaults, so an unset variable needs no work. Parsers return false with a message in
// the shared error string, and the first failure ends the run. Unread ZQN_ names become warnings
// only after everything else has passed.
extern char** environ;

namespace pc {
namespace {

// The value is a divisor of idle time: a virtual wait of 1000 ms also takes 50 ms of real time.
constexpr int kWholeRunPacing = 20;  // a virtual whole run idles at twenty times real speed

using Vars = std::map<std::string, std::string>;

// Works on its own copy, so callers keep the sysop's spelling for error messages. The cast matters
// because tolower is undefined for negative values, which bytes above 7Fh are where char is
// signed.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Always returns false, so a parser can report and leave in one expression, as in "return ok ||
// fail(...)".
bool fail(std::string& error, const std::string& name, const std::string& what) {
    error = name + ": " + what;
    return false;
}

// Null means absent or empty. Otherwise the pointer refers into the map and lasts only while that
// entry stays there.
const std::string* find(const Vars& vars, const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() || it->second.empty() ? nullptr : &it->second;
}

// Accepts digits only, where strtol alone would also take signs, leading blanks and trailing text.
// On failure out keeps its value.
bool parseNumber(const std::string& text, long min, long max, long& out) {
    // Without the test for empty text, "fd:" would read as descriptor 0. Ten digits are enough for
    // INT_MAX, the largest bound passed here; leading zeros count towards them.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < min || v > max) return false;
    out = v;
    return true;
}

// Keys in choices must be lower case, since the value is lowered before the lookup. An unset
// variable succeeds and leaves out at its default. The list text serves the message only and has
// to be kept in step with choices by hand.
template <typename T>
bool choose(const Vars& vars, const std::string& name, const std::map<std::string, T>& choices,
            const char* list, T& out, std::string& error) {
    const std::string* v = find(vars, name);
    if (!v) return true;
    auto it = choices.find(lower(*v));
    if (it == choices.end()) return fail(error, name, "\"" + *v + "\" is not one of " + list);
    out = it->second;
    return true;
}

// A numeric address as the sysop wrote it (an IPv6 one may stand in brackets; localhost is
// 127.0.0.1), made plain; false when it is none.
bool numericAddress(std::string& address) {
    // "[::1]" becomes "::1", while "[]" is too short to be stripped and goes to the check as it
    // stands. The caller's string is changed even on failure, so messages show the address without
    // its brackets.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    if (lower(address) == "localhost") address = "127.0.0.1";
    return host::check::numericAddress(address);
}

// "telnet:PORT" or "telnet:ADDR:PORT" (an IPv6 address in brackets).
bool parseTelnet(const std::string& name, const std::string& value, LineConfig& line, std::string& error) {
    // A port alone listens on the loopback address only; other interfaces need an explicit
    // address.
    std::string address = "127.0.0.1", port = value;
    // The last colon separates the port because an IPv6 address has colons of its own:
    // "[::1]:2323" splits into "[::1]" and "2323".
    size_t colon = value.rfind(':');
    if (colon != std::string::npos) {
        address = value.substr(0, colon);
        port = value.substr(colon + 1);
        if (!numericAddress(address))
            return fail(error, name, "\"" + address + "\" is not an IP address to listen on");
    }
    long number = 0;
    if (!parseNumber(port, 1, 65535, number))
        return fail(error, name, "\"" + port + "\" is not a TCP port (1 to 65535)");
    line.kind = LineConfig::Kind::Telnet;
    line.address = address;
    line.port = int(number);
    // Telnet processing is the default for this kind only. Options are read after the kind, so
    // ",raw" can still turn it off.
    line.telnet = true;
    return true;
}

// "connect:HOST:PORT": HOST a numeric address (an IPv6 one in brackets) or localhost. A name
// is not looked up: the host's resolver may take longer than any board waits for its door,
// and cannot be given a bound.
bool parseConnect(const std::string& name, const std::string& value, LineConfig& line, std::string& error) {
    const size_t colon = value.rfind(':');
    // Unlike telnet, there is no default address here: "connect:23" and "connect::23" both fail.
    if (colon == std::string::npos || colon == 0)
        return fail(error, name, "\"connect:" + value + "\" is not connect:HOST:PORT");
    std::string address = value.substr(0, colon);
    const std::string port = value.substr(colon + 1);
    if (!numericAddress(address))
        return fail(error, name, "\"" + address + "\" is not an IP address to connect to (nor localhost)");
    long number = 0;
    if (!parseNumber(port, 1, 65535, number))
        return fail(error, name, "\"" + port + "\" is not a TCP port (1 to 65535)");
    line.kind = LineConfig::Kind::Connect;
    line.address = address;
    line.port = int(number);
    return true;
}

// Serves both ZQN_CHARSET and the charset= option of a line. Charset::Default has no word, as it
// is what a line keeps when no option sets it. New entries need a matching case in charsetWord.
const std::map<std::string, Charset> kCharsets = {
    {"auto", Charset::Auto}, {"cp437", Charset::Cp437}, {"utf8", Charset::Utf8}};

const char* charsetWord(Charset charset) {
    switch (charset) {
    case Charset::Auto: return "auto";
    case Charset::Cp437: return "cp437";
    case Charset::Utf8: return "utf8";
    case Charset::Default: break;
    }
    return "";
}

// Splits the value at commas: the first part gives the kind and its argument, the others are
// options. "serial:/dev/ttyS0,pace" yields kind "serial", rest "/dev/ttyS0" and option "pace". A
// device path therefore cannot contain a comma. On failure the line may be left half filled.
bool parseLine(const std::string& name, const std::string& value, LineConfig& line, std::string& error) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // After the last comma, comma is npos and the count becomes huge; substr cuts it off at
        // the end of the text.
        parts.push_back(value.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    const std::string& what = parts[0];
    // Only the kind is lowered. The rest keeps its case because device paths are case-sensitive.
    std::string kind = lower(what.substr(0, what.find(':')));
    std::string rest = what.find(':') == std::string::npos ? "" : what.substr(what.find(':') + 1);
    line = LineConfig{};
    if (kind == "none" && rest.empty()) {
        // A bare "none" succeeds with the line just reset; "none,pace" is an error.
        return parts.size() == 1 || fail(error, name, "options given for an absent line");
    } else if (kind == "stdio" && what.find(':') == std::string::npos) {
        line.kind = LineConfig::Kind::Stdio;
    } else if (kind == "fd") {
        long fd = 0;
        if (!parseNumber(rest, 0, INT_MAX, fd))
            return fail(error, name, "\"" + rest + "\" is not a descriptor number");
        if (!host::check::descriptorOpen(int(fd)))
            return fail(error, name, "descriptor " + rest + " is not open");
        line.kind = LineConfig::Kind::Socket;
        line.fd = int(fd);
    } else if (kind == "telnet") {
        if (!parseTelnet(name, rest, line, error)) return false;
    } else if (kind == "connect") {
        if (!parseConnect(name, rest, line, error)) return false;
    } else if (kind == "serial") {
        if (rest.empty() || rest[0] != '/')
            return fail(error, name, "\"" + rest + "\" is not a device path");
        // A file or device that is no terminal (/dev/zero, say) would be read as a caller's
        // keys without end; one that is not there yet is the line's to report when it opens.
        if (host::check::serialDevice(rest) == host::check::Device::NotTerminal)
            return fail(error, name, "\"" + rest + "\" is not a terminal device (a serial port such as /dev/ttyS0)");
        line.kind = LineConfig::Kind::Serial;
        line.device = rest;
    } else {
        return fail(error, name, "\"" + value +
                                     "\" is not stdio, fd:N, telnet:PORT, telnet:ADDR:PORT, connect:HOST:PORT or "
                                     "serial:DEVICE");
    }
    // Options apply from left to right and a later one wins: "raw,telnet" leaves telnet on. A
    // trailing comma gives an empty option, which is refused as unknown.
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string option = lower(parts[i]);
        if (option == "telnet") line.telnet = true;
        else if (option == "raw") line.telnet = false;
        else if (option == "utf8") line.charset = Charset::Utf8;
        else if (option.rfind("charset=", 0) == 0 && kCharsets.count(option.substr(8)))
            line.charset = kCharsets.at(option.substr(8));
        else if (option == "pace") line.pace = true;
        else
            return fail(error, name,
                        "unknown option \"" + parts[i] + "\" (telnet, raw, utf8, charset=auto|cp437|utf8, pace)");
    }
    return true;
}

// Relies on the caller for a name that starts with ZQN_DRIVE_ and a value that is not empty, since
// both are indexed without a check.
bool parseDrive(const std::string& name, const std::string& value, MachineConfig& out, std::string& error) {
    std::string letter = name.substr(std::strlen("ZQN_DRIVE_"));
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
        return fail(error, name, "not a drive letter (ZQN_DRIVE_A to ZQN_DRIVE_Z)");
    if (value[0] != '/') return fail(error, name, "\"" + value + "\" is not an absolute directory");
    if (!host::check::isDirectory(value)) return fail(error, name, "\"" + value + "\" is not a directory");
    // Trailing slashes go, so "/srv/door//" is stored as "/srv/door", but the root "/" stays
    // whole.
    std::string dir = value;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The key is upper case, so ZQN_DRIVE_c and ZQN_DRIVE_C set the same drive. Names arrive in
    // map order, where capitals sort first, so the lower-case one wins if both are set.
    out.drives[char(std::toupper(static_cast<unsigned char>(letter[0])))] = dir;
    return true;
}

bool parseClock(const Vars& vars, MachineConfig& out, std::string& error) {
    const std::string name = "ZQN_CLOCK";
    const std::string* v = find(vars, name);
    if (!v) return true;
    std::string text = lower(*v);
    if (text == "real") {
        out.virtualClock = false;
    } else if (text == "virtual") {
        out.virtualClock = true;  // starting now
        out.virtualPacing = kWholeRunPacing;
        out.clockStart = timebase::fromMicros(timebase::nowMicros());
        // The virtual clock starts on a whole second.
        out.clockStart.hundredths = 0;
    } else if (text.rfind("virtual:", 0) == 0) {
        // The prefix was matched on the lowered copy, but the start is read from the original
        // text. Both have the same length, so the offset holds.
        if (!timebase::parse(v->c_str() + std::strlen("virtual:"), out.clockStart))
            return fail(error, name, "\"" + *v + "\" has no valid start (virtual:YYYY-MM-DDTHH:MM:SS, 1980 to 2099)");
        out.virtualClock = true;
        out.virtualPacing = kWholeRunPacing;
    } else {
        return fail(error, name, "\"" + *v + "\" is not real, virtual or virtual:YYYY-MM-DDTHH:MM:SS");
    }
    return true;
}

// The names the machine reads; ZQN_DRIVE_X is checked on its own.
const char* const kSettings[] = {"ZQN_CONSOLE", "ZQN_VIDEO",         "ZQN_MULTITASKER", "ZQN_COM1",
                                 "ZQN_COM2",    "ZQN_COM3",          "ZQN_COM4",        "ZQN_FOSSIL",
                                 "ZQN_DOOR32_TELNET", "ZQN_CHARSET", "ZQN_CLOCK",       "ZQN_LOG"};

// Counts the fewest single-letter insertions, deletions and replacements that turn a into b. One
// row is enough: before pass i, row[j] is the distance from the first i-1 letters of a to the
// first j of b.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value one column to the left, which the pass is about to
        // overwrite.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            // The three candidates drop a letter of a, add a letter of b, or match or replace one.
            // Two swapped neighbours therefore cost 2.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A ZQN_ variable that the machine does not read is most likely a misspelt setting, which
// would otherwise be ignored without a word.
void noteUnknownSettings(const Vars& vars, MachineConfig& out) {
    for (const auto& [name, value] : vars) {
        // Drive names are left out here because parseDrive judges them, and a bad one is an error
        // rather than a warning.
        if (value.empty() || name.rfind("ZQN_", 0) != 0 || name.rfind("ZQN_DRIVE_", 0) == 0) continue;
        if (std::find(std::begin(kSettings), std::end(kSettings), name) != std::end(kSettings)) continue;
        std::string warning = name + " is not a setting of the door's machine (ignored)";
        const char* nearest = nullptr;
        // The comparison is strict, so on a tie the earlier entry of kSettings is suggested:
        // ZQN_COM5 is one letter from all four COM names and gets ZQN_COM1.
        size_t best = 3;  // at most two letters wrong, missing or too many
        for (const char* known : kSettings) {
            size_t d = editDistance(name, known);
            if (d < best) best = d, nearest = known;
        }
        if (nearest) warning += "; did you mean " + std::string(nearest) + "?";
        out.warnings.push_back(warning);
    }
}

// The log must be writable before the program starts: a failure later, at the end of a
// session, would be lost with the message that said what went wrong.
bool checkLog(const std::string& name, const std::string& path, std::string& error, std::string shown = {}) {
    // The message may need to show another name than the path tested, as with a per-node log,
    // where a trial path stands in for the sysop's pattern.
    if (shown.empty()) shown = path;
    const std::string problem = host::check::logProblem(path, shown);
    return problem.empty() || fail(error, name, problem);
}

std::string describeLine(const LineConfig& line) {
    std::string text;
    bool telnetByDefault = false;
    switch (line.kind) {
    case LineConfig::Kind::Absent: return {};
    case LineConfig::Kind::Stdio: text = "stdio"; break;
    case LineConfig::Kind::Socket: text = "fd:" + std::to_string(line.fd); break;
    case LineConfig::Kind::Telnet: {
        // A colon can only come from an IPv6 address, so the brackets that numericAddress removed
        // are put back to keep the port distinct.
        const bool v6 = line.address.find(':') != std::string::npos;
        text = "telnet:" + (v6 ? "[" + line.address + "]" : line.address) + ":" + std::to_string(line.port);
        telnetByDefault = true;
        break;
    }
    case LineConfig::Kind::Connect: {
        const bool v6 = line.address.find(':') != std::string::npos;
        text = "connect:" + (v6 ? "[" + line.address + "]" : line.address) + ":" + std::to_string(line.port);
        break;
    }
    case LineConfig::Kind::Serial: text = "serial:" + line.device; break;
    case LineConfig::Kind::Scripted: text = "scripted"; break;
    }
    if (line.telnet != telnetByDefault) text += line.telnet ? ",telnet" : ",raw";
    if (line.charset == Charset::Utf8) text += ",utf8";
    else if (line.charset != Charset::Default) text += std::string(",charset=") + charsetWord(line.charset);
    if (line.pace) text += ",pace";
    return text;
}

}  // namespace

// Takes the port number from 1 to 4 and reads the running machine's configuration, not the
// environment. An absent line and a number out of range both give an empty string.
std::string comSetting(int com) {
    if (com < 1 || com > 4) return {};
    return describeLine(config().com[size_t(com - 1)]);
}

std::string comSettingName(int com) { return "ZQN_COM" + std::to_string(com); }

bool configFromVariables(const Vars& vars, MachineConfig& result, std::string& error) {
    MachineConfig out;
    // Set before the drives are parsed, so that ZQN_DRIVE_C can replace it.
    out.drives['C'] = "/";
    error.clear();
    if (!choose<ConsoleKind>(vars, "ZQN_CONSOLE", {{"tty", ConsoleKind::Tty}, {"none", ConsoleKind::None}},
                             "tty, none", out.console, error))
        return false;
    if (!choose<Adapter>(vars, "ZQN_VIDEO",
                         {{"vga", Adapter::VGA}, {"cga", Adapter::CGA}, {"mono", Adapter::Mono}},
                         "vga, cga, mono", out.adapter, error))
        return false;
    // Must follow the adapter choice: mode 7 is the monochrome text mode, mode 3 the 80-column
    // colour one.
    out.initialVideoMode = out.adapter == Adapter::Mono ? 7 : 3;
    if (!choose<Multitasker>(vars, "ZQN_MULTITASKER",
                             {{"none", Multitasker::None},
                              {"desqview", Multitasker::DESQview},
                              {"windows", Multitasker::Windows},
                              {"os2-2.0", Multitasker::OS2_20},
                              {"os2-2.1", Multitasker::OS2_21}},
                             "none, desqview, windows, os2-2.0, os2-2.1", out.multitasker, error))
        return false;
    if (!choose<bool>(vars, "ZQN_FOSSIL", {{"0", false}, {"1", true}}, "0, 1", out.fossil, error))
        return false;
    if (!choose<bool>(vars, "ZQN_DOOR32_TELNET", {{"0", false}, {"1", true}}, "0, 1", out.handOverTelnet,
                      error))
        return false;
    if (!choose<Charset>(vars, "ZQN_CHARSET", kCharsets, "auto, cp437, utf8", out.charset, error)) return false;

    // Zero-based index of the port that has stdio, or -1. The process has one standard input and
    // output, so a second port is refused: with COM1 and COM3 both on stdio, the error names
    // ZQN_COM3 and points to COM1.
    int stdioPort = -1;
    for (int i = 0; i < 4; ++i) {
        std::string name = "ZQN_COM" + std::to_string(i + 1);
        const std::string* v = find(vars, name);
        if (!v) continue;
        LineConfig& line = out.com[size_t(i)];
        if (!parseLine(name, *v, line, error)) return false;
        if (line.kind == LineConfig::Kind::Stdio) {
            if (stdioPort >= 0)
                return fail(error, name, "stdio is already behind COM" + std::to_string(stdioPort + 1));
            stdioPort = i;
        }
    }
    // The test for an empty value must come before parseDrive, which reads the first character.
    for (const auto& [name, value] : vars)
        if (name.rfind("ZQN_DRIVE_", 0) == 0 && !value.empty() && !parseDrive(name, value, out, error))
            return false;
    if (!parseClock(vars, out, error)) return false;
    if (const std::string* log = find(vars, "ZQN_LOG")) {
        // A name with the node's number (%n) is known only once the drop file is read: its
        // directory is checked where the directory does not name the node itself.
        const size_t slash = log->rfind('/');
        const bool perNode = host::logfile::namesNode(*log);
        if (!perNode && !checkLog("ZQN_LOG", *log, error)) return false;
        // With "/logs/door%n.log" the directory is already known, so a path for node 0 is tried.
        // With "/logs/%n/door.log" nothing can be tested yet. A name without a slash has an empty
        // directory part.
        if (perNode && !host::logfile::namesNode(log->substr(0, slash == std::string::npos ? 0 : slash)) &&
            !checkLog("ZQN_LOG", host::logfile::pathForNode(*log, 0), error, *log))
            return false;
        // The name is stored as written, with any %n still in it.
        out.logFile = *log;
    }
    noteUnknownSettings(vars, out);
    // Assigned last, so a failed call leaves the caller's configuration as it was.
    result = out;
    return true;
}

bool configFromEnvironment(MachineConfig& out, std::string& error) {
    Vars vars;
    // The list ends with a null entry, and environ itself can be null when the environment has
    // been cleared.
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Splits at the first equals sign, so a value may contain more of them. An empty value is
        // kept here and counts as unset later.
        if (eq && std::strncmp(*e, "ZQN_", 4) == 0) vars[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    return configFromVariables(vars, out, error);
}

}  // namespace pc
