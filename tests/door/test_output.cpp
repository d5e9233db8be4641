// Door output on the local screen: characters, formatted text, colours, cursor and clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door_io_fixture.h"

namespace {

using doortest::DoorIOTest;

using OutputTest = DoorIOTest;

// 256 + 'A' is 0x141, so the low byte 0x41 is what shows. The line feed moves from row 3 to row 4
// and also back to column 1, with no carriage return sent.
TEST_F(OutputTest, PutchShowsTheLowByteAndStartsLinesAtColumnOne) {
    UICursorMove(3, 10);
    TDPutch(256 + 'A');
    TDPutch('\n');
    TDPutch('b');
    EXPECT_EQ(Char(3, 10), 'A');
    EXPECT_EQ(Char(4, 1), 'b');
    EXPECT_EQ(Cursor(), std::pair(4, 2));
}

TEST_F(OutputTest, PutsAndPrintfGoThroughTheEmulator) {
    TDPuts("\x1b[5;3Hhello");
    EXPECT_EQ(Text(5, 3, 5), "hello");
    // The result counts the characters formatted, not those shown: six for the cursor sequence ESC
    // [7;2H and five for "n=042" make 11.
    EXPECT_EQ(TDPrintf("\x1b[%d;%dH%s=%03d", 7, 2, "n", 42), 11);
    EXPECT_EQ(Text(7, 2, 5), "n=042");
}

TEST_F(OutputTest, PrintfStopsAtTheBufferWhateverTheArguments) {
    const std::string longText(3000, 'z');
    // In full the text would be 3002 characters. The result is the clipped length, and the closing
    // '>' is among what is lost.
    EXPECT_EQ(TDPrintf("<%s>", longText.c_str()), 1023);
    // 1023 characters from row 1, column 1: twelve full rows and 63 of the thirteenth.
    EXPECT_EQ(Text(1, 1, 1), "<");
    EXPECT_EQ(Row(12), std::string(80, 'z'));
    EXPECT_EQ(Row(13), std::string(63, 'z'));
    EXPECT_EQ(Cursor(), std::pair(13, 64));
}

TEST_F(OutputTest, PrintfStopsAtAnEmbeddedNul) {
    UICursorMove(2, 1);
    // The zero formats as a NUL in the third place. The count still covers a, b, NUL, d and e, but
    // output ends before the NUL, so "de" never shows.
    EXPECT_EQ(TDPrintf("ab%cde", 0), 5);
    EXPECT_EQ(Row(2), "ab");
}

struct Colour {
    int fore, back;
    // Background in the high four bits, foreground in the low four: fore 1 on back 12 gives 0xC1.
    uint8_t attr;
};

class SetColorTest : public DoorIOTest, public ::testing::WithParamInterface<Colour> {};

TEST_P(SetColorTest, TakesTheColourOnTheLocalScreen) {
    const Colour& c = GetParam();
    TDSetColor(c.fore, c.back);
    EXPECT_EQ(TDGetForeground(), c.fore);
    EXPECT_EQ(TDGetBackground(), c.back);
    TDPutch('x');
    EXPECT_EQ(Attr(1, 1), c.attr);
    EXPECT_EQ(ansistate, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SetColorTest,
                         ::testing::Values(Colour{7, 0, 0x07}, Colour{14, 0, 0x0E},
                                           Colour{15, 0, 0x0F}, Colour{10, 0, 0x0A},
                                           Colour{11, 0, 0x0B}, Colour{1, 12, 0xC1},
                                           Colour{0, 7, 0x70}, Colour{13, 9, 0x9D}));

TEST_F(OutputTest, GotoXYPutsTheRowFirstAndStaysInTheArea) {
    // The call takes the column first and then the row, the reverse of UICursorMove and Cursor().
    TDGotoXY(5, 12);
    EXPECT_EQ(Cursor(), std::pair(12, 5));
    TDGotoXY(5, 24);
    EXPECT_EQ(Cursor(), std::pair(23, 5));
}

TEST_F(OutputTest, ClearScreenClearsTheAreaAndRepaintsTheBar) {
    std::strcpy(TDUserName, "Dale Ruthven");
    // The fill covers the two bottom rows as well and uses an odd attribute, so the bar checks
    // below pass only if the bar is really drawn anew.
    UIFill(1, 1, 25, 80, 'x', 0x1E);
    UICursorMove(9, 9);
    TDClrScr();
    for (int r = 1; r <= 23; ++r) ASSERT_EQ(Row(r), "") << r;
    EXPECT_EQ(Text(24, 2, 12), "Dale Ruthven");
    EXPECT_EQ(Attr(24, 1), 112);
    EXPECT_EQ(Cursor(), std::pair(1, 1));
}

TEST_F(OutputTest, WithoutAnsiColourAndCursorStayAndClearingIsAFormFeed) {
    TDAnsiColor = 0;
    UICursorMove(4, 4);
    TDSetColor(14, 1);
    TDGotoXY(30, 10);
    EXPECT_EQ(TDGetForeground(), 7);
    EXPECT_EQ(TDGetBackground(), 0);
    EXPECT_EQ(Cursor(), std::pair(4, 4));
    // An empty row shows that no escape sequence was printed as text at the cursor.
    EXPECT_EQ(Row(4), "");
    UIFill(1, 1, 23, 80, 'x', 7);
    TDClrScr();
    EXPECT_EQ(Row(10), "");
    EXPECT_EQ(Cursor(), std::pair(1, 1));
}

}  // namespace

namespace {

using doortest::RemoteDoorIOTest;

using RemoteOutputTest = RemoteDoorIOTest;

TEST_F(RemoteOutputTest, LineFeedReachesTheCallerAsLineFeedAndReturn) {
    TDPuts("ab\ncd");
    EXPECT_EQ(Received(), "ab\n\rcd");
    EXPECT_EQ(Row(1), "ab");
    EXPECT_EQ(Row(2), "cd");
}

TEST_F(RemoteOutputTest, OnlyTheLowByteIsSent) {
    TDPutch(256 + 'Q');
    TDPutch(0x1FE);
    EXPECT_EQ(Received(), "Q\xfe");
}

TEST_F(RemoteOutputTest, ColourSequences) {
    struct Case {
        int fore, back;
        const char* sent;
    };
    // Each sequence resets with 0, then adds 1 for a foreground above 7 and 5 for a background
    // above 7. The low three bits become an ANSI colour, where red and blue trade places: 1 on 12
    // is blue 34, blink 5 and red 41.
    const Case cases[] = {{7, 0, "\x1b[0;37;40m"},   {14, 0, "\x1b[0;1;33;40m"},
                          {15, 0, "\x1b[0;1;37;40m"}, {10, 0, "\x1b[0;1;32;40m"},
                          {11, 0, "\x1b[0;1;36;40m"}, {1, 12, "\x1b[0;5;34;41m"}};
    for (const Case& c : cases) {
        TDSetColor(c.fore, c.back);
        EXPECT_EQ(Received(), c.sent) << c.fore << "," << c.back;
        EXPECT_EQ(TDGetForeground(), c.fore);
        EXPECT_EQ(TDGetBackground(), c.back);
    }
}

TEST_F(RemoteOutputTest, GotoXYSendsRowThenColumn) {
    TDGotoXY(5, 24);
    // The caller is sent row 24 as asked, while the local cursor is held at row 23, the last above
    // the bar.
    EXPECT_EQ(Received(), "\x1b[24;5H");
    EXPECT_EQ(Cursor(), std::pair(23, 5));
}

TEST_F(RemoteOutputTest, ClearScreenSendsTheEraseSequence) {
    TDClrScr();
    EXPECT_EQ(Received(), "\x1b[2J");
}

TEST_F(RemoteOutputTest, WithoutAnsiOnlyAFormFeedIsSent) {
    TDAnsiColor = 0;
    TDSetColor(14, 0);
    TDGotoXY(5, 5);
    TDClrScr();
    // The colour and cursor calls must add nothing, so the form feed of the clearing stands alone.
    EXPECT_EQ(Received(), "\x0c");
}

TEST_F(RemoteOutputTest, WithoutCarrierOnlyTheLocalScreenGetsText) {
    caller_->setCarrier(false);
    TDPuts("gone");
    EXPECT_EQ(Row(1), "gone");
    EXPECT_EQ(Received(), "");
}

TEST_F(RemoteOutputTest, BeepRingsOnlyTheCaller) {
    TDBeepRemote();
    EXPECT_EQ(Received(), "\a");
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Cursor(), std::pair(1, 1));
}

}  // namespace
