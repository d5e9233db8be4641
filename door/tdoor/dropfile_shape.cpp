// The shape of a text drop file: which line a reader is at and how many it reads, so that a
// file that ends too soon is named with the line it lacks; and the lines of DOOR.SYS that the
// door reads as a port or a number, which the log names when they hold none (they are read as
// 0, as they always were). A file of another board's under a known name (a DOOR32.SYS saved
// as DOOR.SYS, say) then says what is wrong with it, line by line.
#include <cstdio>
#include <string>

#include "door/tdoor/internal.h"
#include "door/tdoor/reader_support.h"
#include "crt/dos.h"
#include "crt/log.h"

namespace {
int g_line = 0;    // the line being read, 0 when no text drop file is
int g_wanted = 0;  // the last line the reader takes

bool BeginsWithNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+' || *text == '-') ++text;
    return *text >= '0' && *text <= '9';
}

bool IsPort(const char* text) {
    return (text[0] == 'C' || text[0] == 'c') && (text[1] == 'O' || text[1] == 'o') &&
           (text[2] == 'M' || text[2] == 'm') && text[3] >= '0' && text[3] <= '9';
}

void NotOfItsKind(int n, const char* line, const char* expected) {
    crt::log::line(HostPathOf(gfilename) + ", line " + std::to_string(n) + ": " + expected + ", but it reads \"" +
                  crt::log::dosText(line) + "\" (taken as 0)");
}
}  // namespace

void ReadingLine(int n, int wanted) {
    g_line = n;
    g_wanted = wanted;
}

std::string MissingLine() {
    if (g_line <= 0) return {};
    const std::string text =
        "line " + std::to_string(g_line) + " is missing (the door reads lines 1 to " + std::to_string(g_wanted) + ")";
    g_line = g_wanted = 0;
    return text;
}

void CheckDoorSysLine(int n, const char* line) {
    switch (n) {
    case 1:
        if (!IsPort(line)) NotOfItsKind(n, line, "expected the port, such as COM1: (COM0: for a local call)");
        break;
    case 2:
        if (!BeginsWithNumber(line)) NotOfItsKind(n, line, "expected the caller's rate, a number such as 38400");
        break;
    case 4:
        if (!BeginsWithNumber(line)) NotOfItsKind(n, line, "expected the node's number");
        break;
    case 15:
        if (!BeginsWithNumber(line)) NotOfItsKind(n, line, "expected the caller's security level, a number");
        break;
    case 19:
        if (!BeginsWithNumber(line)) NotOfItsKind(n, line, "expected the minutes left, a number");
        break;
    }
}
