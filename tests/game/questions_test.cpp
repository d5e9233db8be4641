// The order in which one caller meets the pairs of a question file.
#include <cstring>
#include <vector>

#include "game_fixture.h"

namespace {

class QuestionsTest : public GameTest {
protected:
    // Draws `n` times from "data3.dat" as one caller would and notes what was asked.
    std::vector<std::string> draws(int n, int16_t start = 0) {
        std::vector<std::string> asked;
        int16_t position = start;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(zqn::DrawQuestion("data3.dat", position));
            asked.push_back(std::string(Ques) + "|" + Ans);
            // What the question screen leaves behind after every question.
            std::memset(Ques, 0, sizeof Ques);
            std::memset(Ans, 0, sizeof Ans);
        }
        lastPosition = position;
        return asked;
    }
    int16_t lastPosition = 0;
};

std::vector<std::string> Pairs(std::initializer_list<int> order) {
    std::vector<std::string> out;
    for (int p : order) out.push_back("Q" + std::to_string(p) + "\n|A" + std::to_string(p) + "\n");
    return out;
}

TEST_F(QuestionsTest, FileEndingWithALineEndAsksTheLastPairTwice) {
    writeFile("data3.dat", "Q0\r\nA0\r\nQ1\r\nA1\r\n");
    EXPECT_EQ(draws(7), Pairs({0, 1, 1, 0, 1, 1, 0}));
}

TEST_F(QuestionsTest, FileWithoutAFinalLineEndStartsOverAtOnce) {
    writeFile("data3.dat", "Q0\nA0\nQ1\nA1\nQ2\nA2");
    auto asked = draws(5);
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0], "Q0\n|A0\n");
    EXPECT_EQ(asked[1], "Q1\n|A1\n");
    EXPECT_EQ(asked[2], "Q2\n|A2");
    EXPECT_EQ(asked[3], "Q0\n|A0\n");
    EXPECT_EQ(asked[4], "Q1\n|A1\n");
}

TEST_F(QuestionsTest, StoredPositionMovesOnAndBeyondTheEndAsksTheLastPair) {
    writeFile("data3.dat", "Q0\nA0\nQ1\nA1\nQ2\nA2\n");
    EXPECT_EQ(draws(3), Pairs({0, 1, 2}));
    EXPECT_EQ(lastPosition, 3);
    EXPECT_EQ(draws(2, 3), Pairs({2, 0}));
    EXPECT_EQ(draws(2, 250), Pairs({2, 0}));  // a file that became shorter
}

TEST_F(QuestionsTest, AnswerOfFortyNineCharactersPutsTheFileOutOfStep) {
    const std::string long_answer(49, 'z');
    writeFile("data3.dat", "Q0\n" + long_answer + "\nQ1\nA1\n");
    int16_t position = 0;
    ASSERT_TRUE(zqn::DrawQuestion("data3.dat", position));
    EXPECT_STREQ(Ques, "Q0\n");
    EXPECT_EQ(std::string(Ans), long_answer);  // no line end: it was left for the next read
    ASSERT_TRUE(zqn::DrawQuestion("data3.dat", position));
    EXPECT_STREQ(Ques, "\n");      // the answer's line end became the next question
    EXPECT_STREQ(Ans, "Q1\n");
}

TEST_F(QuestionsTest, LongQuestionIsReadInBoundedPieces) {
    const std::string q(300, 'q');
    writeFile("data3.dat", q + "\nA0\n");
    int16_t position = 0;
    ASSERT_TRUE(zqn::DrawQuestion("data3.dat", position));
    EXPECT_EQ(std::string(Ques), std::string(254, 'q'));
    EXPECT_EQ(std::string(Ans), std::string(46, 'q') + "\n");
}

TEST_F(QuestionsTest, EmptyFileGivesAnEmptyQuestionAndAnswer) {
    writeFile("data3.dat", "");
    int16_t position = 4;
    ASSERT_TRUE(zqn::DrawQuestion("data3.dat", position));
    EXPECT_STREQ(Ques, "");
    EXPECT_STREQ(Ans, "");
    EXPECT_EQ(position, 0);
}

TEST_F(QuestionsTest, MissingFileReadsNothingAndKeepsThePosition) {
    int16_t position = 3;
    EXPECT_FALSE(zqn::DrawQuestion("data3.dat", position));
    EXPECT_EQ(position, 3);
}

TEST_F(QuestionsTest, MissingFileTellsTheSysopAndLeavesScoreAndPosition) {
    User.Score = 40;
    User.LastQues2 = 6;
    QuesValue = 100;
    pc::scriptEndInput();  // no sysop terminal: the key wait ends at once
    GetQues2();
    EXPECT_NE(pc::scriptedOutput().find("Could not find DATA2.DAT"), std::string::npos);
    EXPECT_EQ(val(User.Score), 40);
    EXPECT_EQ(val(User.LastQues2), 6);
}

}  // namespace
