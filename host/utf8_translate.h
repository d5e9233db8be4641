#pragma once
// The opt-in translation for callers whose terminals speak UTF-8: code page 437 goes out as
// UTF-8, and their UTF-8 comes back as code page 437 ('?' for what it has no byte for and
// for malformed input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/cp437.h"

namespace host {

class Utf8Translator {
public:
    void toCaller(const uint8_t* in, size_t length, std::string& out) const;
    void fromCaller(const uint8_t* in, size_t length, std::string& out);

private:
    cp437::Utf8ToCp437 decoder_{'?'};
};

}  // namespace host
