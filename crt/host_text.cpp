// Text from the host's files in the program's code page.
#include "crt/host_text.h"

#include <algorithm>

#include "host/cp437.h"

namespace crt {

std::string codePageText(std::string_view text, bool cutToField) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii || !host::cp437::isUtf8(text, cutToField)) return std::string(text);
    return host::cp437::fromUtf8Text(text);
}

}  // namespace crt
