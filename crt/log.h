#pragma once
// The program's lines in the machine's log (for the sysop of an unattended node): time-stamped,
// each written in one piece. Every text here is UTF-8; text of the program's own (code page
// 437) comes in through dosText or quoted.
#include <string>
#include <string_view>

namespace crt::log {

// A line of free text. Control characters in it are written as \xNN, so that no text can
// start a line of its own, and so is "=" after a field name's character, so that no text in
// it can pass for a field of a record.
void line(std::string_view text);
// A record of the program's, fields as key=value (the session line): its values come in
// already quoted or plain (quoted), so only its control characters are escaped.
void record(std::string_view text);
// The same as line, and on the sysop's console where there is one.
void sysop(std::string_view text);
// The same as line, and on standard error unless standard error is the caller's line: for
// what ends the program, so that the board's own log has it too.
void alert(std::string_view text);
// The node of this session, once the drop file has said it: a log named by node is the
// node's from now on, and the lines written before go there.
void setNode(int node);

// Text of the program's own (code page 437) for a log line.
std::string dosText(std::string_view cp437);
// A value from outside (a caller's name, a path) for a key=value record: in double quotes,
// with backslash, quote, "=" and control characters escaped, so that it can neither end its
// field nor its line, nor hold a field of its own.
std::string quoted(std::string_view cp437);

}  // namespace crt::log
