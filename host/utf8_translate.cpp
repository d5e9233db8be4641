// Code page 437 <-> UTF-8 for the caller, on the console's table of the character set.
#include "host/utf8_translate.h"

#include <string_view>

namespace host {

void Utf8Translator::toCaller(const uint8_t* in, size_t length, std::string& out) const {
    // Control bytes stay controls: line ends, bells, backspaces and ESC sequences pass.
    out += cp437::toUtf8(std::string_view(reinterpret_cast<const char*>(in), length), cp437::Controls::Pass);
}

void Utf8Translator::fromCaller(const uint8_t* in, size_t length, std::string& out) {
    for (size_t i = 0; i < length; ++i) decoder_.feed(in[i], out);
}

}  // namespace host
