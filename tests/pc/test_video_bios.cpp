/*
 * These tests drive the emulated video BIOS through interrupt 10h and check the result in three
 * places: the returned registers, the BIOS data area, and the text memory at B800h. The VideoBios
 * tests start from the machine their fixture boots, while the other two fixtures boot a chosen
 * adapter themselves and shut the host down after each test. Screen, cursor and port state live in
 * that one machine, so within a test the order of calls matters. The last tests leave the BIOS and
 * read or write the CGA ports directly.
 */
#include <cstring>
#include <string>

#include "machine_fixture.h"
#include "pc/bios.h"
#include "pc/cga_ports.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/ports.h"

namespace {

using pc::bda::kSeg;

// AX carries the function in its high byte and the argument in its low one: 0x0501 is function 05h
// with page 1. int86 takes the registers by reference, so the copy returned here holds the BIOS's
// answers.
pc::REGS video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::REGS r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    pc::int86(0x10, r);
    return r;
}

// A row is 80 cells of two bytes, character first, so row 1 starts at offset 160 and the
// attributes are skipped. Trailing blanks are dropped, which makes a cleared row compare equal to
// "".
std::string rowText(int row, uint16_t seg = 0xB800) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(pc::peekb(seg, uint16_t(row * 160 + c * 2)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The initial mode has to suit the adapter: 7 for monochrome, 3 for the others. In a VideoBios
// test this replaces the machine already booted by the fixture.
void bootWith(pc::Adapter adapter) {
    pc::MachineConfig c = pctest::testConfig();
    c.adapter = adapter;
    c.initialVideoMode = adapter == pc::Adapter::Mono ? 7 : 3;
    pc::boot(c);
}

using VideoBios = pctest::Machine;

TEST_F(VideoBios, ABootedColourMachineIsInMode3WithItsBiosFields) {
    EXPECT_EQ(pc::peekb(kSeg, pc::bda::kVideoMode), 3);
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kVideoColumns), 80);
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kCrtcBase), 0x3D4);
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kCursorShape), 0x0607);
    EXPECT_EQ(pc::peekb(kSeg, pc::bda::kModeControl), 0x29);
    EXPECT_EQ(pc::video::textSegment(), 0xB800);
    EXPECT_EQ(pc::peek(0xB800, 0), 0x0720);  // cleared: blanks in light grey on black
    // This has to be checked before the first video() call, as any int 10h sets the flag.
    EXPECT_FALSE(pc::video::screenSetUp());
    pc::REGS r = video(0x0F00);
    EXPECT_EQ(r.al(), 3);
    EXPECT_EQ(r.ah(), 80);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_TRUE(pc::video::screenSetUp());  // the program's first int 10h call
}

TEST_F(VideoBios, AMonochromeMachineIsInMode7AtB000) {
    bootWith(pc::Adapter::Mono);
    EXPECT_EQ(video(0x0F00).al(), 7);
    EXPECT_EQ(pc::video::textSegment(), 0xB000);
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kCrtcBase), 0x3B4);
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kCursorShape), 0x0B0C);
    video(0x0003);  // a monochrome adapter has no colour mode
    EXPECT_EQ(video(0x0F00).al(), 7);
}

TEST_F(VideoBios, SettingATextModeClearsThePageAndHomesTheCursor) {
    // 4000 bytes are the 80 x 25 cells of one page, so the last cell checked below is at 3998. The
    // cursor is moved to row 10, column 5 so that homing it shows.
    std::memset(pc::MK_FP(0xB800, 0), 'x', 4000);
    video(0x0200, 0, 0, 0x0A05);
    video(0x0002);
    EXPECT_EQ(video(0x0F00).al(), 2);
    EXPECT_EQ(rowText(0), "");
    EXPECT_EQ(pc::peek(0xB800, 3998), 0x0720);
    pc::REGS r = video(0x0300);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.cx, 0x0607);
    EXPECT_EQ(pc::peekb(kSeg, pc::bda::kModeControl), 0x2D);  // 80 x 25 black and white
}

TEST_F(VideoBios, AGraphicsModeIsRecorded) {
    video(0x0012);
    EXPECT_EQ(video(0x0F00).al(), 0x12);
    EXPECT_FALSE(pc::video::textMode());
    video(0x0003);
    EXPECT_EQ(video(0x0F00).al(), 3);
}

TEST_F(VideoBios, CursorPositionPerPageAndShape) {
    video(0x0200, 0x0000, 0, 0x0C27);  // page 0: row 12, column 39
    video(0x0200, 0x0100, 0, 0x0102);  // page 1
    // Each page has one word here, row in the high byte and column in the low: 0x0C27 is row 12,
    // column 39. Page 1's word follows two bytes on.
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kCursorPos), 0x0C27);
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kCursorPos + 2), 0x0102);
    EXPECT_EQ(video(0x0300, 0x0000).dx, 0x0C27);
    EXPECT_EQ(video(0x0300, 0x0100).dx, 0x0102);
    EXPECT_EQ(pc::video::cursorRow(), 12);
    EXPECT_EQ(pc::video::cursorColumn(), 39);

    video(0x0100, 0, 0x2000);  // bit 5 of the start line hides it
    EXPECT_TRUE(pc::video::cursorHidden());
    EXPECT_EQ(video(0x0300).cx, 0x2000);
    video(0x0100, 0, 0x0007);
    EXPECT_FALSE(pc::video::cursorHidden());
    EXPECT_EQ(pc::peek(kSeg, pc::bda::kCursorShape), 0x0007);
}

TEST_F(VideoBios, SelectingAPage) {
    video(0x0501);
    EXPECT_EQ(video(0x0F00).bh(), 1);
    EXPECT_EQ(pc::peekb(kSeg, pc::bda::kActivePage), 1);
    // A page takes 4096 bytes, slightly more than its 4000 bytes of cells.
    EXPECT_EQ(pc::video::pageOffset(), 0x1000);
    video(0x0500);
    EXPECT_EQ(pc::video::pageOffset(), 0);
}

struct EgaCase {
    pc::Adapter adapter;
    bool answers;
};
class EgaInformation : public ::testing::TestWithParam<EgaCase> {
protected:
    void SetUp() override { bootWith(GetParam().adapter); }
    void TearDown() override { pc::shutdownHost(); }
};

TEST_P(EgaInformation, OnlyAVgaAnswers) {
    // BL 10h selects the query. BH goes in as FFh, a value no answer gives, so an unchanged BX
    // shows that the adapter did not respond.
    pc::REGS r = video(0x1200, 0xFF10);
    if (GetParam().answers) {
        EXPECT_LE(r.bl(), 3);
        EXPECT_EQ(r.bh(), 0);  // colour
    } else {
        EXPECT_EQ(r.bx, 0xFF10);
    }
}
INSTANTIATE_TEST_SUITE_P(Adapters, EgaInformation,
                         ::testing::Values(EgaCase{pc::Adapter::VGA, true}, EgaCase{pc::Adapter::CGA, false},
                                           EgaCase{pc::Adapter::Mono, false}));

void teletype(const std::string& s) {
    // The cast to uint8_t matters: a negative char would sign-extend and overwrite the function
    // number in AH.
    for (char c : s) video(uint16_t(0x0E00 | uint8_t(c)));
}

TEST_F(VideoBios, TeletypeWritesAtTheCursorAndKeepsTheColours) {
    // Only the first cell is coloured. The second keeps its 07 attribute below, which shows that
    // teletype takes the colour from each cell and not from the previous one.
    pc::poke(0xB800, 0, 0x1E20);  // a yellow on blue blank
    teletype("AB");
    EXPECT_EQ(pc::peek(0xB800, 0), 0x1E41);
    EXPECT_EQ(pc::peek(0xB800, 2), 0x0742);
    EXPECT_EQ(pc::video::cursorColumn(), 2);
    teletype("\bC");  // back one and over it
    EXPECT_EQ(rowText(0), "AC");
    teletype("\r\n\aD");  // the bell writes nothing
    EXPECT_EQ(rowText(1), "D");
    teletype("\r\b");  // no backspace past the left edge
    EXPECT_EQ(pc::video::cursorColumn(), 0);
    EXPECT_EQ(pc::video::cursorRow(), 1);
}

TEST_F(VideoBios, TeletypeWrapsAtTheRightEdgeAndScrollsTheWholeScreen) {
    teletype("top");
    // The character lands on row 24 before the scroll, so it is found on row 23 afterwards, and
    // "top" has left the screen.
    video(0x0200, 0, 0, 0x184F);  // row 24, column 79
    teletype("!");                 // the last cell: wraps, and the screen scrolls
    EXPECT_EQ(rowText(0), "");
    EXPECT_EQ(rowText(23), std::string(79, ' ') + "!");
    EXPECT_EQ(rowText(24), "");
    EXPECT_EQ(pc::video::cursorRow(), 24);
    EXPECT_EQ(pc::video::cursorColumn(), 0);

    video(0x0200, 0, 0, 0x0000);
    teletype("first");
    video(0x0200, 0, 0, 0x1800);
    teletype("last\n");
    EXPECT_EQ(rowText(23), "last");
    EXPECT_EQ(rowText(24), "");
    EXPECT_EQ(pc::video::cursorColumn(), 4);  // a line feed keeps the column
}

TEST_F(VideoBios, ScrollingAWindow) {
    for (int row = 0; row < 5; ++row) pc::pokeb(0xB800, uint16_t(row * 160), uint8_t('0' + row));
    // AL is the line count, BH the attribute of the new line, CX the top left corner and DX the
    // bottom right, row before column. Row 1's digit is scrolled out, and rows 0 and 4 lie outside
    // the window and stay.
    video(0x0601, 0x1F00, 0x0100, 0x034F);  // rows 1-3 up by one, new line white on blue
    EXPECT_EQ(rowText(0), "0");
    EXPECT_EQ(rowText(1), "2");
    EXPECT_EQ(rowText(2), "3");
    EXPECT_EQ(pc::peek(0xB800, 3 * 160), 0x1F20);
    EXPECT_EQ(rowText(4), "4");
    video(0x0700, 0x0700, 0x0000, 0x184F);  // AL 0 clears the window
    EXPECT_EQ(rowText(0), "");
}

// The beam of a CGA, as programs that avoid snow watch it.
class CgaPorts : public ::testing::Test {
protected:
    void SetUp() override { bootWith(pc::Adapter::CGA); }
    void TearDown() override { pc::shutdownHost(); }
};

TEST_F(CgaPorts, TheStatusBitsChangeLikeABeams) {
    int seen[2][2] = {};  // [bit 0][bit 3]
    // A frame is measured in reads of the status port, so this many reads pass through each beam
    // state wherever the beam starts.
    constexpr int kFrame = int(pc::cga::kReadsPerLine * pc::cga::kLinesPerFrame);
    for (int i = 0; i < kFrame; ++i) {
        uint8_t s = pc::inportb(0x3DA);
        ++seen[s & 1][(s >> 3) & 1];
    }
    EXPECT_GT(seen[0][0], 0);  // the display period
    EXPECT_GT(seen[1][0], 0);  // retraces
    EXPECT_GT(seen[1][1], 0);  // the vertical retrace: the display is off too
    EXPECT_EQ(seen[0][1], 0);
}

TEST_F(CgaPorts, RetraceWaitsEndQuickly) {
    const int kFrame = int(pc::cga::kReadsPerLine * pc::cga::kLinesPerFrame);
    // Every round after the first starts in the vertical retrace where the last one ended. If a
    // status bit stopped changing, these loops would hang rather than fail.
    for (int round = 0; round < 50; ++round) {
        int reads = 0;
        while (pc::inportb(0x3DA) & 0x01) ++reads;     // out of any retrace
        while (!(pc::inportb(0x3DA) & 0x01)) ++reads;  // to the start of the next
        while (!(pc::inportb(0x3DA) & 0x08)) ++reads;  // and to the vertical retrace
        EXPECT_LT(reads, 2 * kFrame);
    }
}

TEST_F(CgaPorts, TheModeControlRegisterTurnsThePictureOffAndOn) {
    EXPECT_EQ(pc::video::modeControlPort(), 0x29);
    EXPECT_TRUE(pc::video::pictureOn());
    // Compared with 0x29, this value has bit 3 clear, the bit that enables the picture.
    pc::outportb(0x3D8, 0x25);
    EXPECT_FALSE(pc::video::pictureOn());
    EXPECT_EQ(pc::peekb(kSeg, pc::bda::kModeControl), 0x29);  // the BIOS's copy stays
    // Since a port write leaves the BIOS's copy alone, a program can restore the register from it.
    pc::outportb(0x3D8, pc::peekb(kSeg, pc::bda::kModeControl));
    EXPECT_TRUE(pc::video::pictureOn());
    video(0x0002);  // setting a mode programs the register
    EXPECT_EQ(pc::video::modeControlPort(), 0x2D);
}

TEST_F(VideoBios, AVgaLeavesTheCgaPortsAlone) {
    EXPECT_EQ(pc::inportb(0x3DA), 0xFF);  // no device: whatever the kit might need, not there
    // The mode changes come between the two port reads to show that setting a mode does not bring
    // the CGA registers into being.
    video(0x0012);
    video(0x0003);
    EXPECT_EQ(pc::inportb(0x3D8), 0xFF);
}

}  // namespace
