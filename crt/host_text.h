#pragma once
// Text that the program takes from files the host's programs wrote (a drop file of a Linux
// board), in the program's code page 437. Such a board may write its callers' names in
// UTF-8; a DOS board writes them in code page 437.
#include <string>
#include <string_view>

namespace crt {

// Text that is well-formed UTF-8 and not plain ASCII is taken as UTF-8: each character
// becomes its code page 437 glyph, or the nearest letter, or "?". Any other text is code page
// 437 already and comes back as it is. `cutToField`: the text was cut to the size of a field,
// so a last character may have lost its end (it is left out).
std::string codePageText(std::string_view text, bool cutToField = false);

}  // namespace crt
