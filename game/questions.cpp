// The question files "data1.dat" .. "data6.dat": each caller walks through every file from
// the top, one pair further at each draw.
#include <cstring>

#include "game/question_files.h"
#include "game/zqn21.h"
#include "crt/console.h"
#include "crt/files.h"

char Ques[255];
char Ans[50];

namespace {

// One bounded line read; a read that finds nothing left leaves the buffer as it was.
void ReadLine(char* buffer, int size, crt::DosFile* f) {
    char line[255];
    if (crt::fgets(line, size, f)) std::memcpy(buffer, line, std::strlen(line) + 1);
}

// The caller's position in file n (1-6). The record is packed, so its fields are copied
// rather than referenced.
int16_t Position(int n) {
    switch (n) {
        case 1: return User.LastQues1;
        case 2: return User.LastQues2;
        case 3: return User.LastQues3;
        case 4: return User.LastQues4;
        case 5: return User.LastQues5;
        default: return User.LastQues6;
    }
}

void SetPosition(int n, int16_t value) {
    switch (n) {
        case 1: User.LastQues1 = value; break;
        case 2: User.LastQues2 = value; break;
        case 3: User.LastQues3 = value; break;
        case 4: User.LastQues4 = value; break;
        case 5: User.LastQues5 = value; break;
        default: User.LastQues6 = value; break;
    }
}

void GetQues(int n) {
    static const char* const kMissing[] = {
        "Could not find DATA1.DAT", "Could not find DATA2.DAT", "Could not find DATA3.DAT",
        "Could not find DATA4.DAT", "Could not find DATA5.DAT", "Could not find DATA6.DAT"};
    int16_t position = Position(n);
    if (!zqn::DrawQuestion(zqn::kQuestionFiles[size_t(n - 1)], position)) {
        // The sysop is told on the local console (one key there, when there is a keyboard);
        // with no question to ask the turn ends without a score change.
        crt::con::puts(kMissing[n - 1]);
        crt::con::getche();
        return;
    }
    SetPosition(n, position);
    DisplayQues();
}

}  // namespace

namespace zqn {

bool DrawQuestion(const char* fileName, int16_t& position) {
    crt::DosFile* file_ptr = crt::fopen(fileName, "rt");
    if (!file_ptr) return false;
    for (int j = 0; j <= position; ++j) {
        ReadLine(Ques, 255, file_ptr);  // at most 254 characters, line end included
        ReadLine(Ans, 50, file_ptr);    // at most 49
        if (crt::feof(file_ptr)) {
            crt::rewind(file_ptr);
            position = -1;
        }
    }
    ++position;
    crt::fclose(file_ptr);
    return true;
}

}  // namespace zqn

void GetQues1() { GetQues(1); }
void GetQues2() { GetQues(2); }
void GetQues3() { GetQues(3); }
void GetQues4() { GetQues(4); }
void GetQues5() { GetQues(5); }
void GetQues6() { GetQues(6); }
