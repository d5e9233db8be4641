// A question file of any content, as "data1.dat", drawn from and shown as a turn does: the
// first two input bytes are the caller's position in the file and the next four the
// caller's score (little-endian, as the user base keeps them), the rest is the file. Three pairs are drawn in a row, then one whole turn
// is played from the position given, its answer typed ("A", Enter) and kept ("Y") on the
// local keyboard.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/tdoor/internal.h"
#include "fuzz/support/door_screen.h"
#include "fuzz/support/fuzz_support.h"
#include "game/zqn21.h"
#include "pc/bios.h"
#include "crt/files.h"
#include "crt/runtime.h"

namespace {

// The box lines of the current question: each at most 64 characters, and together the
// question's text from its start.
void CheckBreak() {
    FUZZ_CHECK(fuzz::Terminated(Ques, sizeof Ques));
    FUZZ_CHECK(fuzz::Terminated(Ans, sizeof Ans));
    struct Guarded {
        char line[68];
        char after[8];
    } lines[4];
    std::memset(lines, 0x5A, sizeof lines);
    zqn::BreakQuestion(Ques, lines[0].line, lines[1].line, lines[2].line, lines[3].line);
    std::string joined;
    for (const Guarded& g : lines) {
        FUZZ_CHECK(fuzz::Terminated(g.line, sizeof g.line));
        FUZZ_CHECK_MSG(std::strlen(g.line) <= 64, g.line);
        for (char c : g.after) FUZZ_CHECK(c == 0x5A);
        joined += g.line;
    }
    FUZZ_CHECK(std::string(Ques).compare(0, joined.size(), joined) == 0);
}

void TypeAnswer() {
    for (uint8_t ch : {uint8_t('A'), uint8_t('\r'), uint8_t('Y')})
        FUZZ_CHECK(pc::keyboard::push(pc::keyboard::forChar(ch)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    fuzz::ResetDoorScreen(true);
    int16_t position = int16_t(uint16_t(data[0] | (data[1] << 8)));
    // Far positions only cost time (the file is walked around again and again).
    if (position > 500) position = int16_t(position % 500);
    const int32_t score = int32_t(uint32_t(data[2]) | uint32_t(data[3]) << 8 |
                                  uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24);
    fuzz::WriteFile("data1.dat", data + 6, size - 6);

    User = UserRecords{};
    User.LastQues1 = position;
    User.Score = score;
    std::memset(Ques, 0, sizeof Ques);
    std::memset(Ans, 0, sizeof Ans);
    QuesValue = 100;

    // Three draws in a row, for the bounds of what each leaves and the position's walk
    // through the file (around to its top again at its end).
    for (int draw = 0; draw < 3; ++draw) {
        int16_t next = User.LastQues1;
        const int16_t from = next;
        FUZZ_CHECK(zqn::DrawQuestion("data1.dat", next));
        FUZZ_CHECK(from < 0 ? next == from + 1 : next >= 0 && next <= from + 1);
        CheckBreak();
        User.LastQues1 = next;
    }

    // A whole turn from the position given: the draw, the box, the mask, the answer typed
    // and kept, and its score. (Each turn draws some 1200 characters on the screen.)
    User.LastQues1 = position;
    std::memset(Ques, 0, sizeof Ques);
    std::memset(Ans, 0, sizeof Ans);
    int16_t expected = position;
    FUZZ_CHECK(zqn::DrawQuestion("data1.dat", expected));
    std::memset(Ques, 0, sizeof Ques);
    std::memset(Ans, 0, sizeof Ans);
    TypeAnswer();
    const int code = crt::runUntilExit([] { GetQues1(); });
    FUZZ_CHECK(code == crt::kReturnedNormally);
    FUZZ_CHECK(User.LastQues1 == expected);
    // Right or wrong, the score moves by the question's value, and stops at the ends of
    // its range.
    const auto moved = [score](int change) {
        return int32_t(std::clamp<int64_t>(int64_t(score) + change, INT32_MIN, INT32_MAX));
    };
    FUZZ_CHECK(User.Score == moved(100) || User.Score == moved(-100));
    FUZZ_CHECK(!pc::keyboard::hasKey());
    FUZZ_CHECK(crt::fcloseall() == 0);
    // What the turn leaves behind is cleared for the next one.
    FUZZ_CHECK(Ques[0] == '\0' && Ans[0] == '\0' && TheirAnswer[0] == '\0');
    fuzz::ClearConsole();
    return 0;
}
