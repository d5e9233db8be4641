// Each line's character set: the sysop's setting for the line, then the one for every line,
// then the default for the kind of line; and what the program found.
#include "pc/line_charset.h"

#include "pc/boot_parts.h"
#include "host/line.h"

namespace pc {

namespace parts {

void planCharset(host::Line& line, const MachineConfig& machine) {
    const LineConfig& own = line.lineConfig();
    if (own.charset != Charset::Default) return line.useCharset(own.charset, "setting");
    if (machine.charset != Charset::Default) return line.useCharset(machine.charset, "setting");
    // A serial line and the FOSSIL driver lead to a modem caller, whose terminal program
    // speaks code page 437; a scripted line stands for such a modem in tests.
    const bool modem = own.kind == LineConfig::Kind::Serial || own.kind == LineConfig::Kind::Scripted ||
                       machine.fossil;
    line.useCharset(modem ? Charset::Cp437 : Charset::Auto, "default");
}

}  // namespace parts

LineCharset lineCharset(int com) {
    LineCharset result;
    const host::Line* line = host::line(com);
    if (!line) return result;
    result.decided = line->charset() != Charset::Auto;
    result.charset = line->charset() == Charset::Utf8 ? TerminalCharset::Utf8 : TerminalCharset::Cp437;
    result.by = line->charsetBy();
    return result;
}

void decideLineCharset(int com, TerminalCharset charset, const std::string& by) {
    host::Line* line = host::line(com);
    if (!line) return;
    line->useCharset(charset == TerminalCharset::Utf8 ? Charset::Utf8 : Charset::Cp437, by);
}

}  // namespace pc
