// The character set of the caller's terminal on each line, as the machine planned it (the
// sysop's setting, or the default for the kind of line) and as the program found it.
#include "crt/line_charset.h"

#include "host/line.h"

namespace crt {

using host::Charset;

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

}  // namespace crt
