#pragma once
// The whole bank checked: every file read, decoded and held to the rules.
#include <array>
#include <string>
#include <vector>

#include "tools/questions/bank.h"
#include "tools/questions/rules.h"

namespace zqn::questions {

struct CheckedBank {
    std::array<std::vector<Pair>, kCategories> pairs;  // by category
    Problems problems;  // in the order of the files, each file's in the order of its lines
};

CheckedBank Check(const Bank& bank);

// "364 questions: People and Places 62, Fun Times 59, ..."
std::string Summary(const CheckedBank& checked);

}  // namespace zqn::questions
