// The second half of a turn: the lit board, the caller's category, the question box, the
// answer and its score.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "door/tdoor.h"
#include "game/zqn21.h"

// Offers the categories that hold a value in `cat`, takes the caller's key and plays the question
// through to the new score. GetUserChoice stores the value in QuesValue and calls the category's
// GetQues function, which fills Ques and Ans and comes back through DisplayQues. DisplayQues then
// adds or subtracts QuesValue, so it must be set before that call. The texts are globals and are
// emptied after each question.
int16_t QuesValue;
char Ques1[68], Ques2[68], Ques3[68], Ques4[68];
char TheirAnswer[50];

namespace {

struct BoardCell {
    char key;
    int column, row;  // of the key letter; the value stands 20 columns further
    const char* rest;
    int colour;
    void (*ask)();
};

// The index is the category number used in `cat`; entry 0 only fills the place, as the loops start
// at 1.
const BoardCell kBoard[7] = {
    {0, 0, 0, "", 0, nullptr},
    {'P', 14, 12, "eople and Places", 3, GetQues1},
    {'F', 42, 12, "un Times", 12, GetQues2},
    {'S', 14, 13, "ci and Tech", 14, GetQues3},
    {'C', 42, 13, "ulture", 6, GetQues4},
    {'N', 14, 14, "ature", 2, GetQues5},
    {'G', 42, 14, "ames and Sports", 1, GetQues6},
};

// Each text is three characters wide, so it covers the "000" that Menu prints there.
const char* ValueText(int value) {
    switch (value) {
        case 50: return " 50";
        case 100: return "100";
        default: return "200";
    }
}

// A score from the user base may stand at the edge of its range: it stays there rather
// than wrapping round to the other end.
int32_t AddScore(int32_t score, int change) {
    // Summed in 64 bits so that the clamp sees the true result: 2147483600 + 200 becomes
    // 2147483647.
    const int64_t sum = int64_t(score) + change;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void WriteLine(int row, const char* line) {
    if (!*line) return;
    TDGotoXY(5, row);
    TDPuts(line);
}

}  // namespace

void DisplayPossibles() {
    TDSetColor(8, 0);
    TDGotoXY(22, 11);
    TDPuts("Spin       Instructions         Quit");
    for (int c = 1; c <= 6; ++c) {
        // A category without a value keeps the dim text and "000" from Menu.
        if (cat[c] == 0) continue;
        const BoardCell& cell = kBoard[c];
        const char key[2] = {cell.key, '\0'};
        TDSetColor(15, 0);
        TDGotoXY(cell.column, cell.row);
        TDPuts(key);
        TDSetColor(cell.colour, 0);
        TDGotoXY(cell.column + 1, cell.row);
        TDPuts(cell.rest);
        TDGotoXY(cell.column + 20, cell.row);
        TDPuts(ValueText(cat[c]));
    }
}

void GetUserChoice() {
    for (;;) {
        const int key = zqn::UpperKey(TDGetch());
        for (int c = 1; c <= 6; ++c) {
            // A key for a category without a value is ignored, so at least one entry of `cat` must
            // be nonzero or this loop does not end.
            if (key != kBoard[c].key || cat[c] == 0) continue;
            QuesValue = cat[c];
            kBoard[c].ask();
            Menu();
            return;
        }
    }
}

void DisplayQues() {
    zqn::BreakQuestion(Ques, Ques1, Ques2, Ques3, Ques4);
    DrawTheBox(14, 1);
    WriteLine(17, Ques1);
    WriteLine(18, Ques2);
    WriteLine(19, Ques3);
    WriteLine(20, Ques4);

    const size_t n = std::strlen(Ans);
    // The line end read from the file must go, or it would show in the mask and no typed answer
    // would equal Ans.
    if (n > 0 && Ans[n - 1] == '\n') Ans[n - 1] = '\0';
    TDGotoXY(5, 21);
    TDPuts(zqn::AnswerMask(Ans).c_str());
    // Counted before the wait for an answer, so a session that ends there still has the question
    // in its tally.
    zqn::NoteQuestionAsked();

    const bool right = GetAns() == 1;
    if (right) zqn::NoteAnsweredRight();
    User.Score = AddScore(User.Score, right ? QuesValue : -QuesValue);

    // Black on black wipes the box off the screen.
    DrawTheBox(0, 0);
    Ques1[0] = Ques2[0] = Ques3[0] = Ques4[0] = '\0';
    // A read at the end of a question file leaves its buffer untouched, so old text must not
    // remain here.
    std::memset(Ques, 0, sizeof Ques);
    std::memset(Ans, 0, sizeof Ans);
    std::memset(TheirAnswer, 0, sizeof TheirAnswer);
}

// N starts the typing over; only a kept answer is compared, ignoring case.
int GetAns() {
    for (;;) {
        TDSetColor(14, 1);
        TDGotoXY(5, 22);
        TDGets(TheirAnswer, 50);
        TDSetColor(4, 7);
        TDGotoXY(29, 23);
        TDPuts("Keep this answer (Y/N)?");
        int key;
        do key = zqn::UpperKey(TDGetch());
        while (key != 'Y' && key != 'N');
        if (key == 'Y') break;
    }
    return zqn::EqualIgnoringCase(TheirAnswer, Ans) ? 1 : 0;
}

void DrawTheBox(int fore, int back) {
    // 74 characters and the terminating zero: drawn from column 3, the box ends at column 76.
    char row[75];
    TDSetColor(fore, back);
    for (int r = 16; r <= 23; ++r) {
        const bool top = r == 16, bottom = r == 23;
        const char fill = (top || bottom) ? '\xCD' : ' ';
        row[0] = top ? '\xC9' : bottom ? '\xC8' : '\xBA';
        std::memset(row + 1, fill, 72);
        row[73] = top ? '\xBB' : bottom ? '\xBC' : '\xBA';
        row[74] = '\0';
        TDGotoXY(3, r);
        TDPuts(row);
    }
}
