#pragma once
// The rules of one question file: pairs of lines, lengths the game can hold, questions that
// the box shows whole, answers a caller can type, and nothing asked or answered twice.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/questions/bank.h"
#include "tools/questions/text_decoder.h"

namespace zqn::questions {

struct Pair {
    int line;  // of the question; its answer is on the next line of the file
    std::string question, answer;  // code page 437
};

// Every question of the bank seen so far (letter case folded), with where it was first asked.
using QuestionIndex = std::map<std::string, std::pair<std::string, int>>;

// Checks `decoded`, the lines of `file`; its pairs go to `pairs`, its problems to `problems`.
// `questions` carries over from file to file, so a question is found twice anywhere.
void CheckFile(const QuestionFile& file, const DecodedFile& decoded, QuestionIndex& questions,
               std::vector<Pair>& pairs, Problems& problems);

}  // namespace zqn::questions
