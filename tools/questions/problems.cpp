/*
 * Turns a problem into its printed line, leaving out a line number of 0.
 */
#include "tools/questions/problems.h"

namespace zqn::questions {

std::string Format(const Problem& problem) {
    std::string text = problem.file;
    if (problem.line > 0) text += ":" + std::to_string(problem.line);
    return text + ": " + problem.message;
}

}  // namespace zqn::questions
