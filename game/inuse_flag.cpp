// What the in-use flag says about the start that holds the game, and how a later start tells
// the sysop about it: which node or command, which process on which host, since when, and
// whether that process still runs (a flag outlives a crash or a kill).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/files.h"
#include "crt/process.h"

namespace {

const char kFlagFile[] = "inuse.flg";
// Far more than a flag of ours takes; a flag that is something else is read no further.
constexpr size_t kFlagReadLimit = 1024;
constexpr size_t kValueLimit = 64;

// A value as the flag gives it, kept to printable ASCII and a bounded length: a flag is a
// file anyone may have written, and its text goes to the sysop's terminal and the log.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c >= 0x20 && c < 0x7F && out.size() < kValueLimit) out += c;
    return out;
}

bool ParseCount(const std::string& text, long& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

std::string Stamp(const crt::date& d, const struct crt::time& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.da_year, d.da_mon, d.da_day, t.ti_hour,
                  t.ti_min, t.ti_sec);
    return text;
}

// "14:02" for a flag of today, "2026-12-20 14:02" for an older one.
std::string Since(const std::string& stamp) {
    if (stamp.size() < 16) return stamp;
    crt::date today;
    struct crt::time now;
    crt::getdate(&today);
    crt::gettime(&now);
    return stamp.compare(0, 10, Stamp(today, now), 0, 10) == 0 ? stamp.substr(11, 5) : stamp.substr(0, 16);
}

}  // namespace

namespace zqn {

// The lines after the first, with their line ends as LF.
std::string Details(const char* command) {
    crt::date today;
    struct crt::time now;
    crt::getdate(&today);
    crt::gettime(&now);
    std::string text = "\nprocess " + std::to_string(crt::processId()) + "\nhost " +
                       Printable(crt::hostName()) + "\nsince " + Stamp(today, now) + "\n";
    if (command) text += std::string("command ") + command + "\n";
    return text;
}

std::string FlagText(const char* command) {
    // A DOS text file, as the flag always was.
    std::string text = "Zarquin is in use.";
    for (char c : Details(command)) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
}

void WriteFlagDetails(crt::DosFile* flag, const char* command) { crt::fputs(Details(command).c_str(), flag); }

void NoteFlagNode(int node) {
    if (FlagHandle() >= 0) {
        crt::appendHeldFile(FlagHandle(), "node " + std::to_string(node) + "\r\n");
    } else if (crt::DosFile* flag = crt::fopen(kFlagFile, "at")) {
        crt::fprintf(flag, "node %d\n", node);
        crt::fclose(flag);
    }
}

FlagHolder ParseFlag(const std::string& bytes) {
    FlagHolder h;
    std::string text = bytes.substr(0, kFlagReadLimit);
    std::erase(text, '\r');
    size_t start = text.find('\n');  // the first line is "Zarquin is in use."
    while (start != std::string::npos && start < text.size()) {
        const size_t end = text.find('\n', start + 1);
        const std::string line = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end;
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        long number = 0;
        if (key == "process" && ParseCount(value, number)) {
            h.process = number;
        } else if (key == "node" && ParseCount(value, number)) {
            h.node = int(number);
            h.hasNode = true;
        } else if (key == "host") {
            h.host = Printable(value);
        } else if (key == "since") {
            h.since = Printable(value);
        } else if (key == "command") {
            h.command = Printable(value);
        }
    }
    return h;
}

FlagHolder ReadFlag(crt::DosFile* flag) {
    if (!flag) return FlagHolder{};
    char bytes[kFlagReadLimit];
    const size_t n = crt::fread(bytes, 1, sizeof bytes, flag);
    return ParseFlag(std::string(bytes, n));
}

bool FlagLeftBehind(const FlagHolder& h) {
    // Only a flag that says it is a run's of this host, whose process is no copy of the game
    // any more: one of an older version (which did not lock it) may still be played, and a
    // flag from another host, or one that a sysop made to close the game, stays the sysop's.
    if (h.process == 0 || h.host.empty() || h.host != Printable(crt::hostName())) return false;
    return crt::processState(h.process) != crt::ProcessState::Running;
}

std::string TakeOverLine(const FlagHolder& h) {
    const bool gone = crt::processState(h.process) == crt::ProcessState::Gone;
    std::string text = std::string(kFlagFile) + " left by process " + std::to_string(h.process) + " on this host";
    if (!h.since.empty()) text += " since " + h.since.substr(0, 16);
    return text + (gone ? " (gone)" : " (its number is another program's now)") + ": taken over";
}

FlagHolder ReadFlagFile() {
    crt::DosFile* flag = crt::fopen(kFlagFile, "rt");
    FlagHolder h = ReadFlag(flag);
    if (flag) crt::fclose(flag);
    return h;
}

std::string DescribeHolder(const FlagHolder& h) {
    if (h.process == 0)
        return "the game is in use; the flag does not say by whom (it is from an older version, or a node is "
               "making it right now): if no node is playing, remove inuse.flg to free the game";
    std::string who = h.hasNode ? "node " + std::to_string(h.node)
                      : !h.command.empty() ? "the " + h.command + " command"
                                           : "a node that is starting";
    std::string text = "the game is in use, held by " + who + ", process " + std::to_string(h.process);
    const std::string here = Printable(crt::hostName());
    const bool elsewhere = !h.host.empty() && h.host != here;
    if (elsewhere) text += " on host " + h.host;
    if (!h.since.empty()) text += ", since " + Since(h.since);
    if (elsewhere) return text + "; whether that process still runs cannot be told from here";
    switch (crt::processState(h.process)) {
    case crt::ProcessState::Running: return text + "; that process is still running";
    case crt::ProcessState::Gone: return text + "; that process is gone: remove inuse.flg to free the game";
    case crt::ProcessState::Unknown: break;
    }
    return text + "; a process of that number exists, but whether it is the game cannot be told";
}

}  // namespace zqn
