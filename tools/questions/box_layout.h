#pragma once
// A question as the game lays it out in the question box (four lines of at most 64
// characters, broken by the game's own rule), and what goes wrong there.
#include <string>
#include <vector>

namespace zqn::questions {

// What the caller would not see or would see broken apart: a question longer than the box,
// a word cut for want of a blank, a hint in parentheses or a hyphenated word split over two
// lines. `question` is code page 437 text without its line end; one message for each.
std::vector<std::string> BoxProblems(const std::string& question);

}  // namespace zqn::questions
