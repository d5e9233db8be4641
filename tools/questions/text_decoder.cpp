// A .txt source is UTF-8 (a byte order mark at its start is skipped); a .dat file and an
// archive's members are code page 437, byte for byte what the game reads. Either way every
// character must be one that code page 437 has and the game shows: no control characters.
#include "tools/questions/text_decoder.h"

#include <cstdio>
#include <set>

#include "host/cp437.h"
#include "tools/questions/shown_text.h"

namespace zqn::questions {
namespace {

namespace cp437 = host::cp437;

constexpr char kStandIn = '?';  // in the decoded line, for a character it cannot hold

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

std::string CodePoint(char32_t c) {
    char text[12];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

std::string Utf8(char32_t c) {
    std::string out;
    cp437::appendUtf8(out, c);
    return out;
}

// What to write instead of a character that code page 437 lacks, for those people often
// type (or an editor puts in for them).
const char* Instead(char32_t c) {
    switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x00B4: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x00D7: return "x";
    default: return nullptr;
    }
}

bool Control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A control character, a byte of the file (below 80h) or a code point (C1 controls).
std::string ControlMessage(char32_t c, int column) {
    const std::string at = "column " + std::to_string(column);
    switch (c) {
    case 0x09: return "a tab (" + at + "): write a blank instead";
    case 0x0D: return "a carriage return (" + at + ") that does not end the line: remove it";
    case 0x1A:
        return "Ctrl+Z (1Ah, " + at + ") ends the file for the game, so nothing after it is asked: remove it";
    default:
        return "control character " + (c < 0x80 ? Hex(unsigned(c)) : CodePoint(c)) + " (" + at +
               "): the game does not show it; remove it";
    }
}

// The code point of the UTF-8 sequence at `at` and its length in bytes; 0 when the bytes
// there are not UTF-8 (a U+FFFD written as such is UTF-8).
size_t NextCodePoint(std::string_view s, size_t at, char32_t& c) {
    cp437::Utf8Decoder decoder;
    std::u32string out;
    size_t i = at;
    do decoder.feed(uint8_t(s[i++]), out);
    while (decoder.pending() && i < s.size() && out.empty());
    if (decoder.pending() || out.size() != 1) return 0;
    if (out[0] == cp437::Utf8Decoder::kReplacement && s.substr(at, i - at) != "\xEF\xBF\xBD") return 0;
    c = out[0];
    return i - at;
}

// One line's problems, each kind of character reported once.
class LineReport {
public:
    LineReport(const QuestionFile& file, int line, Problems& problems)
        : file_(file), line_(line), problems_(problems) {}
    void add(const std::string& kind, const std::string& message) {
        if (seen_.insert(kind).second) problems_.push_back({file_.shown, line_, message});
    }

private:
    const QuestionFile& file_;
    int line_;
    Problems& problems_;
    std::set<std::string> seen_;
};

// A code page 437 line whose bytes above 7Fh are UTF-8 throughout was most likely written
// as UTF-8: the caller would see each of its characters as two or three others.
void LookForUtf8(const QuestionFile& file, std::string_view raw, LineReport& report) {
    std::string_view first;
    char32_t character = 0;
    for (size_t i = 0; i < raw.size();) {
        char32_t c;
        const size_t n = NextCodePoint(raw, i, c);
        if (n == 0) return;
        if (n > 1 && first.empty() && !Control(c)) first = raw.substr(i, n), character = c;
        i += n;
    }
    if (first.empty()) return;
    const std::string example = "\"" + Utf8(character) + "\" shows as " + Quoted(first);
    if (file.inArchive)
        report.add("utf8", "reads as UTF-8, but the door shows code page 437 (" + example +
                               "): build the archive with zqn21-questions build from UTF-8 sources");
    else
        report.add("utf8", "reads as UTF-8, but a .dat file is taken as code page 437 (" + example +
                               "): name a UTF-8 file .txt instead of .dat");
}

std::string DecodeCp437(const QuestionFile& file, std::string_view raw, LineReport& report) {
    std::string text;
    bool high = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b < 0x20 || b == 0x7F) {
            report.add("control " + std::to_string(b), ControlMessage(b, int(i) + 1));
            text += kStandIn;
            continue;
        }
        high = high || b >= 0x80;
        text += char(b);
    }
    if (high) LookForUtf8(file, raw, report);
    return text;
}

std::string DecodeUtf8(std::string_view raw, LineReport& report) {
    std::string text;
    int column = 0;
    for (size_t i = 0; i < raw.size();) {
        ++column;
        char32_t c;
        const size_t n = NextCodePoint(raw, i, c);
        if (n == 0) {
            report.add("utf8", "byte " + Hex(uint8_t(raw[i])) + " (column " + std::to_string(column) +
                                   ") is not UTF-8: save the file as UTF-8 (a file in code page 437 is "
                                   "named .dat instead of .txt)");
            text += kStandIn;
            ++i;
            continue;
        }
        i += n;
        if (Control(c)) {
            report.add("control " + std::to_string(c), ControlMessage(c, column));
            text += kStandIn;
            continue;
        }
        const int b = cp437::fromUnicode(c);
        const std::string where = "\"" + Utf8(c) + "\" (" + CodePoint(c) + ", column " + std::to_string(column) + ")";
        if (b < 0) {
            const char* instead = Instead(c);
            report.add("missing " + std::to_string(c),
                       where + " is not in code page 437: " +
                           (instead ? "write " + std::string(instead) + " instead" : std::string("write it another way")));
            text += kStandIn;
        } else if (b < 0x20 || b == 0x7F) {
            report.add("glyph " + std::to_string(c),
                       where + " would be the byte " + Hex(unsigned(b)) +
                           ", a control character in a text file: leave it out");
            text += kStandIn;
        } else {
            text += char(b);
        }
    }
    return text;
}

}  // namespace

DecodedFile Decode(const QuestionFile& file, Problems& problems) {
    std::string_view data = file.bytes;
    if (file.encoding == Encoding::Utf8 && data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    // The end-of-file mark of DOS editors: the game stops reading there, and nothing follows.
    if (!data.empty() && data.back() == '\x1A') data.remove_suffix(1);

    DecodedFile decoded;
    int number = 0;
    for (size_t start = 0; start < data.size();) {
        size_t end = data.find('\n', start);
        const bool lineEnd = end != std::string_view::npos;
        if (!lineEnd) end = data.size();
        std::string_view raw = data.substr(start, end - start);
        if (lineEnd && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        LineReport report(file, ++number, problems);
        decoded.lines.push_back({number, file.encoding == Encoding::Utf8 ? DecodeUtf8(raw, report)
                                                                         : DecodeCp437(file, raw, report)});
        decoded.finalLineEnd = lineEnd;
        start = end + 1;
    }
    return decoded;
}

}  // namespace zqn::questions
