#pragma once
// The file behind the machine's log, shared by the log's lines and the console text of a node
// without a sysop terminal. It is opened for appending when first written; a log that cannot
// be written falls back to standard error, unless standard error is the caller's line.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "host/line_config.h"

namespace host {

// How the machine wants its log: the file's name as configured (may hold %n), or the
// memory of tests; the lines of its COM ports (standard error may be a caller's); and how a
// line of the log is stamped (with the machine's time and the process).
struct LogSettings {
    std::string file;
    bool memory = false;
    std::array<LineConfig, 4> lines{};
    std::function<std::string(std::string_view)> stamp;
};

// The log's state: its file, opened on first use and closed with the machine.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    std::string pattern;        // as configured, made absolute (may hold %n)
    std::string path;           // the file, once its name is known
    bool waitsForNode = false;  // the name holds %n and the node is not known yet
    std::string waiting;        // lines that wait for it
    std::string consoleLine;    // console text of a line not ended yet
    bool memory = false;
    int fd = -1;
    bool stderrCaller = false;
    std::string memoryLog;
    std::string memoryErrors;
    std::function<std::string(std::string_view)> stamp;
};

}  // namespace host

namespace host::logfile {

// Where the log goes, from the configuration: its file (a relative name counts from the
// working directory at boot, since the program may change directory later), or, with the
// scripted console of tests, memory. Also notes whether standard error is the caller's line.
// A name that holds %n (the node's number; %% is a percent sign) is known once the node is:
// the lines before wait for it.
void install(const LogSettings& settings);
// The machine's log that the functions below write: its own from its boot until it goes
// (before any, and after: one that goes nowhere but standard error).
void attach(LogFile* file);
// The node of this session, from its drop file: a name with %n is now known.
void setNode(int node);
// The program's end: a console line still open is ended, and a run that never learnt its
// node (a sysop's command, an early failure) logs with %n as 0.
void finish();
// Whether a log name holds %n, and the name for a node.
bool namesNode(const std::string& pattern);
// Appends one line to the log at `path`, stamped with the host's wall clock (there is no
// machine yet, or none any more), in one write; nothing when it cannot be opened.
void appendWithoutMachine(const std::string& path, std::string_view line);
std::string pathForNode(const std::string& pattern, int node);

// Console text as it comes (UTF-8): each of its lines becomes a line of the log, time-stamped
// and escaped as the log's own are (pc::log).
void writeText(std::string_view utf8);
// One whole line (UTF-8, stamped, without its line end) in one write, on a line of its own.
void writeLine(std::string_view utf8);

// The log's host path (its name as configured until the node is known; empty before install).
const std::string& path();

// Standard error leads to the caller (it is the descriptor of a caller's line, or the same
// file): nothing meant for the sysop may go there.
bool stderrIsCallersLine();
// A caller's line attached after boot (one the board handed over): standard error may be it.
void noteLine(const LineConfig& line);

// A line for standard error (UTF-8, with its line end), unless standard error is the caller's
// line. In one write that never waits: what does not fit is dropped.
void writeStandardError(std::string_view utf8);

// The log's lines, and what went to standard error, when they are kept in memory (scripted
// console).
std::string& scriptedLog();
std::string& scriptedErrors();

}  // namespace host::logfile
