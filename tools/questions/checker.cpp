/*
 * Turns a bank as read into question pairs by category and one list of problems, starting with
 * those from reading. Each file present is decoded and then held to the rules, with one question
 * index shared by all categories. Summary puts the resulting counts into one line.
 */
#include "tools/questions/checker.h"

#include <algorithm>

#include "tools/questions/text_decoder.h"

namespace zqn::questions {

CheckedBank Check(const Bank& bank) {
    CheckedBank checked;
    checked.problems = bank.problems;
    QuestionIndex questions;
    for (int n = 1; n <= kCategories; ++n) {
        const auto& file = bank.files[n - 1];
        if (!file) continue;
        Problems found;
        const DecodedFile decoded = Decode(*file, found);
        CheckFile(*file, decoded, questions, checked.pairs[n - 1], found);
        // Stable, so problems on the same line stay in the order found.
        std::stable_sort(found.begin(), found.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
        checked.problems.insert(checked.problems.end(), found.begin(), found.end());
    }
    return checked;
}

std::string Summary(const CheckedBank& checked) {
    size_t total = 0;
    std::string each;
    for (int n = 1; n <= kCategories; ++n) {
        const size_t count = checked.pairs[n - 1].size();
        total += count;
        each += std::string(n == 1 ? "" : ", ") + CategoryName(n) + " " + std::to_string(count);
    }
    return std::to_string(total) + " questions: " + each;
}

}  // namespace zqn::questions
