#pragma once
// The character set of the caller's terminal on a COM port's line, as the machine tells the
// program and the program tells the machine. The sysop may have fixed it, the kind of line
// may settle it (a modem caller's software speaks code page 437), or it is left to the
// program to find out per call; once the program has found it, the line carries the
// program's code page 437 as that set: as it is, or as UTF-8 both ways.
#include <string>

namespace crt {

enum class TerminalCharset { Cp437, Utf8 };

struct LineCharset {
    TerminalCharset charset = TerminalCharset::Cp437;
    // False while the program is to find it out; the line passes bytes as they are meanwhile.
    bool decided = true;
    // How it was decided, one word for the session log: "setting" (the sysop's), "default"
    // (the kind of line), or the program's own word.
    std::string by = "default";
};

// The set of the caller on COM `com` (1 to 4); a port without a line is decided, cp437.
LineCharset lineCharset(int com);
// The program has found the set of the caller's terminal on COM `com`; `by` says how. The
// line carries what the program writes from now on in that set.
void decideLineCharset(int com, TerminalCharset charset, const std::string& by);

}  // namespace crt
