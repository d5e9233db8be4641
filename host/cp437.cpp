// Code page 437 <-> Unicode, and UTF-8.
#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace host::cp437 {
namespace {

// The glyphs of bytes 00h-1Fh as the PC draws them (00h draws blank and stays NUL).
constexpr char32_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kHouse = 0x2302;  // 7Fh

// Indexed by the byte less 80h: byte 9Bh is entry 1Bh, U+00A2.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes that people type for a few of the glyphs.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta, drawn by the PC as sharp s
    {0x03BC, 0xE6},  // Greek mu
    {0x2126, 0xEA},  // ohm sign
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
};

using Entry = std::pair<char32_t, uint8_t>;

// Every non-ASCII code point with its byte, sorted for binary search.
const std::array<Entry, 32 + 1 + 128 + std::size(kAliases)>& reverseTable() {
    // Built once, on the first call, and only read after that; the language makes this
    // initialization thread-safe.
    static const auto table = [] {
        std::array<Entry, 32 + 1 + 128 + std::size(kAliases)> t{};
        size_t n = 0;
        for (int i = 0; i < 32; ++i) t[n++] = {kLow[i], uint8_t(i)};
        t[n++] = {kHouse, 0x7F};
        for (int i = 0; i < 128; ++i) t[n++] = {kHigh[i], uint8_t(0x80 + i)};
        for (const Entry& a : kAliases) t[n++] = a;
        // Pairs sort by code point first, then byte, which is the order the search in fromUnicode
        // relies on.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

}  // namespace

char32_t toUnicode(uint8_t byte, Controls controls) {
    if (byte >= 0x80) return kHigh[byte - 0x80];
    // Bytes from 80h up are already answered, so the mode matters only for 00h-1Fh and 7Fh.
    if (controls == Controls::Pass) return byte;
    if (byte < 0x20) return kLow[byte];
    return byte == 0x7F ? kHouse : byte;
}

int fromUnicode(char32_t codePoint) {
    // ASCII never reaches the table. U+007F gives 7Fh here, and U+2302 gives the same byte through
    // its entry.
    if (codePoint < 0x80) return int(codePoint);
    const auto& table = reverseTable();
    // Byte 0 is the lowest partner a code point can have, so the search stops at the first entry
    // for it: {E9h, 0} lands on {E9h, 82h}. With no such entry it stops at a higher code point or
    // the end, hence both tests below.
    auto it = std::lower_bound(table.begin(), table.end(), Entry{codePoint, 0});
    return it != table.end() && it->first == codePoint ? it->second : -1;
}

void appendUtf8(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them first keeps the
    // output well-formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = Utf8Decoder::kReplacement;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Four bits, then six and six: U+20A7 becomes E2 82 A7.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string toUtf8(std::string_view bytes, Controls controls) {
    std::string out;
    // A guess at half as much again; text full of box-drawing characters, three bytes each, makes
    // the string grow further.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char b : bytes) appendUtf8(out, toUnicode(uint8_t(b), controls));
    return out;
}

void Utf8Decoder::feed(uint8_t byte, std::u32string& out) {
    if (need_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 29h is E9h.
            value_ = (value_ << 6) | (byte & 0x3F);
            if (--need_ == 0) {
                // The range can be judged only now that all bits are in. A value below min_ came
                // in a longer form than it needs: C0 80 gives 0, below 80h.
                bool bad = value_ < min_ || value_ > 0x10FFFF || (value_ >= 0xD800 && value_ <= 0xDFFF);
                out += bad ? kReplacement : value_;
            }
            return;
        }
        // The sequence was cut short; this byte starts afresh.
        need_ = 0;
        // No return here: E2 followed by 41h gives U+FFFD and then "A", two code points from one
        // call.
        out += kReplacement;
    }
    if (byte < 0x80) {
        out += char32_t(byte);
    } else if ((byte & 0xE0) == 0xC0) {
        value_ = byte & 0x1F, min_ = 0x80, need_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
        value_ = byte & 0x0F, min_ = 0x800, need_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
        // F5h-F7h are let in as starts too; their values exceed U+10FFFF, so the check at the last
        // byte replaces them.
        value_ = byte & 0x07, min_ = 0x10000, need_ = 3;
    } else {
        out += kReplacement;  // a continuation byte without a start, or F8h-FFh
    }
}

void Utf8ToCp437::feed(uint8_t byte, std::string& out) {
    // The decoder appends, so code points left from the previous byte would be written again.
    points_.clear();
    decoder_.feed(byte, points_);
    for (char32_t c : points_) {
        int b = fromUnicode(c);
        // Tested against below zero because 0 is a valid byte, that of U+0000. U+FFFD has no byte,
        // so malformed input ends up here as unknown_.
        out += b < 0 ? unknown_ : char(b);
    }
}

std::string fromUtf8(std::string_view utf8, char unknown) {
    Utf8ToCp437 decoder(unknown);
    std::string out;
    for (char b : utf8) decoder.feed(uint8_t(b), out);
    // A sequence still open at the end has produced nothing yet; it counts as one unknown
    // character, however many of its bytes arrived.
    if (decoder.pending()) out += unknown;
    return out;
}

}  // namespace host::cp437
