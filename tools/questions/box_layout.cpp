#include "tools/questions/box_layout.h"

#include <cstring>

#include "game/zqn21.h"
#include "tools/questions/shown_text.h"

namespace zqn::questions {
namespace {

constexpr int kBoxLines = 4;

// The word of `text` around position `at`: from after the blank before it to the blank
// after it.
std::string WordAround(const std::string& text, size_t at) {
    const size_t before = text.rfind(' ', at == 0 ? 0 : at - 1);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    const size_t after = text.find(' ', at);
    return text.substr(start, (after == std::string::npos ? text.size() : after) - start);
}

// The text in parentheses that is still open at `at`, from its outermost "(" to the ")" that
// closes it (or to the end of the text); empty when none is open there.
std::string OpenHint(const std::string& text, size_t at) {
    size_t open = std::string::npos;
    int depth = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '(' && depth++ == 0) open = i;
        if (text[i] == ')' && depth > 0 && --depth == 0) open = std::string::npos;
    }
    if (open == std::string::npos) return {};
    size_t close = at;
    for (; close < text.size() && depth > 0; ++close) {
        if (text[close] == '(') ++depth;
        if (text[close] == ')') --depth;
    }
    return text.substr(open, close - open);
}

std::string Between(int line) {
    return "between lines " + std::to_string(line) + " and " + std::to_string(line + 1) + " of the box";
}

}  // namespace

std::vector<std::string> BoxProblems(const std::string& question) {
    std::vector<std::string> found;
    const std::string text = question + "\n";  // the game breaks the line as read, its end counted
    char lines[kBoxLines][68];
    zqn::BreakQuestion(text.c_str(), lines[0], lines[1], lines[2], lines[3]);
    size_t end[kBoxLines];  // where each line ends in the text
    size_t at = 0;
    for (int k = 0; k < kBoxLines; ++k) end[k] = at += std::strlen(lines[k]);

    for (int k = 0; k + 1 < kBoxLines; ++k) {
        const size_t cut = end[k];
        if (cut >= question.size()) break;  // the rest of the question is on this line
        const char last = text[cut - 1];
        if (last != ' ' && last != '-') {
            found.push_back("line " + std::to_string(k + 1) +
                            " of the box has no blank or hyphen, so the game cuts " +
                            Quoted(WordAround(question, cut)) + " after 64 characters: shorten that word");
            continue;
        }
        const std::string hint = OpenHint(question, cut);
        if (!hint.empty()) {
            found.push_back("the hint " + Quoted(hint) + " is split " + Between(k + 1) +
                            ": reword the question so that it falls on one line");
        } else if (last == '-' && cut >= 2 && text[cut - 2] != ' ' && text[cut] != ' ') {
            found.push_back("the hyphenated word " + Quoted(WordAround(question, cut - 1)) +
                            " is split at its hyphen " + Between(k + 1) +
                            ": reword the question so that it falls on one line");
        }
    }
    const size_t shown = end[kBoxLines - 1];
    if (shown < question.size() && question.find_first_not_of(' ', shown) != std::string::npos) {
        found.push_back("the question does not fit the box (4 lines of at most 64 characters): " +
                        Quoted(question.substr(shown)) + " is not shown; shorten it");
    }
    return found;
}

}  // namespace zqn::questions
