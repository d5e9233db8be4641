#pragma once
// The machine's log (ZQN_LOG, "zqn21.log" unless set): time-stamped lines for the sysop of an
// unattended node, each written in one piece to a file opened for appending, so that the
// lines of several nodes sharing one log never interleave. The console text of a node without
// a sysop terminal goes to the same file.
//
// Every text here is UTF-8, as the host's files and terminals take it; text of the program's
// own (code page 437) comes in through dosText or quoted.
#include <string>
#include <string_view>

namespace pc::log {

// Appends "YYYY-MM-DD HH:MM:SS zqn21[PID]: text" to the log (the machine's clock). Control
// characters in `text` are written as \xNN, so that no text can start a line of its own, and
// so is "=", so that no text in it can pass for a field of a record.
void line(std::string_view text);
// A record of the machine's own, fields as key=value (the session line): its values come in
// already quoted or plain (quoted), so only its control characters are escaped.
void record(std::string_view text);
// The log's form of a line of free text: its time stamp, process, and the escapes of line.
std::string stamped(std::string_view text);
// A text for standard error before (or without) a machine: never to a caller's connection
// on the standard streams, never waiting for a reader.
void standardError(std::string_view text);
// The same, and on the sysop's console where there is one (and it is not the log itself).
void sysop(std::string_view text);
// The same as line, and on standard error unless standard error is the caller's line: for
// what ends the program, so that the board's own log has it too.
void alert(std::string_view text);
// The node of this session, once the drop file has said it: a log named with %n (ZQN_LOG)
// is the node's from now on, and the lines written before go there.
void setNode(int node);

// A fault of the program's own (an internal error): on the sysop's console, on standard error
// unless that is the caller's line, and in the log.
void fault(std::string_view text);
// What stops the program before its machine boots (a malformed setting): on standard error
// (never the caller's connection) and in the log as the settings name it.
void beforeBoot(std::string_view text);

// Text of the program's own (code page 437) for a log line.
std::string dosText(std::string_view cp437);
// A value from outside (a caller's name, a path) for a key=value record: in double quotes,
// with backslash, quote, "=" and control characters escaped, so that it can neither end its
// field nor its line, nor hold a field of its own.
std::string quoted(std::string_view cp437);

}  // namespace pc::log
