// A UTF-8 caller's bytes turned back into code page 437, and the door's code page 437 turned
// into UTF-8 for such a caller. The first input byte seeds how the caller's stream is cut.
//
// The translation does not depend on where the stream was cut; it never yields more bytes
// than came in; and any code page 437 text survives the way out and back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "host/utf8_translate.h"

namespace {

std::string FromCaller(const uint8_t* in, size_t length, uint8_t seed) {
    host::Utf8Translator translator;
    std::string out;
    uint32_t state = seed;
    while (length > 0) {
        size_t piece = length;
        if (seed != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<size_t>(length, 1 + (state >> 16) % 5);
        }
        translator.fromCaller(in, piece, out);
        in += piece;
        length -= piece;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    const uint8_t* stream = input + 1;
    const size_t length = size - 1;

    const std::string whole = FromCaller(stream, length, 0);
    FUZZ_CHECK(FromCaller(stream, length, uint8_t(input[0] | 1)) == whole);
    FUZZ_CHECK(whole.size() <= length);

    // The same bytes as the door's code page 437 text: out as UTF-8 and back.
    host::Utf8Translator translator;
    std::string utf8;
    translator.toCaller(stream, length, utf8);
    FUZZ_CHECK(utf8.size() >= length && utf8.size() <= 3 * length);
    const std::string back = FromCaller(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), 0);
    FUZZ_CHECK(back == std::string(reinterpret_cast<const char*>(stream), length));
    return 0;
}
