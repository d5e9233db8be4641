#pragma once
// The file behind the machine's log, shared by the log's lines and the console text of a node
// without a sysop terminal. It is opened for appending when first written; a log that cannot
// be written falls back to standard error, unless standard error is the caller's line.
#include <string>
#include <string_view>

namespace pc {
struct MachineConfig;
}

namespace pc::host {

// The log's state: its file, opened on first use and closed with the machine.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    std::string path;
    bool memory = false;
    int fd = -1;
    bool atLineStart = true;
    bool stderrCaller = false;
    std::string memoryLog;
    std::string memoryErrors;
};

}  // namespace pc::host

namespace pc::host::logfile {

// Where the log goes, from the configuration: its file (a relative name counts from the
// working directory at boot, since the program may change directory later), or, with the
// scripted console of tests, memory. Also notes whether standard error is the caller's line.
void install(const MachineConfig& config);

// Console text as it comes (UTF-8), in as many writes as it takes.
void writeText(std::string_view utf8);
// One whole line (UTF-8, without its line end) in one write, on a line of its own.
void writeLine(std::string_view utf8);

// The log's host path (empty before install).
const std::string& path();

// Standard error leads to the caller (it is the descriptor of a caller's line, or the same
// file): nothing meant for the sysop may go there.
bool stderrIsCallersLine();

// A line for standard error (UTF-8, with its line end), unless standard error is the caller's
// line. In one write.
void writeStandardError(std::string_view utf8);

// The log's lines, and what went to standard error, when they are kept in memory (scripted
// console).
std::string& scriptedLog();
std::string& scriptedErrors();

}  // namespace pc::host::logfile
