/*
 * Makes code page 437 text fit for a message, converting it byte by byte to UTF-8 after cutting,
 * so a cut never splits a character.
 */
#include "tools/questions/shown_text.h"

#include "host/cp437.h"

namespace zqn::questions {

std::string Shown(std::string_view cp437, size_t most) {
    std::string out;
    const bool cut = cp437.size() > most;
    // With most at 40, a text of 41 bytes becomes its first 37 and three dots; one of 40 stays
    // whole.
    for (char c : cp437.substr(0, cut ? most - 3 : most)) {
        const auto b = static_cast<unsigned char>(c);
        host::cp437::appendUtf8(out, b < 0x20 || b == 0x7F ? U'?' : host::cp437::toUnicode(b));
    }
    return cut ? out + "..." : out;
}

std::string Quoted(std::string_view cp437, size_t most) { return "\"" + Shown(cp437, most) + "\""; }

}  // namespace zqn::questions
