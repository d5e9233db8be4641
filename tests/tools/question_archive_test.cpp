// The archive that zqn21-questions builds, read back as a session reads it: extracted by the
// door's own extractor into the game's directory, then drawn pair by pair with the game's own
// question reader. Every pair comes back as it was written, and after the last pair the file
// starts again at its first.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/question_files.h"
#include "pc/unzip.h"
#include "tools/questions/archive_writer.h"
#include "tools/questions/bank.h"
#include "tools/questions/checker.h"

namespace {

namespace q = zqn::questions;

struct Expected {
    std::string question, answer;  // code page 437, as the caller is to see them
};
using Bank = std::vector<std::vector<Expected>>;  // by category

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pairs of a source as the project keeps them: plain ASCII lines, a question and its answer.
std::vector<Expected> SourcePairs(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<Expected> pairs;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) pairs.push_back({lines[i], lines[i + 1]});
    return pairs;
}

class QuestionArchive : public GameTest {
protected:
    // Extracts "question.dat" of the current directory as a session does, then draws from
    // each file once more than it has pairs, as one caller who keeps choosing it.
    void DrawsEveryPairBack(const Bank& bank) {
        std::string report;
        ASSERT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 0) << report;
        for (size_t n = 1; n <= bank.size(); ++n) {
            const std::string file = "data" + std::to_string(n) + ".dat";
            const std::vector<Expected>& pairs = bank[n - 1];
            ASSERT_FALSE(pairs.empty()) << file;
            int16_t position = 0;
            for (size_t p = 0; p <= pairs.size(); ++p) {
                ASSERT_TRUE(zqn::DrawQuestion(file.c_str(), position)) << file;
                const Expected& want = pairs[p % pairs.size()];
                const bool last = p % pairs.size() == pairs.size() - 1;
                EXPECT_EQ(std::string(Ques), want.question + "\n") << file << " pair " << p;
                // No line end after the last answer: the read that takes it meets the end of
                // the file, so the next draw starts the file again.
                EXPECT_EQ(std::string(Ans), want.answer + (last ? "" : "\n")) << file << " pair " << p;
                EXPECT_EQ(position, int16_t(last ? 0 : p % pairs.size() + 1)) << file << " pair " << p;
                std::memset(Ques, 0, sizeof Ques);
                std::memset(Ans, 0, sizeof Ans);
            }
        }
    }
};

TEST_F(QuestionArchive, TheShippedArchiveGivesBackEveryPairOfItsSources) {
    Bank bank;
    for (int n = 1; n <= 6; ++n)
        bank.push_back(SourcePairs(std::filesystem::path(ZQN_QUESTION_SOURCES) / ("data" + std::to_string(n) + ".txt")));
    writeFile("question.dat", ReadWhole(ZQN_SHIPPED_ARCHIVE));
    DrawsEveryPairBack(bank);
}

// A sysop's own files, as an editor of today or an old archive leaves them: UTF-8 with a byte
// order mark and CR LF line ends, letters beyond ASCII, a file in code page 437 named .dat, a
// last line with or without its line end, names in capitals.
TEST_F(QuestionArchive, ASysopsOwnFilesComeBackInCodePage437) {
    const std::filesystem::path sources = dir_ / "sources";
    std::filesystem::create_directory(sources);
    auto source = [&](const std::string& name, const std::string& bytes) {
        writeFile((sources / name).string(), bytes);
    };
    source("data1.txt", "\xEF\xBB\xBFWhich city lies on the river Seine? (one word)\r\nParis\r\n"
                        "In which country is the caf\xC3\xA9 au lait a breakfast drink?\r\nFrance\r\n");
    source("DATA2.TXT", "How many sides has a square? (a number)\n4\nAnd a triangle?\n3");
    source("data3.dat", "Which letter is \x84 without its dots?\r\nA\r\n\x1A");
    source("Data4.txt", "Who wrote \"Faust\" (surname)?\nGoethe\n");
    source("data5.txt", "What is 25 \xC2\xB0" "C in kelvins, rounded? (in digits)\n298\n");
    source("data6.txt", "Which game is played on 64 squares \xE2\x94\x80 a board of eight by eight?\nChess\n");

    const q::CheckedBank checked = q::Check(q::ReadDirectory(sources.string()));
    for (const q::Problem& p : checked.problems) ADD_FAILURE() << q::Format(p);
    std::string why;
    ASSERT_TRUE(q::WriteArchive("question.dat", checked.pairs, why)) << why;

    DrawsEveryPairBack({
        {{"Which city lies on the river Seine? (one word)", "Paris"},
         {"In which country is the caf\x82 au lait a breakfast drink?", "France"}},
        {{"How many sides has a square? (a number)", "4"}, {"And a triangle?", "3"}},
        {{"Which letter is \x84 without its dots?", "A"}},
        {{"Who wrote \"Faust\" (surname)?", "Goethe"}},
        {{"What is 25 \xF8" "C in kelvins, rounded? (in digits)", "298"}},
        {{"Which game is played on 64 squares \xC4 a board of eight by eight?", "Chess"}},
    });
}

}  // namespace
