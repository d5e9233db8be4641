/*
 * Applies the rules for questions and answers to one decoded file, collecting its pairs and
 * reporting what breaks a rule. CheckFile first sets aside empty and blank lines, then takes the
 * remaining lines two by two and hands each pair to FileRules. Repeated questions are looked up in
 * an index the caller keeps from file to file, repeated answers in a map that lasts for one file.
 * A problem does not stop the checks, so one run reports as many as it can, and pairs are
 * collected even when they have problems.
 */
#include "tools/questions/rules.h"

#include <cstdint>
#include <limits>
#include <set>

#include "game/zqn21.h"
#include "tools/questions/box_layout.h"
#include "tools/questions/shown_text.h"

namespace zqn::questions {
namespace {

// What the game reads of a line: its buffers hold the line end and a terminator besides.
constexpr size_t kQuestionMost = sizeof Ques - 2;  // 253
constexpr size_t kAnswerMost = sizeof Ans - 2;     // 48
// A caller's place in a file is a 16-bit count.
constexpr size_t kPairsMost = size_t(std::numeric_limits<decltype(UserRecords::LastQues1)>::max());

// Letter case folded as the game folds it when it compares an answer.
std::string Folded(const std::string& text) {
    std::string folded;
    // The cast keeps bytes from 80h up from turning negative where char is signed.
    for (char c : text) folded += char(zqn::UpperKey(static_cast<unsigned char>(c)));
    return folded;
}

// Counts ASCII letters only: "1492" has none, and neither has an answer spelled entirely with
// bytes from 80h up.
bool HasLetter(const std::string& text) {
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

// True for an empty string as well, so CheckFile tests for empty first to give each case its own
// message.
bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Holds references to the file, the index and the problem list, so all three must outlive it. One
// object serves one file: reusing it would carry answers_ over into the next.
class FileRules {
public:
    FileRules(const QuestionFile& file, QuestionIndex& questions, Problems& problems)
        : file_(file), questions_(questions), problems_(problems) {}

    void pair(const Line& question, const Line& answer) {
        checkQuestion(question);
        checkAnswer(answer);
    }

    void add(int line, const std::string& message) { problems_.push_back({file_.shown, line, message}); }

private:
    void checkQuestion(const Line& q) {
        // A question of 253 characters passes and one of 254 is reported; the box layout is looked
        // at only for a question that fits.
        if (q.text.size() > kQuestionMost) {
            add(q.number, "the question is " + std::to_string(q.text.size()) +
                              " characters long, and the game reads at most " + std::to_string(kQuestionMost) +
                              " of a line: the rest would be taken as its answer and the file would go out "
                              "of step; shorten it");
        } else {
            for (const std::string& message : BoxProblems(q.text)) add(q.number, message);
        }
        // emplace leaves an existing entry alone, so a third copy is also reported against the
        // first place and not the second.
        const auto [first, isNew] = questions_.emplace(Folded(q.text), std::make_pair(file_.shown, q.number));
        if (!isNew) {
            const auto& [file, line] = first->second;
            add(q.number, "the same question as " +
                              (file == file_.shown ? "line " : file + ":") + std::to_string(line) +
                              ": ask it once");
        }
    }

    void checkAnswer(const Line& a) {
        const std::string& text = a.text;
        if (text.size() > kAnswerMost)
            add(a.number, "the answer is " + std::to_string(text.size()) +
                              " characters long, and the game reads at most " + std::to_string(kAnswerMost) +
                              " of a line: the rest would be taken as the next question and the file would "
                              "go out of step; shorten it");
        std::string foreign;
        std::set<char> seen;
        // Collects each byte from 80h up once, in order of first appearance, so the message quotes
        // a repeated character a single time.
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x80 && seen.insert(c).second) foreign += c;
        if (!foreign.empty())
            add(a.number, "the answer holds " + Quoted(foreign) +
                              ", not plain ASCII: many callers cannot type it, the mask shows it as it is "
                              "and its letter case counts; spell the answer in plain letters (and let the "
                              "question say so)");
        // front and back need a text that is not empty; CheckFile ensures it by passing on only
        // lines with something other than blanks.
        if (text.front() == ' ')
            add(a.number, "the answer begins with a blank, which a caller would have to type: remove it");
        if (text.back() == ' ')
            add(a.number, "the answer ends with a blank, which a caller would have to type: remove it");
        if (text.find("  ") != std::string::npos)
            add(a.number, "the answer has two blanks in a row, which a caller would have to type: write one");
        // A mask equal to the answer hides nothing from the caller.
        if (zqn::AnswerMask(text.c_str()) == text)
            add(a.number, "the answer has no letter or digit, so its mask shows it whole: ask for a word or "
                          "a number");
        // Numbers may well answer two questions; a word answers one.
        if (!HasLetter(text)) return;
        // Folded like the questions, so "Paris" and "PARIS" count as the same answer.
        const auto [first, isNew] = answers_.emplace(Folded(text), a.number);
        if (!isNew)
            add(a.number, "the answer " + Quoted(text) + " is also the answer at line " +
                              std::to_string(first->second) + ": give each question of a category an "
                              "answer of its own");
    }

    const QuestionFile& file_;
    QuestionIndex& questions_;
    Problems& problems_;
    std::map<std::string, int> answers_;  // word answers of this file, folded, and their lines
};

}  // namespace

void CheckFile(const QuestionFile& file, const DecodedFile& decoded, QuestionIndex& questions,
               std::vector<Pair>& pairs, Problems& problems) {
    FileRules rules(file, questions, problems);
    std::vector<const Line*> content;
    // Skipped lines must stay out of content, or one stray empty line would shift every later pair
    // and turn answers into questions. The pointers stay valid because decoded is not changed
    // here.
    for (const Line& line : decoded.lines) {
        if (line.text.empty())
            rules.add(line.number, "an empty line: every line is a question or its answer; remove it");
        else if (Blank(line.text))
            rules.add(line.number, "a line of blanks only: every line is a question or its answer; remove it");
        else
            content.push_back(&line);
    }
    if (content.empty()) {
        rules.add(0, "no questions: the game asks from every category, so each file needs at least one "
                     "question and its answer");
        return;
    }
    if (content.size() % 2 != 0)
        rules.add(content.back()->number,
                  "a question without an answer (the file ends after it): add its answer on the next line, "
                  "or remove it");
    // With an odd count the last line is left out: five lines give pairs at i = 0 and i = 2, and
    // the fifth is only reported above.
    for (size_t i = 0; i + 1 < content.size(); i += 2) {
        // Testing for equality reports the excess once, at the first question past the limit,
        // while the loop goes on checking the rest.
        if (i / 2 == kPairsMost)
            rules.add(content[i]->number, "more than " + std::to_string(kPairsMost) +
                                              " questions: the game keeps a caller's place in a file as a "
                                              "count up to " + std::to_string(kPairsMost) + "; remove the rest");
        rules.pair(*content[i], *content[i + 1]);
        pairs.push_back({content[i]->number, content[i]->text, content[i + 1]->text});
    }
    // Only an archive member is held to this; a source file may end with a line end. lines.back()
    // exists because content was not empty.
    if (file.inArchive && decoded.finalLineEnd)
        rules.add(decoded.lines.back().number,
                  "the file ends with a line end, so the game asks its last question twice at the end of "
                  "every round: leave out the last line end (zqn21-questions build does)");
}

}  // namespace zqn::questions
