// Cursor, teletype writer, boxes and windows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "door/lowlevel.h"
#include "door/video.h"
#include "pc/bios.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace {

// Checks the screen layer by setting up a machine, calling the UI functions and reading the result
// back from display memory and the BIOS rather than from the layer itself. Positions count from 1
// and turn into byte offsets of 160 per row and 2 per column. Most drawing tests fill the screen
// with a pattern, take a snapshot, draw, and compare both the cells that should change and those
// that should not. Every test starts from a fresh boot, because the layer remembers video and
// cursor state between calls.
uint16_t CellWord(int row, int col) {
    return pc::peek(UIDisplaySeg, uint16_t((row - 1) * 160 + (col - 1) * 2));
}
// The low byte of a cell is its character and the high byte its attribute: 0x1F41 is 'A' in 0x1F.
uint8_t CellChar(int row, int col) { return uint8_t(CellWord(row, col)); }
uint8_t CellAttr(int row, int col) { return uint8_t(CellWord(row, col) >> 8); }

using Screen = std::array<uint16_t, 25 * 80>;

// A copy by value of all 2000 cells, so later drawing does not alter it. Row 25, column 80 lands
// at index 24 * 80 + 79 = 1999.
Screen Snapshot() {
    Screen s{};
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) s[size_t((r - 1) * 80 + c - 1)] = CellWord(r, c);
    return s;
}
uint16_t At(const Screen& s, int row, int col) { return s[size_t((row - 1) * 80 + col - 1)]; }

// Each row its own letter, each column its own attribute, so moved rows can be told apart.
void FillRows() {
    // Rows run from 'A' to 'Y'. Row 2, column 3 holds 0x0342: 'B' with attribute 3.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            pc::poke(UIDisplaySeg, uint16_t((r - 1) * 160 + (c - 1) * 2),
                     uint16_t(('@' + r) | ((c & 0x7F) << 8)));
}

// Sets the shape through interrupt 0x10, function 1, behind the UI layer's back, so a test can
// tell the remembered shape from the real one. The high byte of cx is the first scan line, the low
// byte the last.
void BiosSetShape(uint16_t cx) {
    pc::REGS r;
    r.ax = 0x0100;
    r.cx = cx;
    pc::int86(0x10, r);
}

uint16_t BiosShape() {
    pc::REGS r;
    r.ax = 0x0300;
    pc::int86(0x10, r);
    return r.cx;
}

class LowLevelTest : public ::testing::Test {
protected:
    // The resets come after the boot so that nothing remembered from an earlier machine or video
    // mode survives. UIInitialize is left to SetUp, so a test that boots again works without it.
    void Boot(int mode = 3) {
        pc::MachineConfig c;
        c.console = pc::ConsoleKind::Scripted;
        c.virtualClock = true;
        c.adapter = pc::Adapter::VGA;
        c.initialVideoMode = mode;
        pc::boot(c);
        UIResetVideoState();
        UIResetCursorState();
    }
    void SetUp() override {
        Boot();
        UIInitialize();
    }
    static std::pair<int, int> Cursor() { return {UICursorRow(), UICursorColumn()}; }
};

TEST_F(LowLevelTest, CursorPositionIsOneBasedOverTheBios) {
    UICursorMove(12, 34);
    // The BIOS counts from 0, so row 12, column 34 is stored as 11 and 33.
    EXPECT_EQ(pc::video::cursorRow(), 11);
    EXPECT_EQ(pc::video::cursorColumn(), 33);
    EXPECT_EQ(Cursor(), std::pair(12, 34));
    UICursorMove(25, 80);
    EXPECT_EQ(Cursor(), std::pair(25, 80));
}

TEST_F(LowLevelTest, FirstShapeSeenIsKeptForTheRun) {
    BiosSetShape(0x0B0C);
    UICursorOff();
    EXPECT_EQ(UIIsCursorOn(), 0);
    // 0x2000 is the BIOS way to hide the cursor: bit 5 of the first-line byte.
    EXPECT_EQ(BiosShape(), 0x2000);
    BiosSetShape(0x0001);  // someone else changes it meanwhile
    UICursorOn();
    EXPECT_EQ(UIIsCursorOn(), 1);
    // The shape saved by UICursorOff wins over the 0x0001 set in between.
    EXPECT_EQ(BiosShape(), 0x0B0C);
}

TEST_F(LowLevelTest, CursorSetGivesTheShapeForLaterShowing) {
    // The two arguments become the high and the low byte: 2 and 7 give 0x0207.
    UICursorSet(2, 7);
    EXPECT_EQ(BiosShape(), 0x0207);
    UICursorOff();
    UICursorOn();
    EXPECT_EQ(BiosShape(), 0x0207);
}

TEST_F(LowLevelTest, CursorSetUnknownReadsTheShapeOnTheScreen) {
    BiosSetShape(0x0305);
    // With 0xFFFF for both lines the current shape is read and remembered instead of set.
    UICursorSet(0xFFFF, 0xFFFF);
    EXPECT_EQ(BiosShape(), 0x0305);
    // Hidden through the BIOS, so the layer has to bring back its remembered 0x0305, not the
    // 0x2000 it would read now.
    BiosSetShape(0x2000);
    UICursorOn();
    EXPECT_EQ(BiosShape(), 0x0305);
}

TEST_F(LowLevelTest, CursorOffSavesTheShapeBeforeHiding) {
    BiosSetShape(0x0607);
    UICursorOff();
    // Saving again here would store 0x2000 as the shape, and the cursor could not be shown any
    // more.
    UICursorOff();  // hiding twice still remembers the visible shape
    UICursorOn();
    EXPECT_EQ(BiosShape(), 0x0607);
}

// One character written at row and col, with the cursor position expected afterwards and whether
// rows 1 to 23 move up.
struct PutcCase {
    const char* name;
    int row, col, ch;
    int expectRow, expectCol;
    bool scrolls;
};

class PutcTest : public LowLevelTest, public ::testing::WithParamInterface<PutcCase> {};

TEST_P(PutcTest, MovesTheCursorAndScrollsOnlyRowsOneTo23) {
    const PutcCase& p = GetParam();
    FillRows();
    const Screen before = Snapshot();
    // Foreground 14 on background 1 makes attribute 1 * 16 + 14 = 0x1E.
    UIFore = 14;
    UIBack = 1;
    UICursorMove(p.row, p.col);
    EXPECT_EQ(UIPutc(p.ch), p.ch);
    EXPECT_EQ(Cursor(), std::pair(p.expectRow, p.expectCol));

    // Just backspace, line feed and carriage return act as controls; bell and tab are drawn like
    // letters.
    const bool glyph = p.ch != 8 && p.ch != 10 && p.ch != 13;
    Screen expected = before;
    // Placed before the scroll is worked out, because a glyph written at row 23, column 80 moves
    // up with its row.
    if (glyph) expected[size_t((p.row - 1) * 80 + p.col - 1)] = uint16_t(p.ch | 0x1E00);
    if (p.scrolls) {
        // Going downwards, each row takes the one below before that one is overwritten; r * 80 is
        // the start of row r + 1.
        for (int r = 1; r <= 22; ++r)
            for (int c = 1; c <= 80; ++c)
                expected[size_t((r - 1) * 80 + c - 1)] = expected[size_t(r * 80 + c - 1)];
        // The freed row 23 gets blanks in attribute 7, not in the current 0x1E.
        for (int c = 1; c <= 80; ++c) expected[size_t(22 * 80 + c - 1)] = 0x0720;
    }
    const Screen after = Snapshot();
    // All 25 rows are compared, which also proves that the two status rows stay put during a
    // scroll.
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], expected[i]) << "row " << i / 80 + 1 << " column " << i % 80 + 1;
}

// The name field becomes part of each test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PutcTest,
    ::testing::Values(PutcCase{"Glyph", 5, 5, 'A', 5, 6, false},
                      PutcCase{"GlyphWrapsAtColumn80", 10, 80, 'B', 11, 1, false},
                      PutcCase{"GlyphAtBottomRightScrolls", 23, 80, 'C', 23, 1, true},
                      PutcCase{"BellIsAGlyph", 3, 3, 7, 3, 4, false},
                      PutcCase{"TabIsAGlyph", 3, 3, 9, 3, 4, false},
                      PutcCase{"LineFeedKeepsColumn", 10, 7, 10, 11, 7, false},
                      PutcCase{"LineFeedOnRow23Scrolls", 23, 7, 10, 23, 7, true},
                      PutcCase{"CarriageReturn", 7, 30, 13, 7, 1, false},
                      PutcCase{"BackspaceAtHomeDoesNothing", 1, 1, 8, 1, 1, false},
                      PutcCase{"BackspaceAtColumn1GoesUp", 5, 1, 8, 4, 80, false},
                      PutcCase{"BackspaceDoesNotErase", 5, 10, 8, 5, 9, false},
                      PutcCase{"GlyphOnStatusRowDoesNotScroll", 24, 80, 'D', 25, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LowLevelTest, WrapAtBottomRightLeavesTheGlyphOneRowUp) {
    UICursorMove(23, 80);
    UIPutc('Z');
    // The glyph is written on row 23, then the wrap scrolls at once.
    EXPECT_EQ(CellChar(22, 80), 'Z');
    EXPECT_EQ(CellWord(23, 80), 0x0720);
}

TEST_F(LowLevelTest, CenterPutsTheMiddleOnTheColumn) {
    UIFill(12, 1, 12, 80, '.', 0x1E);
    // The text starts half its length to the left, rounded down: 40 - 2 = 38 for both five and
    // four letters, so an even length leans left.
    UICenter(12, 40, "abcde");
    EXPECT_EQ(CellChar(12, 37), '.');
    EXPECT_EQ(CellChar(12, 38), 'a');
    EXPECT_EQ(CellChar(12, 42), 'e');
    EXPECT_EQ(CellChar(12, 43), '.');
    // The test chooses no text colour, so the fill's attribute has to remain under the letters.
    EXPECT_EQ(CellAttr(12, 40), 0x1E);
    UICenter(13, 40, "abcd");
    EXPECT_EQ(CellChar(13, 38), 'a');
    EXPECT_EQ(CellChar(13, 41), 'd');
}

struct BoxGlyphs {
    uint8_t tl, h, tr, v, bl, br;
};
// Line-drawing characters of code page 437, in the order of the struct: top left, horizontal, top
// right, vertical, bottom left, bottom right.
constexpr BoxGlyphs kDouble{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
constexpr BoxGlyphs kSingle{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};

// Checks the frame of (top,left)-(bottom,right) and that the inside is `inside` (or, when
// inside is 0, unchanged from `before`).
void ExpectFrame(const Screen& before, int top, int left, int bottom, int right,
                 const BoxGlyphs& g, uint8_t attr, uint16_t inside) {
    auto expect = [&](int r, int c, uint8_t ch) {
        EXPECT_EQ(CellWord(r, c), uint16_t(ch | (attr << 8))) << r << "," << c;
    };
    expect(top, left, g.tl);
    expect(top, right, g.tr);
    expect(bottom, left, g.bl);
    expect(bottom, right, g.br);
    // Runs zero times when right is left + 1, which is how a two-column box passes with corners
    // and sides only.
    for (int c = left + 1; c < right; ++c) {
        expect(top, c, g.h);
        expect(bottom, c, g.h);
    }
    for (int r = top + 1; r < bottom; ++r) {
        expect(r, left, g.v);
        expect(r, right, g.v);
        for (int c = left + 1; c < right; ++c)
            EXPECT_EQ(CellWord(r, c), inside ? inside : At(before, r, c)) << r << "," << c;
    }
}

TEST_F(LowLevelTest, BoxStylesAndTheirPieces) {
    FillRows();
    const Screen before = Snapshot();
    // Style 0 is the double frame. The inside must keep the row pattern, since UIDrawBox draws an
    // outline and clears nothing.
    UIDrawBox(2, 3, 6, 12, 0, 0x1F);
    ExpectFrame(before, 2, 3, 6, 12, kDouble, 0x1F, 0);
    UIDrawBox(10, 3, 14, 12, 1, 0x4E);
    ExpectFrame(before, 10, 3, 14, 12, kSingle, 0x4E, 0);
    UIDrawBox(16, 3, 18, 12, 5, 0x4E);  // any style but 0 is single
    ExpectFrame(before, 16, 3, 18, 12, kSingle, 0x4E, 0);
    // Cells just left, right and below the first box, to catch an edge drawn one cell too far.
    EXPECT_EQ(CellWord(2, 2), At(before, 2, 2));
    EXPECT_EQ(CellWord(2, 13), At(before, 2, 13));
    EXPECT_EQ(CellWord(7, 3), At(before, 7, 3));
}

TEST_F(LowLevelTest, TwoColumnBoxHasNoHorizontalEdges) {
    FillRows();
    const Screen before = Snapshot();
    UIDrawBox(5, 40, 8, 41, 1, 0x07);
    ExpectFrame(before, 5, 40, 8, 41, kSingle, 0x07, 0);
    EXPECT_EQ(CellWord(5, 39), At(before, 5, 39));
    EXPECT_EQ(CellWord(5, 42), At(before, 5, 42));
}

// Styles 0 and 4 give a double frame, 1 and 3 a single one, 2 and 6 none. This differs from
// UIDrawBox, where any style but 0 is single, so 4 cannot simply be passed on.
struct WinDrawCase {
    int style;
    bool framed;
    bool dbl;
};

class WinDrawTest : public LowLevelTest, public ::testing::WithParamInterface<WinDrawCase> {};

TEST_P(WinDrawTest, ClearsThenFramesByStyle) {
    FillRows();
    const Screen before = Snapshot();
    UIWinDraw(4, 10, 9, 30, 0x3F, GetParam().style);
    if (GetParam().framed) {
        // 0x3F20 is a blank in the window's colour: unlike a plain box, the window clears its
        // inside.
        ExpectFrame(before, 4, 10, 9, 30, GetParam().dbl ? kDouble : kSingle, 0x3F, 0x3F20);
    } else {
        for (int r = 4; r <= 9; ++r)
            for (int c = 10; c <= 30; ++c) EXPECT_EQ(CellWord(r, c), 0x3F20);
    }
    EXPECT_EQ(CellWord(3, 10), At(before, 3, 10));
    EXPECT_EQ(CellWord(10, 31), At(before, 10, 31));
}

INSTANTIATE_TEST_SUITE_P(Styles, WinDrawTest,
                         ::testing::Values(WinDrawCase{0, true, true}, WinDrawCase{1, true, false},
                                           WinDrawCase{2, false, false},
                                           WinDrawCase{3, true, false},
                                           WinDrawCase{4, true, true},
                                           WinDrawCase{6, false, false}));

class IsColorTest : public LowLevelTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(IsColorTest, ByVideoMode) {
    // Boots a second time, so the answer must come from the new mode and not from mode 3 set up
    // before. Of the modes tried, 0, 2 and 7 count as without colour.
    Boot(GetParam().first);
    EXPECT_EQ(UIIsColor(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Modes, IsColorTest,
                         ::testing::Values(std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0},
                                           std::pair{3, 1}, std::pair{7, 0},
                                           std::pair{0x12, 1}));

TEST_F(LowLevelTest, WindowDrawsSavesAndGivesEverythingBack) {
    FillRows();
    BiosSetShape(0x0607);
    UICursorMove(20, 70);
    const Screen before = Snapshot();

    UIWindow* w = UIWinOpen(5, 10, 12, 50, 0x1F, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->colour, 0x1F);
    // The saved position is the one from before the window, although opening moves the cursor to
    // the window's top left corner.
    EXPECT_EQ(w->cursorRow, 20);
    EXPECT_EQ(w->cursorColumn, 70);
    EXPECT_EQ(w->cursorWasOn, 1);
    ExpectFrame(before, 5, 10, 12, 50, kDouble, 0x1F, 0x1F20);
    EXPECT_EQ(UIIsCursorOn(), 0);
    EXPECT_EQ(Cursor(), std::pair(5, 10));

    // The null result lets a caller clear its pointer in the same statement.
    EXPECT_EQ(UIWinClose(w), nullptr);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Cursor(), std::pair(20, 70));
    EXPECT_EQ(BiosShape(), 0x0607);
}

TEST_F(LowLevelTest, WindowWithoutColourOnlySavesTheArea) {
    FillRows();
    UICursorMove(3, 4);
    const Screen before = Snapshot();
    UIWindow* w = UIWinOpen(10, 20, 15, 60, 0);
    ASSERT_NE(w, nullptr);
    // Colour 0 draws nothing, but the area is still saved and the cursor still hidden and moved.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(UIIsCursorOn(), 0);
    EXPECT_EQ(Cursor(), std::pair(10, 20));

    UIFill(10, 20, 15, 60, '#', 0x47);  // the caller draws in the area itself
    UIWinClose(w);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Cursor(), std::pair(3, 4));
    EXPECT_EQ(UIIsCursorOn(), 1);
}

TEST_F(LowLevelTest, HiddenCursorStaysHiddenAfterClose) {
    UICursorOff();
    UICursorMove(8, 8);
    UIWindow* w = UIWinOpen(1, 1, 5, 20, 0x70, 2);
    // Closing uses this flag: a cursor that was hidden before gets its position back but is not
    // shown.
    EXPECT_EQ(w->cursorWasOn, 0);
    UIWinClose(w);
    EXPECT_EQ(UIIsCursorOn(), 0);
    EXPECT_EQ(Cursor(), std::pair(8, 8));
}

TEST_F(LowLevelTest, OverlappingWindowsClosedInReverseRestoreTheScreen) {
    FillRows();
    const Screen before = Snapshot();
    UIWindow* a = UIWinOpen(3, 3, 15, 40, 0x1F, 0);
    const Screen withA = Snapshot();
    // The windows share rows 10 to 15 and columns 30 to 40, so b saves a piece of a. Closing a
    // first would let b put that piece back onto the restored screen.
    UIWindow* b = UIWinOpen(10, 30, 20, 70, 0x4E, 1);
    ExpectFrame(withA, 10, 30, 20, 70, kSingle, 0x4E, 0x4E20);
    UIWinClose(b);
    EXPECT_EQ(Snapshot(), withA);
    UIWinClose(a);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(LowLevelTest, ClosingNullTouchesNothing) {
    FillRows();
    UICursorMove(6, 6);
    const Screen before = Snapshot();
    // The shape is compared too, because a close normally touches the cursor as well as the cells.
    const uint16_t shape = BiosShape();
    EXPECT_EQ(UIWinClose(nullptr), nullptr);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Cursor(), std::pair(6, 6));
    EXPECT_EQ(BiosShape(), shape);
}

}  // namespace
