// The local ANSI emulator: its states, commands, clamps and dropped sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "door/ttasm.h"
#include "door_io_fixture.h"

namespace {

using doortest::DoorIOTest;

// The tests send bytes to EmulateANSI and then read back the cursor, the characters and attributes
// of the screen page, and ansistate. The emulator keeps its state between bytes: a half-read
// sequence, the cursor and the colours UIFore and UIBack all carry over to the next Feed. A test
// therefore places the cursor or sets the colours first wherever its expectation depends on them.
// Several tests expect a blank area without clearing it, so they rely on the inherited set-up to
// provide one.
class EmulatorTest : public DoorIOTest {
protected:
    static void Feed(const std::string& bytes) {
        for (char ch : bytes) EmulateANSI(static_cast<unsigned char>(ch));
    }
    // Looks at characters only, and only in rows 1-23. Row leaves off trailing blanks, so a row of
    // spaces counts as empty whatever its colour; tests that care about the colour check Attr as
    // well.
    static bool AreaBlank() {
        for (int r = 1; r <= 23; ++r)
            if (!Row(r).empty()) return false;
        return true;
    }
};

struct Move {
    const char* sequence;
    int row, col;  // where the cursor ends, starting from row 10, column 40
};

class EmulatorMoveTest : public EmulatorTest, public ::testing::WithParamInterface<Move> {};

TEST_P(EmulatorMoveTest, MovesTheCursorAndShowsNothing) {
    const Move& m = GetParam();
    UICursorMove(10, 40);
    Feed(m.sequence);
    // The + 1 skips the ESC, so a failure message does not send a live sequence to the terminal.
    EXPECT_EQ(Cursor(), std::pair(m.row, m.col)) << m.sequence + 1;
    EXPECT_TRUE(AreaBlank());
    // State 0 means the sequence is over, whether obeyed or dropped. Any other state would make
    // the next plain character part of it.
    EXPECT_EQ(ansistate, 0);
}

// Each row starts from 10,40, so an ignored sequence is one that ends there. The wrapped numbers
// work out as 65546 - 65536 = 10, giving row 10 + 10 = 20, and 40000 - 65536 = -25536, where
// moving up by a negative count goes down and is held at row 23.
INSTANTIATE_TEST_SUITE_P(
    Commands, EmulatorMoveTest,
    ::testing::Values(
        Move{"\x1b[A", 9, 40}, Move{"\x1b[B", 11, 40}, Move{"\x1b[C", 10, 41},
        Move{"\x1b[D", 10, 39}, Move{"\x1b[H", 1, 1}, Move{"\x1b[F", 1, 1},
        Move{"\x1b[3A", 7, 40}, Move{"\x1b[5B", 15, 40}, Move{"\x1b[7C", 10, 47},
        Move{"\x1b[7D", 10, 33},
        // Held to the door's area: at most row 23 and column 80, at least row and column 1.
        Move{"\x1b[30B", 23, 40}, Move{"\x1b[50C", 10, 80}, Move{"\x1b[20A", 1, 40},
        Move{"\x1b[50D", 10, 1}, Move{"\x1b[10H", 10, 1}, Move{"\x1b[5;7H", 5, 7},
        Move{"\x1b[5;7F", 5, 7}, Move{"\x1b[30;90H", 23, 80}, Move{"\x1b[0;0H", 1, 1},
        Move{"\x1b[0H", 1, 1},
        // A semicolon without a digit after it: nothing happens.
        Move{"\x1b[10;H", 10, 40}, Move{"\x1b[10;;5H", 10, 40},
        // Numbers are 16-bit: 65546 is 10, 65539 is 3, 40000 overflows into the negative.
        Move{"\x1b[65546B", 20, 40}, Move{"\x1b[65539;5H", 3, 5}, Move{"\x1b[40000A", 23, 40},
        // Commands with parameters that do nothing, and finals not in the table.
        Move{"\x1b[5s", 10, 40}, Move{"\x1b[5u", 10, 40}, Move{"\x1b[5;7f", 10, 40},
        Move{"\x1b[3n", 10, 40}, Move{"\x1b[0J", 10, 40}, Move{"\x1b[1J", 10, 40},
        // Dropped in the bracket state: the character is not shown.
        Move{"\x1b[J", 10, 40}, Move{"\x1b[m", 10, 40}, Move{"\x1b[x", 10, 40}));

TEST_F(EmulatorTest, CursorUpAndLeftStopAtTheScreenEdge) {
    UICursorMove(1, 1);
    Feed("\x1b[A\x1b[D\x1b[3A\x1b[3D");
    EXPECT_EQ(Cursor(), std::pair(1, 1));
}

TEST_F(EmulatorTest, ASemicolonRightAfterTheBracketDropsTheSequence) {
    UICursorMove(4, 10);
    // The semicolon ends the sequence and is itself not shown. The "5H" after it is plain text in
    // columns 10 and 11, which leaves the cursor at 12.
    Feed("\x1b[;5H");
    EXPECT_EQ(Text(4, 10, 2), "5H");
    EXPECT_EQ(Cursor(), std::pair(4, 12));
}

TEST_F(EmulatorTest, EraseDisplayOnlyWithTwo) {
    // All 25 rows are filled, in a colour other than 7, so that both the clearing and the row
    // where it stops can be seen.
    UIFill(1, 1, 25, 80, 'x', 0x1E);
    UICursorMove(7, 7);
    Feed("\x1b[J\x1b[0J");
    EXPECT_EQ(Char(5, 5), 'x');
    EXPECT_EQ(Cursor(), std::pair(7, 7));
    Feed("\x1b[2J");
    EXPECT_TRUE(AreaBlank());
    EXPECT_EQ(Attr(23, 80), 7);
    EXPECT_EQ(Cursor(), std::pair(1, 1));
    EXPECT_EQ(Text(24, 1, 3), "xxx") << "the status rows are not the door's";
    EXPECT_EQ(Attr(25, 80), 0x1E);
}

TEST_F(EmulatorTest, EraseLineOnlyWithoutParameter) {
    UIFill(1, 1, 23, 80, 'x', 0x1E);
    UICursorMove(5, 70);
    Feed("\x1b[0K\x1b[2K");
    EXPECT_EQ(Char(5, 75), 'x');
    Feed("\x1b[K");
    // Erasing runs from the cursor to the end of the row, both included: columns 70 to 80 are 11
    // blanks, after the untouched x in column 69.
    EXPECT_EQ(Text(5, 69, 12), "x           ");
    EXPECT_EQ(Attr(5, 70), 7) << "grey on black whatever the colour";
    EXPECT_EQ(Attr(5, 69), 0x1E);
    EXPECT_EQ(Char(6, 1), 'x');
    EXPECT_EQ(Cursor(), std::pair(5, 70));
}

TEST_F(EmulatorTest, ColourCommands) {
    struct Case {
        const char* sequence;
        int fore, back;  // starting from light grey on black (7, 0)
    };
    // Bright adds 8 to the foreground and blink adds 8 to the background. ANSI 33 is PC 6, so with
    // bright it gives 14; ANSI 41 is PC 4, so with blink it gives 12. In "1;" the bright is set
    // first and the 0 then resets it, hence 7.
    const Case cases[] = {
        {"\x1b[m", 7, 0},            // dropped: unchanged
        {"\x1b[1m", 15, 0},          // bright
        {"\x1b[5m", 7, 8},           // blink
        {"\x1b[1;m", 7, 0},          // the empty parameter after ";" reads as 0
        {"\x1b[1;33;44m", 14, 1},    // ANSI yellow, blue
        {"\x1b[0;5;34;41m", 1, 12},  // as TDSetColor(1, 12) sends it
        {"\x1b[31m", 4, 0},          // ANSI red is PC red 4
        {"\x1b[36;46m", 3, 3},       // ANSI cyan is PC cyan 3
        {"\x1b[1;32;9m", 10, 0},     // an unknown parameter changes nothing
    };
    for (const Case& c : cases) {
        // Colours outlast a sequence, so without this reset a case would start from the result of
        // the one before.
        UIFore = 7;
        UIBack = 0;
        Feed(c.sequence);
        EXPECT_EQ(UIFore, c.fore) << c.sequence + 1;
        EXPECT_EQ(UIBack, c.back) << c.sequence + 1;
    }
}

TEST_F(EmulatorTest, ColourReachesTheCharactersWritten) {
    UICursorMove(3, 1);
    Feed("\x1b[0;1;33;44mA\x1b[0mB");
    // The attribute byte is background * 16 + foreground: 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(Attr(3, 1), 0x1E);
    EXPECT_EQ(Attr(3, 2), 0x07);
}

TEST_F(EmulatorTest, ASequenceMaySpanManyCalls) {
    UICursorMove(10, 40);
    // The cuts fall inside both numbers, 1|2 and 3|4, so digits already received must survive
    // between calls.
    Feed("\x1b");
    Feed("[");
    Feed("1");
    Feed("2;");
    Feed("3");
    Feed("4H");
    EXPECT_EQ(Cursor(), std::pair(12, 34));
}

TEST_F(EmulatorTest, SavedPositionReturnsWithRestoreAndReportRequest) {
    UICursorMove(6, 20);
    Feed("\x1b[s\x1b[15;60H");
    Feed("\x1b[u");
    EXPECT_EQ(Cursor(), std::pair(6, 20));
    // The cursor is moved away again first, so the report request has something to undo. It also
    // shows that the earlier restore did not use up the saved position.
    Feed("\x1b[15;60H\x1b[6n");
    EXPECT_EQ(Cursor(), std::pair(6, 20));
    EXPECT_EQ(crow, 6);
    EXPECT_EQ(ccol, 20);
}

TEST_F(EmulatorTest, RestoreBeforeAnySaveGoesHome) {
    UICursorMove(6, 20);
    Feed("\x1b[u");
    EXPECT_EQ(Cursor(), std::pair(1, 1));
}

TEST_F(EmulatorTest, EscapeNotFollowedByBracketIsShown) {
    UICursorMove(10, 40);
    // The first ESC is written in column 40 and moves the cursor to 41; the second opens the
    // sequence, whose C moves it on to 42.
    Feed("\x1b\x1b[C");
    EXPECT_EQ(Char(10, 40), 27) << "the first ESC is a character";
    EXPECT_EQ(Cursor(), std::pair(10, 42));
    Feed("\x1bX");
    EXPECT_EQ(Char(10, 42), 27);
    EXPECT_EQ(Char(10, 43), 'X');
    EXPECT_EQ(ansistate, 0);
}

TEST_F(EmulatorTest, EscapeEscapeClearsTheArea) {
    UIFill(1, 1, 23, 80, 'x', 7);
    UICursorMove(10, 40);
    // The first ESC is written at 10,40 like any character, and the clear that follows must remove
    // it along with the x's.
    Feed("\x1b\x1b[2J");
    EXPECT_TRUE(AreaBlank());
    EXPECT_EQ(Cursor(), std::pair(1, 1));
}

TEST_F(EmulatorTest, ControlCharacters) {
    UICursorMove(4, 10);
    // The literal is split because "\x7fc" would be read as one hex escape. After "ab" the cursor
    // is at 12; BS and DEL bring it back to 10, where c replaces the a and the b stays.
    Feed("ab\b\x7f" "c");
    EXPECT_EQ(Text(4, 10, 3), "cb ") << "BS and DEL only move back";
    EXPECT_EQ(Cursor(), std::pair(4, 11));
    Feed("\r");
    EXPECT_EQ(Cursor(), std::pair(4, 1));
    UICursorMove(4, 10);
    Feed("\n");
    EXPECT_EQ(Cursor(), std::pair(5, 1)) << "a line feed starts a new line";
    Feed("\f");
    EXPECT_EQ(Cursor(), std::pair(1, 1));
    EXPECT_TRUE(AreaBlank());
}

TEST_F(EmulatorTest, FormFeedLeavesTheStatusRows) {
    UIFill(1, 1, 25, 80, 'x', 0x1E);
    Feed("\f");
    EXPECT_TRUE(AreaBlank());
    EXPECT_EQ(Attr(12, 12), 7);
    EXPECT_EQ(Row(24), std::string(80, 'x'));
}

TEST_F(EmulatorTest, LineFeedOnTheLastRowScrollsTheArea) {
    // Scrolling moves every row of the area up by one: "top" is lost, "second" arrives in row 1,
    // and the cursor stays on row 23 at column 1.
    Feed("\x1b[1;1Htop\x1b[2;1Hsecond\x1b[23;1Hlast\n");
    EXPECT_EQ(Row(1), "second");
    EXPECT_EQ(Row(22), "last");
    EXPECT_EQ(Row(23), "");
    EXPECT_EQ(Cursor(), std::pair(23, 1));
}

TEST_F(EmulatorTest, BellTouchesNeitherScreenNorHostOutput) {
    UICursorMove(5, 5);
    ::testing::internal::CaptureStdout();
    // The capture has to be running before the bell is fed, or a byte written to standard output
    // would go unnoticed.
    Feed("\a");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Cursor(), std::pair(5, 5));
    EXPECT_TRUE(AreaBlank());
}

struct Tab {
    int from, to;  // columns; `to` 0: column 1 of the next row
};

TEST_F(EmulatorTest, TabStopsEveryEightColumns) {
    // The stops are 9, 17 and so on up to 73. A tab on a stop goes to the next one, as 9 to 17
    // does; from 73 the next would be 81, beyond column 80, so the tab wraps.
    const Tab tabs[] = {{1, 9}, {2, 9}, {8, 9}, {9, 17}, {65, 73}, {72, 73}, {73, 0}, {80, 0}};
    for (const Tab& t : tabs) {
        // Filled anew for each case, because the previous tab left blanks. The fill colour 7
        // differs from the current 14, so the attribute check can tell written cells from old
        // ones.
        UIFill(1, 1, 23, 80, 'x', 7);
        UIFore = 14;
        UICursorMove(5, t.from);
        Feed("\t");
        if (t.to == 0) {
            EXPECT_EQ(Cursor(), std::pair(6, 1)) << t.from;
            // A wrapping tab blanks the rest of its row, 81 - from cells: eight from column 73,
            // one from column 80.
            EXPECT_EQ(Text(5, t.from), std::string(size_t(81 - t.from), ' '));
        } else {
            EXPECT_EQ(Cursor(), std::pair(5, t.to)) << t.from;
            EXPECT_EQ(Text(5, t.from, t.to - t.from), std::string(size_t(t.to - t.from), ' '));
            // The cell at the stop is where the cursor lands, and it must keep its character.
            EXPECT_EQ(Char(5, t.to), 'x');
        }
        EXPECT_EQ(Attr(5, t.from), 14) << "the spaces take the current colour";
        EXPECT_EQ(Char(6, 1), 'x');
    }
}

TEST_F(EmulatorTest, CharacterBelowTheAreaScrollsFirstAndRepaintsTheBar) {
    std::strcpy(TDUserName, "Margaret Okonkwo");
    Feed("\x1b[1;1Hone\x1b[2;1Htwo\x1b[23;1Hlast");
    UICursorMove(24, 5);  // as text written to the console may leave it
    // The scroll puts the cursor at column 1 of row 23 before the X is written, so column 5 is
    // forgotten and the cursor ends at 2.
    Feed("X");
    EXPECT_EQ(Row(1), "two");
    EXPECT_EQ(Row(22), "last");
    EXPECT_EQ(Row(23), "X");
    EXPECT_EQ(Cursor(), std::pair(23, 2));
    EXPECT_EQ(Text(24, 2, 16), "Margaret Okonkwo");
    EXPECT_EQ(Attr(25, 80), 112);
}

TEST_F(EmulatorTest, ScrollWithTheBarSwitchedOffLeavesItBlank) {
    statusline = 0;
    UIFill(24, 1, 25, 80, 'x', 0x1E);
    UICursorMove(25, 80);
    // The scroll takes the cursor from 25,80 to 23,1, and C then moves it to column 2. Handled in
    // the other order, the step right would be lost.
    Feed("\x1b[C");  // a command too is handled only after the scroll
    EXPECT_EQ(Row(24), "");
    EXPECT_EQ(Row(25), "");
    EXPECT_EQ(Attr(24, 1), 112);
    EXPECT_EQ(Cursor(), std::pair(23, 2));
}

TEST_F(EmulatorTest, LongestSequenceFitsTheBuffer) {
    // 252 parameter characters leave the last cell for the final character.
    UICursorMove(10, 40);
    // 251 zeros and the 5 make the 252 characters; the leading zeros leave the value at 5, so the
    // cursor goes from 40 to 45.
    Feed("\x1b[" + std::string(251, '0') + "5C");
    EXPECT_EQ(Cursor(), std::pair(10, 45));
    EXPECT_TRUE(AreaBlank());
}

TEST_F(EmulatorTest, OverlongSequenceIsAbandoned) {
    // The 253rd parameter character would take the final's cell: it and the sequence go.
    UICursorMove(10, 40);
    // Here the 5 is the 253rd character and is dropped with the sequence. The C then arrives in
    // state 0 and is shown as text.
    Feed("\x1b[" + std::string(252, '0') + "5C");
    EXPECT_EQ(ansistate, 0);
    EXPECT_EQ(Text(10, 40, 2), "C ");
    EXPECT_EQ(Cursor(), std::pair(10, 41));
}

TEST_F(EmulatorTest, ParseANSINumberIsSixteenBit) {
    struct Case {
        const char* text;
        int value;
        int consumed;
    };
    const Case cases[] = {{"123x", 123, 3}, {";5", 0, 0}, {"", 0, 0}, {"007H", 7, 3},
                          {"32767", 32767, 5}, {"32768", -32768, 5}, {"65546;", 10, 5}};
    for (const Case& c : cases) {
        // Starting from -1 shows that 0 is really stored when there are no digits, although the
        // returned pointer has not advanced.
        int value = -1;
        const char* end = ParseANSINumber(c.text, &value);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

// Whatever the bytes, the emulator writes only to rows 1-23 of the page, and the cursor
// stays on them.
TEST_F(EmulatorTest, AnyByteStreamStaysInTheDoorsArea) {
    statusline = 0;
    // The page takes 80 * 25 * 2 = 4000 bytes; this covers the rest of the 32 KB from 0xB800,
    // where a write past the page would land.
    std::vector<uint8_t> beyond(0x8000 - 4000);
    for (size_t i = 0; i < beyond.size(); ++i) {
        beyond[i] = uint8_t(i * 7 + 3);
        pc::pokeb(0xB800, uint16_t(4000 + i), beyond[i]);
    }
    UIFill(24, 1, 25, 80, '#', 0x5A);
    const std::string likely = "\x1b\x1b\x1b[[;;;0123456789ABCDFHJKmnsu\t\n\r\b\f\x7f ";
    // The fixed seed gives the same bytes on each run, so a failing byte number can be reproduced.
    std::mt19937 random(1995);
    for (int i = 0; i < 40000; ++i) {
        // About a third of the bytes can have any value. The others come from the list above,
        // where ESC and "[" are repeated so that sequences often get past their opening.
        uint8_t b = (random() % 3 == 0) ? uint8_t(random()) : uint8_t(likely[random() % likely.size()]);
        EmulateANSI(b);
        const auto [row, col] = Cursor();
        ASSERT_TRUE(row >= 1 && row <= 23 && col >= 1 && col <= 80)
            << "byte " << i << ": " << row << "," << col;
        ASSERT_TRUE(ansistate >= 0 && ansistate < 255);
    }
    // A scroll from below row 23 would have blanked these rows, as the bar is off, so the
    // surviving marks also show that none took place.
    EXPECT_EQ(Row(24), std::string(80, '#'));
    EXPECT_EQ(Row(25), std::string(80, '#'));
    EXPECT_EQ(Attr(25, 80), 0x5A);
    for (size_t i = 0; i < beyond.size(); ++i)
        ASSERT_EQ(pc::peekb(0xB800, uint16_t(4000 + i)), beyond[i]) << "offset " << 4000 + i;
}

}  // namespace
