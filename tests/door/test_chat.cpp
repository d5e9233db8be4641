// Sysop chat: the split screen with its word wrap and scrolling halves, the keys inside
// chat, the plain chat, and the caller's screen rebuilt afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_fixture.h"

namespace {

using doortest::ChatScript;
using doortest::ChatTest;

// The full text of row 11: 32 + 13 + 35 characters make exactly 80 columns. The opening bracket
// therefore stands in column 33, the title in columns 34 to 44 and the closing bracket in column
// 45, which are the columns the colour checks below probe.
const std::string kSeparator =
    std::string(32, '\xCD') + "[ Chat Mode ]" + std::string(35, '\xCD');

TEST_F(ChatTest, SplitScreenHasTheTitleLineAndTheSysopTypesInWhite) {
    std::vector<uint8_t> during;
    int16_t chatDuring = 0;
    ChatScript script;
    // The screen and the chat flag are copied from inside the script, while chat is still open.
    // After the ESC the door's own screen is back, so a copy taken once Run returns would show
    // nothing of the chat.
    script.type("Hello").look([&] {
        during = Screen();
        chatDuring = chat;
    });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);

    EXPECT_EQ(chatDuring, 1);
    EXPECT_EQ(chat, 0);
    EXPECT_EQ(RowOf(during, 11), kSeparator);
    EXPECT_EQ(AttrOf(during, 11, 1), 0x0E);
    EXPECT_EQ(AttrOf(during, 11, 33), 0x0E) << "the brackets are yellow";
    EXPECT_EQ(AttrOf(during, 11, 34), 0x0A) << "the title light green";
    EXPECT_EQ(AttrOf(during, 11, 44), 0x0A);
    EXPECT_EQ(AttrOf(during, 11, 45), 0x0E);
    EXPECT_EQ(RowOf(during, 1), "Hello");
    EXPECT_EQ(AttrOf(during, 1, 1), 0x0F);
    for (int r : {2, 10, 12, 21, 22, 23}) EXPECT_EQ(RowOf(during, r), "") << r;
}

TEST_F(ChatTest, TheDoorScreenComesBackWithItsColoursCursorAndColour) {
    PaintDoorScreen();
    const std::vector<uint8_t> before = Screen();
    ChatScript script;
    script.type("a few words\rand more").esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);

    const std::vector<uint8_t> after = Screen();
    for (int r = 1; r <= 23; ++r) {
        // Row 23 is compared two columns short, because the repaint stops at column 78 there; the
        // last two cells are checked on their own below.
        const int lastColumn = r == 23 ? 78 : 80;
        for (int c = 1; c <= lastColumn; ++c) {
            // A screen copy holds two bytes a cell, character then attribute, row after row, while
            // rows and columns count from 1. Row 12, column 30 gives (11 * 80 + 29) * 2 = 1818,
            // with its attribute at 1819.
            const size_t at = size_t(((r - 1) * 80 + c - 1) * 2);
            ASSERT_EQ(after[at], before[at]) << "character at row " << r << " column " << c;
            ASSERT_EQ(after[at + 1], before[at + 1]) << "attribute at row " << r << " column " << c;
        }
    }
    EXPECT_EQ(Text(23, 79, 2), "  ") << "row 23 is sent only to column 78";
    EXPECT_EQ(Cursor(), std::pair(12, 30));
    EXPECT_EQ(UIFore, 3);
    EXPECT_EQ(UIBack, 0);
    EXPECT_EQ(Text(25, 33, 15), "[HOME] For Help") << "the status bar is repainted";
}

// Each case types a row's worth of keys and then more: where the row ends and what the next
// row starts with.
TEST_F(ChatTest, WordWrapAtTheEndOfARow) {
    struct Case {
        const char* what;
        std::string typed;
        std::string row1, row2;
    };
    const std::string ys(73, 'y');
    // The lengths put the deciding key at the row's edge. 78 letters leave the space in column 79;
    // "ab " and 76 letters make 79 characters, so the next space falls in column 80, and the
    // earlier space must not cause a wrap. In the last case "hello " and 73 letters also make 79,
    // so the q meets column 80 and takes the unfinished word with it.
    const Case cases[] = {
        {"a space in column 79 starts a new line", std::string(78, 'a') + " b", std::string(78, 'a'), "b"},
        {"a space in column 80 starts a new line", "ab " + std::string(76, 'c') + " d",
         "ab " + std::string(76, 'c'), "d"},
        {"a word of 79 characters stays whole", std::string(79, 'w') + "zy", std::string(79, 'w'), "zy"},
        {"the partial word moves on", "hello " + ys + "qr", "hello", ys + "qr"},
    };
    for (const Case& c : cases) {
        // gtest has already run SetUp once before the body; running it again for each case keeps
        // text and cursor of one case out of the next.
        SetUp();
        std::vector<uint8_t> during;
        std::pair<int, int> cursor;
        ChatScript script;
        script.type(c.typed).look([&] {
            during = Screen();
            cursor = Cursor();
        });
        script.esc();
        ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally) << c.what;
        EXPECT_EQ(RowOf(during, 1), c.row1) << c.what;
        EXPECT_EQ(RowOf(during, 2), c.row2) << c.what;
        EXPECT_EQ(RowOf(during, 3), "") << c.what;
        // The cursor must stand right behind the moved text: in the last case row 2 holds 73 + 2 =
        // 75 characters, so the column is 76.
        EXPECT_EQ(cursor, std::pair(2, int(c.row2.size()) + 1)) << c.what;
    }
}

TEST_F(ChatTest, TheSysopsEleventhLineScrollsHisHalf) {
    std::vector<uint8_t> during;
    ChatScript script;
    // Each line ends with Enter, so L10 fills row 10 and its Enter would step onto the separator
    // in row 11. The half scrolls instead and keeps its last four lines, L7 to L10, in rows 1 to
    // 4.
    for (int i = 1; i <= 10; ++i) script.type("L" + std::to_string(i) + "\r");
    script.type("Z").look([&] { during = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);

    const char* kept[] = {"L7", "L8", "L9", "L10"};
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(RowOf(during, r), kept[r - 1]) << r;
        EXPECT_EQ(AttrOf(during, r, 1), 0x0F) << r;
    }
    EXPECT_EQ(RowOf(during, 5), "Z") << "typing goes on at row 5";
    for (int r = 6; r <= 10; ++r) EXPECT_EQ(RowOf(during, r), "") << r;
    EXPECT_EQ(RowOf(during, 11), kSeparator);
}

TEST_F(ChatTest, BackspaceStopsAtTheStartOfTheRow) {
    std::vector<uint8_t> during;
    ChatScript script;
    // On row 1 two backspaces cut "abc" to "a". On row 2 the first backspace removes the x and the
    // other two find the cursor in column 1, where they must neither move up nor touch the "a"
    // above; the y then lands in column 1.
    script.type("abc\b\b\rx\b\b\by").look([&] { during = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    EXPECT_EQ(RowOf(during, 1), "a");
    EXPECT_EQ(RowOf(during, 2), "y");
}

TEST_F(ChatTest, DelIsABackspaceInBothChats) {
    for (int ansi : {1, 0}) {
        SCOPED_TRACE(ansi ? "split screen" : "plain");
        // This flag chooses the kind of chat: 1 gives the split screen, 0 the plain one. The
        // screen is cleared and the cursor sent home for both passes, since the plain chat begins
        // wherever the cursor stands.
        TDAnsiColor = int16_t(ansi);
        UIFill(1, 1, 23, 80, ' ', 7);
        UICursorMove(1, 1);
        std::vector<uint8_t> during;
        ChatScript script;
        // The literal is split before the d because d is a hexadecimal digit: written together,
        // \x7fd would be read as a single escape.
        script.type("abc\x7f\x7f" "d").look([&] { during = Screen(); });
        script.esc();
        ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
        // From row 1 the plain chat moves down a line, prints its opening on row 2 and lets typing
        // begin on row 3.
        const int row = ansi ? 1 : 3;  // the plain chat begins below its opening line
        EXPECT_EQ(RowOf(during, row), "ad");
    }
}

// F10 would start a second chat, which one ESC would not end; Ctrl+L is not typed.
TEST_F(ChatTest, F10AndFormFeedDoNothingInsideChat) {
    std::vector<uint8_t> during;
    ChatScript script;
    script.type("a").scan(pc::scan::F10).key(pc::keyboard::forChar(12)).type("b");
    script.look([&] { during = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    EXPECT_EQ(RowOf(during, 1), "ab");
    EXPECT_EQ(RowOf(during, 11), kSeparator);
    EXPECT_EQ(chat, 0);
}

// The shell hook below is a lambda without captures, so it leaves its count and its copy of the
// screen in globals. They outlive a test, which is why the count is set to zero first.
int g_shellRuns = 0;
std::vector<uint8_t> g_shellScreen;

TEST_F(ChatTest, AltDOpensTheShellInsideChatAndChatGoesOn) {
    g_shellRuns = 0;
    TDDropToDOS = [] {
        ++g_shellRuns;
        g_shellScreen = Screen();
    };
    std::vector<uint8_t> during;
    ChatScript script;
    script.type("ab").scan(pc::scan::ofLetter('D')).type("c").look([&] { during = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);

    EXPECT_EQ(g_shellRuns, 1);
    EXPECT_EQ(RowOf(g_shellScreen, 1), "Type EXIT to return to the door.....");
    // The c is typed after the shell returns, so "abc" shows that both the text and the typing
    // position came back; the attribute check below covers the colour of that new character.
    EXPECT_EQ(RowOf(during, 1), "abc") << "the sysop goes on where he was";
    EXPECT_EQ(AttrOf(during, 1, 3), 0x0F);
    EXPECT_EQ(RowOf(during, 11), kSeparator);
}

// ChatPutch with the cursor at column 80 of row 5, 79 characters before it.
TEST_F(ChatTest, PlainChatMovesThePartialWordToTheNextLine) {
    struct Case {
        const char* what;
        std::string row;
        std::string row5, row6;
        std::pair<int, int> cursor;
    };
    const std::string ys(73, 'y');
    // Every row is 79 characters long, which puts the q in column 80. In the first case the 73
    // letters and the q move down, 74 characters, leaving the cursor in column 75. Without a
    // usable space the q stays in column 80 and the cursor goes to the next row. A space in column
    // 1 must not count, as the whole row's text would move.
    const Case cases[] = {
        {"the word after the last space moves", "hello " + ys, "hello", ys + "q", {6, 75}},
        {"no space: the row is full", std::string(79, 'w'), std::string(79, 'w') + "q", "", {6, 1}},
        {"a space in column 1 does not count", " " + std::string(78, 'w'), " " + std::string(78, 'w') + "q", "",
         {6, 1}},
    };
    TDAnsiColor = 0;
    for (const Case& c : cases) {
        UIFill(1, 1, 23, 80, ' ', 7);
        UICursorMove(5, 1);
        TDPuts(c.row.c_str());
        // The cases mean nothing unless the cursor has reached column 80, so a wrong row length
        // stops the test here.
        ASSERT_EQ(UICursorColumn(), 80);
        ChatPutch('q');
        EXPECT_EQ(Row(5), c.row5) << c.what;
        EXPECT_EQ(Row(6), c.row6) << c.what;
        EXPECT_EQ(Cursor(), c.cursor) << c.what;
    }
    UICursorMove(5, 10);
    ChatPutch('r');
    EXPECT_EQ(Text(5, 10, 1), "r") << "before column 80 the character just goes out";
}

TEST_F(ChatTest, PlainChatRunsOnAndRepaintsUpToTheCursor) {
    TDAnsiColor = 0;
    PaintDoorScreen();
    const std::vector<uint8_t> before = Screen();
    std::vector<uint8_t> during;
    ChatScript script;
    script.type("hi there\rok").look([&] { during = Screen(); });
    script.esc();
    // Taken before the chat starts, so the elapsed time covers the typing too; the check is a
    // lower bound of one second, in microseconds.
    const int64_t start = pc::timebase::nowMicros();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);

    EXPECT_EQ(RowOf(during, 13), "Chat mode entered..........");
    EXPECT_EQ(RowOf(during, 14), "hi there");
    EXPECT_EQ(RowOf(during, 15), "") << "Enter leaves an empty line";
    EXPECT_EQ(RowOf(during, 16), "ok");
    EXPECT_GE(pc::timebase::nowMicros() - start, 1'000'000) << "the pause after the chat";
    EXPECT_EQ(chat, 0);

    const std::vector<uint8_t> after = Screen();
    for (int r = 1; r <= 11; ++r) EXPECT_EQ(RowOf(after, r), RowOf(before, r)) << r;
    // The row is compared up to the cursor's column: 16 spaces, 12 characters of prompt and 2
    // spaces make 30.
    EXPECT_EQ(Text(12, 1, 30), std::string(16, ' ') + "Your choice?" + "  ");
    for (int r = 13; r <= 23; ++r) EXPECT_EQ(Row(r), "") << "nothing is sent past the cursor, row " << r;
    EXPECT_EQ(Cursor(), std::pair(12, 30));
}

}  // namespace

// ---- With a caller on the line

namespace {

using doortest::ChatScript;
using doortest::ChatTest;

// The chat fixture with a caller added after its own set-up. Scripts built on line_ can type from
// both sides: type() is the sysop at the keyboard, caller() sends over the line.
class RemoteChatTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        GoRemote();
    }
};

TEST_F(RemoteChatTest, TheCallerTypesInTheLowerHalfAndItScrollsAtRow22) {
    std::string lines;
    for (int i = 1; i <= 10; ++i) lines += "C" + std::to_string(i) + "\r";
    std::vector<uint8_t> first, scrolled;
    ChatScript script(line_);
    script.caller("hello").look([&] { first = Screen(); });
    // "hello" takes the place of the first line, so substr(3) cuts off "C1\r" and the leading
    // Enter ends "hello" instead. That still makes ten lines, in rows 12 to 21; the Enter after
    // C10 would reach row 22, and the half scrolls.
    script.caller("\r" + lines.substr(3) + "Z").look([&] { scrolled = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);

    EXPECT_EQ(RowOf(first, 12), "hello");
    EXPECT_EQ(AttrOf(first, 12, 1), 0x0B) << "light cyan";
    EXPECT_EQ(RowOf(first, 1), "");
    const char* kept[] = {"C7", "C8", "C9", "C10"};
    for (int r = 12; r <= 15; ++r) EXPECT_EQ(RowOf(scrolled, r), kept[r - 12]) << r;
    EXPECT_EQ(RowOf(scrolled, 16), "Z") << "typing goes on at row 16";
    for (int r = 17; r <= 23; ++r) EXPECT_EQ(RowOf(scrolled, r), "") << r;
    EXPECT_EQ(RowOf(scrolled, 11), kSeparator);
}

TEST_F(RemoteChatTest, TheCallersEscIsTypedAndOnlyTheSysopsEndsTheChat) {
    std::vector<uint8_t> during;
    ChatScript script(line_);
    // The b and the S come after the caller's ESC, so finding them on the screen proves that the
    // chat was still running.
    script.caller("a\x1b").caller("b").type("S").look([&] { during = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    EXPECT_EQ(RowOf(during, 12), "a\x1b" "b");
    EXPECT_EQ(RowOf(during, 1), "S");
    EXPECT_EQ(chat, 0);
}

TEST_F(RemoteChatTest, TheCallersDelIsABackspace) {
    std::vector<uint8_t> during;
    ChatScript script(line_);
    script.look([&] { line_->takeSent(); });
    script.caller("xyz\x7f").look([&] { during = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    EXPECT_EQ(RowOf(during, 12), "xy");
}

// F6 makes TDGetch wait for another key: whoever types it, it is the sysop's.
TEST_F(RemoteChatTest, AKeyAfterASysopKeyIsTheSysops) {
    std::vector<uint8_t> during;
    ChatScript script(line_);
    // The x comes over the line but is read by the wait that F6 began, so it lands in the sysop's
    // half in his white. The y is read by a new call and goes to the caller's half again.
    script.scan(pc::scan::F6).caller("x").caller("y").look([&] { during = Screen(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    EXPECT_EQ(TDMinutesLeft, 55);
    EXPECT_EQ(RowOf(during, 1), "x");
    EXPECT_EQ(AttrOf(during, 1, 1), 0x0F);
    EXPECT_EQ(RowOf(during, 12), "y");
}

TEST_F(RemoteChatTest, TheCallerSeesTheWordWrapAndTheTurnsOfBothSides) {
    const std::string ys(73, 'y');
    std::string erase;  // the partial word and the space before it
    // Each round steps back, blanks the cell and steps back again. The 74 rounds cover 73 letters
    // and one space, taking the cursor from column 80 to column 6, just behind "hello".
    for (int i = 0; i < 74; ++i) erase += "\b \b";
    ChatScript script(line_);
    // Throws away what the opening of the chat sent, so that the exact comparisons below start at
    // the first typed character.
    script.look([&] { line_->takeSent(); });
    script.type("hello " + ys + "q").look([&] {
        EXPECT_EQ(line_->takeSent(), "hello " + ys + erase + "\x1b[2;1H" + ys + "q");
    });
    script.caller("c").look([&] { EXPECT_EQ(line_->takeSent(), "\x1b[0;1;36;40m\x1b[12;1Hc"); });
    // A change of typist sends the new colour and then the position where that side left off. The
    // sysop's row 2 holds 73 letters and the q, so he resumes in column 75.
    script.type("s").look([&] { EXPECT_EQ(line_->takeSent(), "\x1b[0;1;37;40m\x1b[2;75Hs"); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
}

TEST_F(RemoteChatTest, TheCallersScreenIsSentAgainWithColoursWhereTheyChange) {
    PaintSparseScreen();
    ChatScript script(line_);
    // The output is emptied while chat is still open, which leaves just the closing repaint for
    // the comparison at the end.
    script.type("q").look([&] { line_->takeSent(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    EXPECT_EQ(line_->takeSent(),
              "\x1b[0;37;40m\x1b[2J\x1b[1;1H" + SparseRepaint(true) + "\x1b[0;37;40m \b\x1b[3;10H");
}

// A form feed would leave the game's screen under the chat on terminals that take it as a
// line feed.
TEST_F(RemoteChatTest, TheSplitScreenClearsTheCallersScreenWithTheAnsiSequence) {
    PaintSparseScreen();
    std::string start;
    ChatScript script(line_);
    script.look([&] { start = line_->takeSent(); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    // rfind with position 0 can match at the very start alone, so this tests for a prefix: the
    // clear must come first, then the move to the separator's row.
    EXPECT_EQ(start.rfind("\x1b[2J\x1b[11;1H", 0), 0u) << start;
    EXPECT_EQ(start.find('\x0c'), std::string::npos);
}

TEST_F(RemoteChatTest, PlainChatSendsTheScreenAgainUpToTheCursor) {
    TDAnsiColor = 0;
    UIFill(1, 1, 25, 80, ' ', 7);
    Paint(1, 1, "AB", 7);
    UICursorMove(2, 3);
    ChatScript script(line_);
    script.look([&] {
        EXPECT_EQ(line_->takeSent(), "\n\rChat mode entered..........\n\r");
    });
    // The caller's ESC is echoed like a typed character here too, and the chat goes on until the
    // sysop's own ESC.
    script.caller("\x1b").look([&] { EXPECT_EQ(line_->takeSent(), "\x1b"); });
    script.esc();
    ASSERT_EQ(Run(ChatMode), crt::kReturnedNormally);
    // After "AB", 78 spaces complete row 1 and 3 more reach the cursor's cell in row 2, column 3.
    // That leaves the caller's cursor in column 4, and the closing "\b \b" brings it back to
    // column 3. The literal is split after \x0c because A would be read as a hexadecimal digit.
    EXPECT_EQ(line_->takeSent(),
              "\n\rChat mode ended..........\n\r\x0c" "AB" + std::string(78 + 3, ' ') + "\b \b");
}

TEST_F(RemoteChatTest, PlainChatEndsTheCallWhenTheCarrierDrops) {
    TDAnsiColor = 0;
    ChatScript script(line_);
    script.type("hi").look([&] { line_->setCarrier(false); });
    // No ESC is scripted, so the lost carrier has to end the run. The result is exit code 0, not
    // kReturnedNormally: the program ended inside ChatMode.
    EXPECT_EQ(Run(ChatMode), 0);
}

}  // namespace
