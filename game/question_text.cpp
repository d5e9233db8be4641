// What the caller sees of a question and its answer before typing: the question broken into
// the box's four lines, and the answer's mask. Pure text, so that the sysop's question tool
// lays out a question exactly as the game will.
#include <cstring>
#include <initializer_list>
#include <string>

#include "game/zqn21.h"

namespace {

// One display line from the front of `rest`: the whole of it when it is short enough, else
// up to and including its last space or hyphen among the first 64 characters, else (no such
// break) its first 64 characters. Returns what is left for the next line.
const char* TakeLine(const char* rest, char* line) {
    const size_t n = std::strlen(rest);
    if (n <= 63) {
        std::memcpy(line, rest, n + 1);
        return rest + n;
    }
    size_t take = 64;
    for (size_t i = 64; i-- > 0;) {
        if (rest[i] == ' ' || rest[i] == '-') {
            take = i + 1;
            break;
        }
    }
    std::memcpy(line, rest, take);
    line[take] = '\0';
    return rest + take;
}

}  // namespace

namespace zqn {

void BreakQuestion(const char* text, char* line1, char* line2, char* line3, char* line4) {
    const char* rest = text;
    for (char* line : {line1, line2, line3, line4}) rest = TakeLine(rest, line);
}

std::string AnswerMask(const char* answer) {
    std::string mask;
    for (const char* p = answer; *p; ++p) {
        const char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            mask += '*';
        else if (c >= '0' && c <= '9')
            mask += '#';
        else
            mask += c;
    }
    return mask;
}

}  // namespace zqn
