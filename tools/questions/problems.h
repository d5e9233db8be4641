#pragma once
// What the checker finds: one problem at a line of a question file, worded so that the sysop
// knows what to change.
#include <string>
#include <vector>

namespace zqn::questions {

struct Problem {
    std::string file;  // as the sysop named it: "data/questions/data1.txt", "question.dat(data1.dat)"
    int line = 0;      // counted from 1; 0 for the file as a whole
    std::string message;
};

using Problems = std::vector<Problem>;

// "FILE:LINE: message", or "FILE: message" for the file as a whole.
std::string Format(const Problem& problem);

}  // namespace zqn::questions
