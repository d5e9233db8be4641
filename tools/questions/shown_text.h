#pragma once
// Text of a question file quoted in a message: code page 437 shown as UTF-8, control
// characters as '?', a long text cut.
#include <cstddef>
#include <string>
#include <string_view>

namespace zqn::questions {

std::string Shown(std::string_view cp437, size_t most = 40);
// Shown in double quotes.
std::string Quoted(std::string_view cp437, size_t most = 40);

}  // namespace zqn::questions
