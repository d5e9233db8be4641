// The words the league's files are made of: board ids, names, keys, numbers, time stamps.
#include <sodium.h>

#include <cstdio>

#include "game/league/parts.h"
#include "game/league/text.h"
#include "crt/calendar.h"

namespace zqn::league {
namespace {

// Checks and converts the text pieces that league files are built from, in both directions and
// without shared state. The readers are strict, so a number or a key has one accepted spelling and
// a near miss is refused instead of repaired. They build on one another: ParseRow cuts a line and
// hands its parts to ParseSigned32, ParseUnsigned and ValidText, while ParseKeyText strips the
// prefix and leaves the rest to DecodeBase64. Failure comes back as false or an empty optional.
bool Digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of 1 to 5 digits, no leading zero, at most `max`.
bool SmallNumber(std::string_view text, long max) {
    // Five digits keep n at 99999 or less, so the sum cannot overflow a long. "0" passes, "00" and
    // "07" do not.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
    long n = 0;
    for (char c : text) {
        if (!Digit(c)) return false;
        n = n * 10 + (c - '0');
    }
    return n <= max;
}

// Takes zone:net/node with an optional .point and @domain, cutting the domain off first.
// "1:20/3.4@abc" gives domain "abc", zone "1", net "20", node "3" and point "4".
bool FtnAddress(std::string_view id) {
    std::string_view domain;
    if (const size_t at = id.find('@'); at != std::string_view::npos) {
        domain = id.substr(at + 1);
        id = id.substr(0, at);
        if (domain.empty() || domain.size() > 8) return false;
        for (char c : domain)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || Digit(c))) return false;
    }
    const size_t colon = id.find(':'), slash = id.find('/');
    // Must come before the cuts below: with the slash ahead of the colon, slash - colon - 1 would
    // wrap round. Surplus separators need no test here, as "1:2:3/4" leaves net "2:3", which
    // SmallNumber refuses.
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
    const size_t dot = id.find('.', slash);
    const std::string_view zone = id.substr(0, colon), net = id.substr(colon + 1, slash - colon - 1);
    const std::string_view node = id.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1);
    // Only the zone may not be 0; "1:0/0" passes.
    if (!SmallNumber(zone, 32767) || zone == "0" || !SmallNumber(net, 32767) || !SmallNumber(node, 32767)) return false;
    return dot == std::string_view::npos || SmallNumber(id.substr(dot + 1), 32767);
}

bool ShortName(std::string_view id) {
    if (id.empty() || id.size() > 32) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || Digit(c);
        // Punctuation is allowed from the second character on: "a-b" passes, "-ab" does not.
        if (!letterOrDigit && (i == 0 || (c != '.' && c != '-' && c != '_'))) return false;
    }
    return true;
}


}  // namespace

// No id fits both forms: an address needs ':' and '/', which ShortName refuses.
bool ValidBoardId(std::string_view id) { return id.size() <= 40 && (FtnAddress(id) || ShortName(id)); }

// The limit counts bytes, so a character stored in several bytes uses up several.
bool ValidText(std::string_view text, size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fall under the 0x20
        // test; as unsigned they pass.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string KeyText(const PublicKey& key) {
    // 32 bytes take 44 base64 characters, and the macro adds one for the terminating zero, which
    // the append below relies on.
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    return std::string(kKeyPrefix) + text;
}

std::optional<PublicKey> ParseKeyText(std::string_view text) {
    if (text.substr(0, kKeyPrefix.size()) != kKeyPrefix) return std::nullopt;
    std::vector<uint8_t> bytes;
    // Asking for exactly 32 bytes is what makes the copy below fit the key.
    if (!DecodeBase64(text.substr(kKeyPrefix.size()), 32, bytes)) return std::nullopt;
    PublicKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

std::string EncodeBase64(const uint8_t* bytes, size_t length) {
    // The macro counts the terminating zero: 3 bytes need 5 places here and leave 4 characters.
    std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // its terminating zero
    return text;
}

bool DecodeBase64(std::string_view text, size_t length, std::vector<uint8_t>& out) {
    // Exactly the one text that encodes `length` bytes: no blanks, padding as it belongs.
    if (text.size() != sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL) - 1) return false;
    // From here on `out` is overwritten even when decoding fails, so its content counts only after
    // a true result.
    out.assign(length, 0);
    size_t decoded = 0;
    const char* end = nullptr;
    // The null ignore list lets no blanks through. Because `end` is passed, libsodium leaves
    // unread trailing text to the caller, hence the test of `end` below.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &decoded, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Encoding back holds each value to one text: "AA==" and "AB==" both carry the byte 0, but
    // only the first is what EncodeBase64 gives.
    return decoded == length && end == text.data() + text.size() && EncodeBase64(out.data(), length) == text;
}

bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& out) {
    // Nineteen digits stay below 2^64, so n cannot wrap before it is compared with `max`. `out` is
    // written only on success.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t n = 0;
    for (char c : text) {
        if (!Digit(c)) return false;
        n = n * 10 + uint64_t(c - '0');
    }
    if (n > max) return false;
    out = n;
    return true;
}

bool ParseSigned32(std::string_view text, int32_t& out) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    // The negative side reaches one further, to -2147483648. A lone "-" leaves an empty text,
    // which ParseUnsigned refuses.
    if (!ParseUnsigned(negative ? text.substr(1) : text, negative ? 2147483648ULL : 2147483647ULL, magnitude))
        return false;
    if (negative && magnitude == 0) return false;  // "-0": one number, one text
    // Negated in 64 bits, since 2147483648 does not fit an int32_t before the sign is applied.
    out = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
    return true;
}

bool ValidStamp(std::string_view t) {
    // YYYY-MM-DD HH:MM:SS
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
    // Needs the length test above for its indexes, and num() below needs these digits.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!Digit(t[i])) return false;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
        return v;
    };
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    // The month is tested before daysInMonth is called with it. Hours, minutes and seconds have no
    // lower test, as two digits cannot be negative.
    return y >= 1980 && mo >= 1 && mo <= 12 && d >= 1 && d <= crt::calendar::daysInMonth(y, mo) && h <= 23 && mi <= 59 && s <= 59;
}

std::string StampText(long seconds) {
    // Days since 1970 to a civil date (the door's clock counts local seconds the same way).
    long days = seconds / 86400, rest = seconds % 86400;
    // Division rounds toward zero, so -1 gives day 0 and rest -1; this makes it day -1 and rest
    // 86399, which prints as 1969-12-31 23:59:59. ValidStamp refuses such a stamp, as it does any
    // year before 1980.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int y = 0, m = 0, d = 0;
    crt::calendar::civilFromDays(days, y, m, d);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", y, m, d, rest / 3600, rest / 60 % 60,
                  rest % 60);
    return text;
}

// The views point into `text`, which must outlive them. "a\n\nb\n" gives "a", "" and "b"; a CR
// stays on its line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Checks nothing: ParseRow takes the line back only if the plays are in range and the name passes
// ValidText.
std::string EncodeRow(const Row& row) {
    return "row " + std::to_string(row.score) + " " + std::to_string(row.plays) + " " + row.name + "\n";
}

// Fills `row` as it goes, so after a failure the score or plays may already be changed. `why` is
// set only on failure.
bool ParseRow(std::string_view line, Row& row, std::string& why) {
    if (line.substr(0, 4) != "row ") {
        why = "a row was expected";
        return false;
    }
    line.remove_prefix(4);
    const size_t a = line.find(' ');
    // A missing first blank carries over into b, so one test covers both. "-50 3 Ann Lee" gives a
    // = 3 and b = 5, and the name keeps its own blank.
    const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos) {
        why = "a row needs a score, plays and a name";
        return false;
    }
    uint64_t plays = 0;
    if (!ParseSigned32(line.substr(0, a), row.score)) {
        why = "a row's score is no number in range";
        return false;
    }
    if (!ParseUnsigned(line.substr(a + 1, b - a - 1), uint64_t(kMaxPlays), plays)) {
        why = "a row's plays are no number in range";
        return false;
    }
    row.plays = int32_t(plays);
    const std::string_view name = line.substr(b + 1);
    if (!ValidText(name, kMaxNameLength)) {
        why = "a row's name is empty, longer than 80 characters or holds a control character";
        return false;
    }
    row.name.assign(name);
    return true;
}

}  // namespace zqn::league
