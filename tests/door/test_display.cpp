// Paged file display: pages of 22 lines, the prompts and their keys, breaking off with a space.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "door_io_fixture.h"
#include "pc/service.h"

namespace {

namespace fs = std::filesystem;
using doortest::DoorIOTest;

// Types a key when a text appears on the local screen, as a sysop or caller answers a
// prompt once it is shown. The screen must have changed since the last answer before a text
// is answered again (a new page brings the prompt anew, even if the host never looked while
// it was away), unless the answer is marked as given to the same showing (a key the prompt
// ignores).
class Typist : public pc::HostPollable {
public:
    struct Answer {
        std::string text;
        uint8_t key;
        bool sameShowing = false;
    };
    explicit Typist(std::vector<Answer> answers) : answers_(std::move(answers)) {
        pc::addPollable(this);
    }
    ~Typist() override { pc::removePollable(this); }
    bool done() const { return next_ == answers_.size(); }

    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return true; }
    void pump() override {
        if (done() || pc::keyboard::hasKey()) return;
        const Answer& a = answers_[next_];
        const std::string screen = Screen();
        const bool shown = screen.find(a.text) != std::string::npos;
        if (!armed_ && screen != answered_) armed_ = true;
        if (shown && armed_) {
            pc::keyboard::push(pc::keyboard::forChar(a.key));
            ++next_;
            answered_ = screen;
            armed_ = !done() && answers_[next_].sameShowing;
        }
    }

private:
    static std::string Screen() {
        std::string screen;
        for (uint16_t cell = 0; cell < 80 * 25; ++cell) {
            screen += char(pc::peekb(0xB800, uint16_t(cell * 2)));
            if (cell % 80 == 79) screen += '\n';
        }
        return screen;
    }
    std::vector<Answer> answers_;
    size_t next_ = 0;
    bool armed_ = true;
    std::string answered_;  // the screen as it stood at the last answer
};

class DisplayTest : public DoorIOTest {
protected:
    void SetUp() override {
        DoorIOTest::SetUp();
        oldCwd_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "zqnShowXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(oldCwd_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        DoorIOTest::TearDown();
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    // "line 1" to "line n", each ended by CR LF.
    void WriteLines(const std::string& name, int n) {
        std::string text;
        for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
        Write(name, text);
    }
    // Runs a display; fails the test if it ended the program instead of returning.
    static int Show(int (*display)(const char*), const char* name) {
        int result = -1;
        EXPECT_EQ(crt::runUntilExit([&] { result = display(name); }), crt::kReturnedNormally);
        return result;
    }
    // The key that the display left for the next input call.
    static int NextKey() { return TDKeyPressed() ? TDGetch() : -1; }

    fs::path dir_;

private:
    fs::path oldCwd_;
};

TEST_F(DisplayTest, MissingFileShowsNothing) {
    EXPECT_EQ(TDDisplayFile("absent.txt"), 0);
    EXPECT_EQ(TDDisplayBreakableFile("absent.txt"), 0);
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Cursor(), std::pair(1, 1));
}

TEST_F(DisplayTest, TextModeAndCtrlZEndsTheFile) {
    Write("rules.txt", "one\r\ntwo\r\nthree\x1ahidden\r\n");
    EXPECT_EQ(Show(TDDisplayFile, "RULES.TXT"), 0);
    EXPECT_EQ(Row(1), "one");
    EXPECT_EQ(Row(2), "two");
    EXPECT_EQ(Row(3), "three");
    EXPECT_EQ(Row(4), "");
    EXPECT_EQ(Cursor(), std::pair(3, 6));
}

TEST_F(DisplayTest, AnsiSequencesInTheFileColourTheScreen) {
    Write("title.ans", "\x1b[2J\x1b[5;10H\x1b[1;33;44mZarquin");
    Show(TDDisplayFile, "title.ans");
    EXPECT_EQ(Text(5, 10, 7), "Zarquin");
    EXPECT_EQ(Attr(5, 10), 0x1E);
}

TEST_F(DisplayTest, TwentyOneLinesNeedNoPrompt) {
    WriteLines("page.txt", 21);
    Type("\r");
    Show(TDDisplayFile, "page.txt");
    EXPECT_EQ(NextKey(), 13);
}

TEST_F(DisplayTest, ExactlyTwentyTwoLinesPromptAfterTheLast) {
    WriteLines("page.txt", 22);
    Type("q\r");  // "q" is ignored at the prompt, without echo
    EXPECT_EQ(Show(TDDisplayFile, "page.txt"), 0);
    EXPECT_EQ(NextKey(), -1) << "both keys were read at the prompt";
    EXPECT_EQ(Row(22), "line 22");
    EXPECT_EQ(Row(23), "") << "the prompt is blanked";
    EXPECT_EQ(Cursor(), std::pair(23, 1));
}

TEST_F(DisplayTest, PromptText) {
    struct Case {
        int (*display)(const char*);
        const char* prompt;
    };
    const Case cases[] = {{TDDisplayFile, "<N>onstop or <ENTER> for more?"},
                          {TDDisplayBreakableFile, "<S>top, <N>onstop or <ENTER> for more?"}};
    WriteLines("page.txt", 30);
    for (const Case& c : cases) {
        UIFill(1, 1, 23, 80, ' ', 7);
        UICursorMove(1, 1);
        // With no time left the wait at the prompt ends the call, and the prompt stays.
        TDMinutesLeft = 0;
        EXPECT_EQ(crt::runUntilExit([&] { c.display("page.txt"); }), 0);
        // The message's two line feeds scroll the area up twice.
        EXPECT_EQ(Row(20), "line 22");
        EXPECT_EQ(Row(21), c.prompt);
        EXPECT_EQ(Row(22), "Sorry, your time has expired!");
    }
}

TEST_F(DisplayTest, NonStopAfterLowerCaseN) {
    WriteLines("long.txt", 70);
    Type("nx");
    Show(TDDisplayFile, "long.txt");
    EXPECT_EQ(NextKey(), 'x') << "no second prompt";
    EXPECT_EQ(Row(22), "line 70");
    EXPECT_EQ(Cursor(), std::pair(23, 1));
}

TEST_F(DisplayTest, EnterGoesOnPageByPage) {
    WriteLines("long.txt", 50);
    Type("\r\rx");
    Show(TDDisplayFile, "long.txt");
    EXPECT_EQ(NextKey(), 'x') << "two prompts for 50 lines";
}

TEST_F(DisplayTest, SpaceIsNotReadByThePlainDisplay) {
    WriteLines("short.txt", 3);
    Type(" ");
    Show(TDDisplayFile, "short.txt");
    EXPECT_EQ(Row(3), "line 3");
    EXPECT_EQ(NextKey(), ' ');
}

TEST_F(DisplayTest, SpaceBreaksOffTheBreakableDisplay) {
    WriteLines("short.txt", 3);
    TDSetColor(14, 1);
    Type(" ");
    EXPECT_EQ(Show(TDDisplayBreakableFile, "short.txt"), 0);
    EXPECT_EQ(Row(1), "l") << "stopped after the first character";
    EXPECT_EQ(Cursor(), std::pair(2, 1));
    EXPECT_EQ(TDGetForeground(), 7);
    EXPECT_EQ(TDGetBackground(), 0);
}

TEST_F(DisplayTest, SpaceAtTheEndOfTheFileIsStillSeen) {
    Write("empty.txt", "");
    TDSetColor(14, 1);
    Type(" ");
    Show(TDDisplayBreakableFile, "empty.txt");
    EXPECT_EQ(NextKey(), -1);
    EXPECT_EQ(TDGetForeground(), 7);
}

TEST_F(DisplayTest, OtherKeysDuringTheBreakableDisplayAreDropped) {
    WriteLines("short.txt", 3);
    Type("xy");
    Show(TDDisplayBreakableFile, "short.txt");
    EXPECT_EQ(Row(3), "line 3");
    EXPECT_EQ(NextKey(), -1);
}

TEST_F(DisplayTest, SysopKeyDuringTheBreakableDisplayThenSpace) {
    WriteLines("short.txt", 3);
    PressKey(pc::scan::F7);
    Type(" ");
    Show(TDDisplayBreakableFile, "short.txt");
    EXPECT_EQ(TDMinutesLeft, 65);
    EXPECT_EQ(Row(1), "l");
}

TEST_F(DisplayTest, StopAtThePromptKeepsLineAndColour) {
    WriteLines("long.txt", 30);
    TDSetColor(14, 1);
    Typist typist({{"<S>top, <N>onstop", 's'}});
    EXPECT_EQ(Show(TDDisplayBreakableFile, "long.txt"), 0);
    EXPECT_TRUE(typist.done());
    EXPECT_EQ(Row(22), "line 22");
    EXPECT_EQ(Row(23), "") << "the prompt is blanked, and no new line follows";
    EXPECT_EQ(Cursor(), std::pair(23, 1));
    EXPECT_EQ(TDGetForeground(), 14);
    EXPECT_EQ(TDGetBackground(), 1);
}

TEST_F(DisplayTest, BreakablePromptTakesEnterAndNonStop) {
    WriteLines("long.txt", 90);
    Typist typist({{"<S>top, <N>onstop", 'q'}, {"<S>top, <N>onstop", '\r', true},
                   {"<S>top, <N>onstop", 'N'}});
    Show(TDDisplayBreakableFile, "long.txt");
    EXPECT_TRUE(typist.done()) << "two prompts: Enter after the first, N after the second";
    EXPECT_EQ(Row(22), "line 90");
}

}  // namespace
