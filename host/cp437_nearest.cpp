// Text from outside in code page 437: the PC's glyph for a character where there is one,
// else the nearest letter.
#include <string>

#include "host/cp437.h"

namespace host::cp437 {
namespace {

// The plain letter of each Latin letter with a mark, from U+00C0 and from U+1E00 on; "?"
// where the character is no such letter or has no one letter.
constexpr char32_t kLatinFrom = 0x00C0;
constexpr const char* kLatin =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y"  // C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlL"  // 100
    "lLlNnNnNn?NnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs"  // 140
    "bBBb???Cc?DDd????FfG???IKkl??NnOOo??Pp?????tTtTUu?VYyZz?????????"  // 180
    "?????D??L??N?AaIiOoUuUuUuUuUu?AaAa??GgGgKkOoOo??j?D?Gg??NnAa??Oo"  // 1C0
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt??HhNd??ZzAaEeOoOoOoOoYylnt???ACcLTs"  // 200
    "z??B??EeJj?qRrYy";                                                   // 240
constexpr char32_t kExtendedFrom = 0x1E00;
constexpr const char* kExtended =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"  // 1E00
    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"  // 1E40
    "WwWwWwWwWwXxXxYyZzZzZzhtwya?????AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"  // 1E80
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy????Yy";  // 1EC0

struct Spelled {
    char32_t codePoint;
    const char* text;
};
// Letters written with two, and the punctuation that names are typed with.
constexpr Spelled kSpelled[] = {
    {0x00DE, "TH"}, {0x00FE, "th"}, {0x0132, "IJ"}, {0x0133, "ij"}, {0x0152, "OE"}, {0x0153, "oe"},
    {0x2010, "-"},  {0x2011, "-"},  {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2015, "-"},
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},  {0x201B, "'"},  {0x2032, "'"},  {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x2033, "\""}, {0x2026, "..."},
};

// A letter of the table at `from`, or 0.
char Lookup(const char* table, char32_t from, char32_t c) {
    if (c < from) return 0;
    const std::string_view letters(table);
    const char letter = c - from < letters.size() ? letters[c - from] : '?';
    return letter == '?' ? 0 : letter;
}

bool printable(int byte) { return byte >= 0x20 && byte != 0x7F; }

}  // namespace

bool isUtf8(std::string_view text, bool mayBeCut) {
    Utf8Decoder decoder;
    std::u32string points;
    for (char b : text) {
        decoder.feed(uint8_t(b), points);
        for (char32_t c : points)
            if (c == Utf8Decoder::kReplacement) return false;
        points.clear();
    }
    return mayBeCut || !decoder.pending();
}

std::string nearest(char32_t c) {
    const int byte = fromUnicode(c);
    if (printable(byte)) return std::string(1, char(byte));
    for (const Spelled& s : kSpelled)
        if (s.codePoint == c) return s.text;
    char letter = Lookup(kLatin, kLatinFrom, c);
    if (!letter) letter = Lookup(kExtended, kExtendedFrom, c);
    return std::string(1, letter ? letter : '?');
}

std::string fromUtf8Text(std::string_view utf8) {
    Utf8Decoder decoder;
    std::u32string points;
    for (char b : utf8) decoder.feed(uint8_t(b), points);
    std::string out;
    for (char32_t c : points) out += c < 0x80 ? std::string(1, char(c)) : nearest(c);
    return out;
}

}  // namespace host::cp437
