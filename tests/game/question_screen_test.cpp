// Breaking a question into the box's lines, and the answer's mask.
#include <cstring>

#include "game_fixture.h"

namespace {

struct Lines {
    char l[4][68];
};

Lines Break(const std::string& text) {
    Lines out;
    std::memset(&out, 0x55, sizeof out);  // stale bytes that must not show through
    zqn::BreakQuestion(text.c_str(), out.l[0], out.l[1], out.l[2], out.l[3]);
    return out;
}

TEST(BreakQuestion, Table) {
    const std::string forty = std::string(39, 'a') + "\n";
    const std::string word63 = "The quick brown fox jumps over the lazy dog near the riverbank.";
    ASSERT_EQ(word63.size(), 63u);
    const std::string hyphen = std::string(50, 'b') + " " + "well-" + std::string(20, 'c') + "\n";
    const std::string solid = std::string(100, 'x') + "\n";
    struct Case {
        std::string text;
        std::string expected[4];
    } cases[] = {
        {forty, {forty, "", "", ""}},
        // 63 visible characters and the line end make 64: broken at the last space.
        {word63 + "\n", {"The quick brown fox jumps over the lazy dog near the ", "riverbank.\n", "", ""}},
        // The hyphen is the last break point among the first 64: the word stays split after it.
        {hyphen, {std::string(50, 'b') + " well-", std::string(20, 'c') + "\n", "", ""}},
        // No break point: cut at 64 characters.
        {solid, {std::string(64, 'x'), std::string(36, 'x') + "\n", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        const Lines got = Break(c.text);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(got.l[i]), c.expected[i]) << c.text << " line " << i;
    }
}

TEST(BreakQuestion, FourLinesAtMostAndNothingOfTheTextLost) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "word" + std::to_string(i % 10) + " ";
    text += "\n";  // 301 characters
    const Lines got = Break(text);
    std::string joined;
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(std::strlen(got.l[i]), 64u);
        joined += got.l[i];
    }
    EXPECT_EQ(text.compare(0, joined.size(), joined), 0);
    EXPECT_LT(joined.size(), text.size());  // line 4 ends at its break, the rest is not shown
    EXPECT_EQ(std::strlen(got.l[3]), 60u);
}

TEST(AnswerMask, Table) {
    struct Case {
        const char* answer;
        const char* mask;
    } cases[] = {
        {"Grand Central", "***** *******"},
        {"1969", "####"},
        {"St. Paul, Minn-esota", "**. ****, ****-*****"},
        {"R2-D2", "*#-*#"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(zqn::AnswerMask(c.answer), c.mask) << c.answer;
}

}  // namespace
