#pragma once
// A question file's bytes as lines of code page 437 text, as the game will read them: a CR
// before a line feed dropped, a Ctrl+Z as the file's last byte taken as its end. Characters
// the game cannot show are problems (and stand as '?' in the lines).
#include <string>
#include <vector>

#include "tools/questions/bank.h"

namespace zqn::questions {

struct Line {
    int number;        // counted from 1
    std::string text;  // code page 437, without its line end
};

struct DecodedFile {
    std::vector<Line> lines;    // every line, empty ones included
    bool finalLineEnd = false;  // the last line has a line end
};

DecodedFile Decode(const QuestionFile& file, Problems& problems);

}  // namespace zqn::questions
