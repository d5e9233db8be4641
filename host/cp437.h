#pragma once
// Code page 437, the PC's character set, and its Unicode equivalents; UTF-8 encoding and
// decoding for terminals and callers that speak UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace host::cp437 {

// How bytes 00h-1Fh and 7Fh are shown: as the PC's glyphs (the screen: 01h is a smiling
// face, 0Dh a note), or passed through as ASCII control characters (text: line ends, bells).
// Byte 00h stays U+0000 either way; a screen shows it blank.
enum class Controls { Glyphs, Pass };

char32_t toUnicode(uint8_t byte, Controls controls = Controls::Glyphs);
// The byte for a code point, or -1 when code page 437 has none. ASCII maps to itself, and
// the glyphs of the control range map back to their bytes.
int fromUnicode(char32_t codePoint);

// UTF-8 of one code point, appended to `out` (invalid code points as U+FFFD).
void appendUtf8(std::string& out, char32_t codePoint);
// Code page 437 text as UTF-8.
std::string toUtf8(std::string_view bytes, Controls controls = Controls::Pass);

// A UTF-8 decoder fed one byte at a time. Malformed input (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, beyond U+10FFFF) yields U+FFFD.
class Utf8Decoder {
public:
    static constexpr char32_t kReplacement = 0xFFFD;
    // Appends the code points completed by `byte` to `out` (none, one, or two when a
    // broken sequence is ended by a byte that starts something new).
    void feed(uint8_t byte, std::u32string& out);
    bool pending() const { return need_ > 0; }
    void reset() { need_ = 0; }

private:
    char32_t value_ = 0;
    char32_t min_ = 0;
    int need_ = 0;
};

// UTF-8 input turned back into code page 437, byte by byte (for a stream that arrives in
// pieces). A character without a code page 437 byte, and malformed input, become `unknown`.
class Utf8ToCp437 {
public:
    explicit Utf8ToCp437(char unknown = '?') : unknown_(unknown) {}
    void feed(uint8_t byte, std::string& out);
    bool pending() const { return decoder_.pending(); }

private:
    Utf8Decoder decoder_;
    std::u32string points_;
    char unknown_;
};

// A whole UTF-8 string in code page 437.
std::string fromUtf8(std::string_view utf8, char unknown = '?');

}  // namespace host::cp437

namespace host::cp437 {

// Whether `text` is well-formed UTF-8 (no stray or missing continuation bytes, overlong
// forms, surrogates or code points beyond U+10FFFF). With `mayBeCut`, a sequence cut short
// at the very end counts as well-formed: the text was cut to the size of a field.
bool isUtf8(std::string_view text, bool mayBeCut = false);
// A character of a text from outside (a name) in code page 437: its byte where the PC has a
// printable glyph for it; else the nearest plain letter or letters (ł gives l, Œ gives OE,
// curly quotes give straight ones); else "?".
std::string nearest(char32_t codePoint);
// Well-formed UTF-8 text in code page 437, character by character as `nearest`; a sequence
// cut short at the end is left out.
std::string fromUtf8Text(std::string_view utf8);

}  // namespace host::cp437
