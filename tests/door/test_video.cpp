// Video memory layer: adapter set-up, rectangles in video memory, strings, the keyboard.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "door/video.h"
#include "pc/bios.h"
#include "pc/cga_ports.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/ports.h"

namespace {

// Runs the text-mode video layer against an emulated PC and checks what reaches video memory, the
// CGA ports and the keyboard queue. Each test starts from a fresh boot, and many compare a
// snapshot of all 2000 cells with an expected copy, so a stray write anywhere on the screen shows
// up. For the CGA, a recorder takes over the status and mode-control ports, feeds scripted retrace
// states and notes the watched cell at each access; that is how the order of waiting, blanking and
// writing is proved. UIInitialize has to run before a test relies on the adapter being recognised.
constexpr uint16_t kStatus = 0x3DA, kModeControl = 0x3D8;

pc::MachineConfig ConfigFor(pc::Adapter adapter, int mode) {
    pc::MachineConfig c;
    c.console = pc::ConsoleKind::Scripted;
    c.virtualClock = true;
    c.adapter = adapter;
    c.initialVideoMode = mode;
    return c;
}

uint16_t CellWord(int row, int col) {
    // A row takes 160 bytes, two per cell, with the character in the low byte and the attribute in
    // the high one. Cell (5,5) is at 4 * 160 + 8 = 648. The segment is the layer's own, so the
    // helper follows it from B800 to B000.
    return pc::peek(UIDisplaySeg, uint16_t((row - 1) * 160 + (col - 1) * 2));
}
uint8_t CellChar(int row, int col) { return uint8_t(CellWord(row, col)); }
uint8_t CellAttr(int row, int col) { return uint8_t(CellWord(row, col) >> 8); }

using Screen = std::array<uint16_t, 25 * 80>;

Screen Snapshot() {
    Screen s{};
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) s[size_t((r - 1) * 80 + c - 1)] = CellWord(r, c);
    return s;
}

// Every cell different: character and attribute together number the cell.
void FillPattern() {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            int n = (r - 1) * 80 + (c - 1);
            // The word works out as n itself, at most 1999, so no two cells match. Cell (5,10) is
            // number 329, 0x149: character 0x49, attribute 0x01.
            pc::poke(UIDisplaySeg, uint16_t((r - 1) * 160 + (c - 1) * 2),
                     uint16_t((n & 0xFF) | ((n >> 8) << 8)));
        }
}

// Stands in for the CGA's status and mode-control ports and records every access. Status
// reads come from a script, then alternate between all bits set and clear.
class CgaPortRecorder : public pc::PortDevice {
public:
    struct Access {
        bool write;
        uint16_t port;
        uint8_t value;
        bool interruptsOn;
        uint16_t watchedCell;  // the cell under watch at the moment of the access
    };
    std::vector<Access> log;
    std::deque<uint8_t> statusScript;
    int watchRow = 1, watchCol = 1;

    void attach() {
        // The port table now refers to this object, so releasePorts has to be called before the
        // recorder is destroyed.
        pc::claimPorts(kModeControl, kModeControl, this);
        pc::claimPorts(kStatus, kStatus, this);
    }
    uint8_t portRead(uint16_t port) override {
        uint8_t v;
        if (!statusScript.empty()) {
            v = statusScript.front();
            statusScript.pop_front();
        } else {
            // 0x09 sets bit 0, horizontal retrace, and bit 3, vertical retrace. Alternating it
            // with 0 lets a wait for either edge end even after the script has run out.
            v = toggle_ ? 0x09 : 0x00;
            toggle_ = !toggle_;
        }
        note(false, port, v);
        return v;
    }
    void portWrite(uint16_t port, uint8_t value) override { note(true, port, value); }
    std::vector<Access> writes() const {
        std::vector<Access> w;
        for (const Access& a : log)
            if (a.write) w.push_back(a);
        return w;
    }

private:
    void note(bool write, uint16_t port, uint8_t v) {
        // The cell and the interrupt flag are sampled during the access itself, which shows
        // whether a write to memory came before or after it.
        log.push_back({write, port, v, pc::interruptsEnabled(), CellWord(watchRow, watchCol)});
    }
    bool toggle_ = false;
};

class VideoTest : public ::testing::Test {
protected:
    void Boot(pc::Adapter adapter, int mode) {
        // The layer keeps its state in globals that outlive a boot, so they are reset along with
        // the machine. Tests may call this again to change adapter.
        pc::boot(ConfigFor(adapter, mode));
        UIResetVideoState();
    }
    void SetUp() override { Boot(pc::Adapter::VGA, 3); }
};

struct AdapterCase {
    const char* name;
    pc::Adapter adapter;
    int startMode;
    int mode;
    uint16_t segment;
    int direct;
};

class AdapterTest : public VideoTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(AdapterTest, SettlesModeSegmentAndSynchronisation) {
    const AdapterCase& c = GetParam();
    Boot(c.adapter, c.startMode);
    UIInitialize();
    EXPECT_EQ(pc::video::mode(), c.mode);
    EXPECT_EQ(UIDisplaySeg, c.segment);
    EXPECT_EQ(UIDirect, c.direct);
    EXPECT_EQ(UIDisplayOff, 0);
}

// Graphics modes 0x12 and 4 are changed to mode 3, while text modes 2, 3 and 7 stay. The segment
// follows the adapter, not the mode: mode 7 on a VGA still expects B800. Only the CGA rows expect
// UIDirect to be 0, the value that goes with retrace waits.
INSTANTIATE_TEST_SUITE_P(
    Adapters, AdapterTest,
    ::testing::Values(AdapterCase{"VgaMode3", pc::Adapter::VGA, 3, 3, 0xB800, 1},
                      AdapterCase{"VgaGraphicsTo3", pc::Adapter::VGA, 0x12, 3, 0xB800, 1},
                      AdapterCase{"VgaMode2Kept", pc::Adapter::VGA, 2, 2, 0xB800, 1},
                      AdapterCase{"VgaMode7StaysAtB800", pc::Adapter::VGA, 7, 7, 0xB800, 1},
                      AdapterCase{"CgaMode3", pc::Adapter::CGA, 3, 3, 0xB800, 0},
                      AdapterCase{"CgaGraphicsTo3", pc::Adapter::CGA, 4, 3, 0xB800, 0},
                      AdapterCase{"MonoMode7", pc::Adapter::Mono, 7, 7, 0xB000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, VgaTouchesNoCgaPort) {
    UIInitialize();
    CgaPortRecorder ports;
    // Attached after UIInitialize, so the log holds only what the drawing calls do.
    ports.attach();
    std::vector<uint8_t> buffer(2 * 80 * 2);
    UIFill(1, 1, 2, 80, 'x', 0x1E);
    UIFillOne(3, 3, 'y', 0x07);
    UISave(1, 1, 2, 80, buffer.data());
    UIRestore(3, 1, 4, 80, buffer.data());
    UIMove(1, 1, 4, 80, 2, 1);
    UIOutStr(10, 1, "text");
    // EXPECT does not leave the test on failure, so the release below still runs before the local
    // recorder goes away.
    EXPECT_TRUE(ports.log.empty());
    pc::releasePorts(&ports);
}

class CgaTest : public VideoTest {
protected:
    void SetUp() override {
        Boot(pc::Adapter::CGA, 3);
        UIInitialize();
        ASSERT_EQ(UIDirect, 0);
        ports.attach();
        // The CGA's mode-control port cannot be read back, so the BIOS data area holds the value
        // that the operations have to restore.
        pc::pokeb(pc::bda::kSeg, pc::bda::kModeControl, 0x29);
    }
    // Runs even when an ASSERT ends the test early, so the ports do not keep a dangling recorder.
    void TearDown() override { pc::releasePorts(&ports); }
    CgaPortRecorder ports;
};

// Each rectangle operation waits for the vertical retrace, blanks the picture, does its rows
// and then puts the BIOS's mode-control value back.
TEST_F(CgaTest, RectangleOperationsBlankThePictureOnce) {
    std::vector<uint8_t> buffer(3 * 80 * 2, 0);
    // The order matters: the save fills the buffer with the 'x' cells of the fill, and the restore
    // then writes them one row lower.
    const std::vector<std::function<void()>> operations = {
        [] { UIFill(1, 1, 3, 80, 'x', 0x1E); },
        [&] { UISave(1, 1, 3, 80, buffer.data()); },
        [&] { UIRestore(2, 1, 4, 80, buffer.data()); },
        [] { UIMove(1, 1, 3, 80, 2, 1); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        ports.log.clear();
        ports.watchRow = 2;
        ports.watchCol = 1;
        // Offset 160 is the start of row 2. The value differs from the 0x1E78 that the fill,
        // restore and move put there, so a change can be seen.
        pc::poke(UIDisplaySeg, 160, 0x0741 + uint16_t(i));  // (2,1) changes in every operation
        // The 0x01 is a horizontal retrace only and must not end the wait; 0x08 is the vertical
        // one. Four reads and two mode writes make the six accesses expected below.
        ports.statusScript = {0x00, 0x01, 0x00, 0x08};
        const uint16_t before = CellWord(2, 1);
        operations[i]();
        ASSERT_GE(ports.log.size(), 6u) << i;
        for (size_t r = 0; r < 4; ++r) {
            EXPECT_FALSE(ports.log[r].write) << i;
            EXPECT_EQ(ports.log[r].port, kStatus) << i;
        }
        auto w = ports.writes();
        ASSERT_EQ(w.size(), 2u) << i;
        EXPECT_EQ(w[0].port, kModeControl);
        // 0x25 has bit 3, the CGA's video enable, clear; 0x29 has it set.
        EXPECT_EQ(w[0].value, 0x25);
        EXPECT_EQ(w[0].watchedCell, before) << "cells written before the picture went off " << i;
        EXPECT_EQ(w[1].port, kModeControl);
        EXPECT_EQ(w[1].value, 0x29);
        // Operation 1 is the save, which only reads the screen, so its cell stays as it was.
        if (i != 1) {
            EXPECT_NE(w[1].watchedCell, before) << i;
        }
        EXPECT_EQ(ports.log.size(), 6u) << "one vertical wait per operation " << i;
    }
}

// A single cell goes in at the start of a horizontal retrace: a retrace already under way is
// let pass, the write waits for the next one, and interrupts stay off meanwhile.
TEST_F(CgaTest, SingleCellWaitsForTheStartOfAHorizontalRetrace) {
    ports.watchRow = 5;
    ports.watchCol = 5;
    // Two reads inside a retrace, two outside it, then the start of the next. The cell may change
    // only after the fifth read, so every logged access still sees the old content.
    ports.statusScript = {0x01, 0x01, 0x00, 0x00, 0x01};
    const uint16_t before = CellWord(5, 5);
    UIFillOne(5, 5, 'Q', 0x4E);
    ASSERT_EQ(ports.log.size(), 5u);
    for (const auto& a : ports.log) {
        EXPECT_FALSE(a.write);
        EXPECT_FALSE(a.interruptsOn);
        EXPECT_EQ(a.watchedCell, before);
    }
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(CellWord(5, 5), 0x4E51);
}

TEST_F(CgaTest, StringSynchronisesEveryCharacter) {
    ports.watchRow = 6;
    ports.watchCol = 2;  // the second character's cell
    UIFill(6, 1, 6, 3, ' ', 0x1F);
    // The fill synchronises with the retrace as well, so its accesses are dropped before the
    // string is timed.
    ports.log.clear();
    // Per character: in retrace, out of it, next retrace begins.
    ports.statusScript = {0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01};
    UIOutStr(6, 1, "abc");
    ASSERT_EQ(ports.log.size(), 9u);
    EXPECT_TRUE(ports.writes().empty());
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_FALSE(ports.log[i].interruptsOn) << i;
        // Each character uses three reads and is written after its third. The second one therefore
        // goes in after read 5: reads 0 to 5 see the blank, 6 to 8 see 'b'.
        EXPECT_EQ(uint8_t(ports.log[i].watchedCell), i < 6 ? ' ' : 'b') << i;
    }
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(CellWord(6, 1), 0x1F61);
    EXPECT_EQ(CellWord(6, 3), 0x1F63);
}

// Against the machine's own adapter: every wait ends, and the picture is on afterwards.
TEST_F(VideoTest, CgaOperationsCompleteAndLeaveThePictureOn) {
    Boot(pc::Adapter::CGA, 3);
    UIInitialize();
    ASSERT_EQ(UIDirect, 0);
    UIFill(1, 1, 25, 80, ' ', 0x1F);
    UIFillOne(2, 2, 'a', 0x4E);
    UIOutStr(3, 3, "bc");
    // Rows 2 and 3 land on 10 and 11, so 'a' from (2,2) appears at (10,2) and 'c' from (3,4) at
    // (11,4).
    UIMove(2, 1, 3, 80, 10, 1);
    EXPECT_EQ(CellWord(10, 2), 0x4E61);
    EXPECT_EQ(CellWord(11, 4), 0x1F63);
    EXPECT_EQ(pc::cga::modeControl(), pc::peekb(pc::bda::kSeg, pc::bda::kModeControl));
    EXPECT_TRUE(pc::interruptsEnabled());
}

TEST_F(VideoTest, MonochromeWritesGoToB000) {
    Boot(pc::Adapter::Mono, 7);
    UIInitialize();
    UIFillOne(1, 1, 'M', 0x07);
    UIOutStr(1, 2, "N");
    EXPECT_EQ(pc::peek(0xB000, 0), 0x074D);
    // Only the character is compared, since UIOutStr leaves the attribute alone.
    EXPECT_EQ(pc::peekb(0xB000, 2), 'N');
}

struct MoveCase {
    const char* name;
    int top, left, bottom, right, destTop, destLeft;
};

class MoveTest : public VideoTest, public ::testing::WithParamInterface<MoveCase> {};

// The result is as if the source had been copied out first; cells the destination does not
// cover keep their content.
TEST_P(MoveTest, CopiesAsIfThroughABuffer) {
    const MoveCase& m = GetParam();
    FillPattern();
    const Screen before = Snapshot();
    Screen expected = before;
    for (int r = m.top; r <= m.bottom; ++r)
        for (int c = m.left; c <= m.right; ++c) {
            int dr = m.destTop + (r - m.top), dc = m.destLeft + (c - m.left);
            // Reads from the untouched snapshot, never from the array being built, so an overlap
            // cannot feed moved cells back in.
            expected[size_t((dr - 1) * 80 + dc - 1)] = before[size_t((r - 1) * 80 + c - 1)];
        }
    UIMove(m.top, m.left, m.bottom, m.right, m.destTop, m.destLeft);
    const Screen after = Snapshot();
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], expected[i]) << "row " << i / 80 + 1 << " column " << i % 80 + 1;
}

// The overlaps call for different copying orders. In RightWithinRow columns 10 to 30 go to 12 to
// 32: copied left to right, column 12 would be overwritten before it is read. LeftWithinRow is the
// reverse, and the diagonal cases combine both axes.
INSTANTIATE_TEST_SUITE_P(
    Overlaps, MoveTest,
    ::testing::Values(MoveCase{"ScrollUp", 2, 1, 23, 80, 1, 1},
                      MoveCase{"ScrollDown", 1, 1, 22, 80, 2, 1},
                      MoveCase{"RightWithinRow", 5, 10, 5, 30, 5, 12},
                      MoveCase{"LeftWithinRow", 5, 10, 5, 30, 5, 8},
                      MoveCase{"DownRight", 3, 3, 10, 20, 4, 6},
                      MoveCase{"UpLeft", 4, 6, 11, 23, 3, 3},
                      MoveCase{"DownLeft", 3, 10, 10, 30, 5, 2},
                      MoveCase{"UpRight", 5, 2, 12, 22, 3, 10},
                      MoveCase{"OntoItself", 7, 7, 9, 9, 7, 7},
                      MoveCase{"OneCell", 25, 80, 25, 80, 1, 1},
                      MoveCase{"Disjoint", 1, 1, 2, 10, 20, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoTest, ScrollUpKeepsTheLastRowUntilFilled) {
    FillPattern();
    const uint16_t row23 = CellWord(23, 40), row24 = CellWord(24, 40);
    // 22 rows move up by one. Row 23 is source but not destination, so it appears twice until the
    // caller fills it.
    UIMove(2, 1, 23, 80, 1, 1);
    EXPECT_EQ(CellWord(22, 40), row23);
    EXPECT_EQ(CellWord(23, 40), row23);
    EXPECT_EQ(CellWord(24, 40), row24);
}

TEST_F(VideoTest, FillCoversTheRectangleWithBothCorners) {
    FillPattern();
    Screen expected = Snapshot();
    for (int r = 3; r <= 5; ++r)
        for (int c = 10; c <= 14; ++c) expected[size_t((r - 1) * 80 + c - 1)] = 0x1E2A;
    UIFill(3, 10, 5, 14, '*', 0x1E);
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(VideoTest, OneCellRectanglesTouchExactlyOneCell) {
    FillPattern();
    Screen expected = Snapshot();
    // Row 12, column 40 is index 919; 0x7041 is 'A' with attribute 0x70.
    expected[size_t(11 * 80 + 39)] = 0x7041;
    UIFill(12, 40, 12, 40, 'A', 0x70);
    EXPECT_EQ(Snapshot(), expected);

    std::array<uint8_t, 6> buffer;
    // One cell takes two bytes; the other four are guards that show a save running too far.
    buffer.fill(0xEE);
    UISave(12, 40, 12, 40, buffer.data());
    EXPECT_EQ(buffer, (std::array<uint8_t, 6>{'A', 0x70, 0xEE, 0xEE, 0xEE, 0xEE}));

    const uint8_t cell[4] = {'Z', 0x0C, 0x55, 0x55};
    expected[size_t(24 * 80 + 79)] = 0x0C5A;
    UIRestore(25, 80, 25, 80, cell);
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(VideoTest, SaveLaysRowsOutWithoutGapsAndRestoreWritesThemBack) {
    FillPattern();
    // Two rows of three cells at two bytes each: row 5 starts at byte 6, directly after row 4,
    // with no screen-width stride.
    std::vector<uint8_t> buffer(2 * 3 * 2);
    UISave(4, 78, 5, 80, buffer.data());
    std::vector<uint8_t> expected;
    for (int r = 4; r <= 5; ++r)
        for (int c = 78; c <= 80; ++c) {
            expected.push_back(CellChar(r, c));
            expected.push_back(CellAttr(r, c));
        }
    EXPECT_EQ(buffer, expected);

    Screen before = Snapshot();
    // The target is elsewhere on the screen, which shows that the buffer holds no position:
    // columns 78 to 80 come back as 1 to 3.
    UIRestore(10, 1, 11, 3, buffer.data());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CellWord(10, 1 + i), before[size_t(3 * 80 + 77 + i)]);
        EXPECT_EQ(CellWord(11, 1 + i), before[size_t(4 * 80 + 77 + i)]);
    }
    EXPECT_EQ(CellWord(10, 4), before[size_t(9 * 80 + 3)]);
}

TEST_F(VideoTest, OutStrKeepsAttributesAndRunsOntoTheNextRow) {
    FillPattern();
    const Screen before = Snapshot();
    UIOutStr(3, 78, "abcde");
    const char* text = "abcde";
    for (int i = 0; i < 5; ++i) {
        // Three characters fit in columns 78 to 80; for i = 3 the position becomes row 4, column
        // 1.
        int r = i < 3 ? 3 : 4, c = i < 3 ? 78 + i : i - 2;
        EXPECT_EQ(CellChar(r, c), uint8_t(text[i]));
        EXPECT_EQ(CellAttr(r, c), uint8_t(before[size_t((r - 1) * 80 + c - 1)] >> 8));
    }
    // The cell after the last character is unchanged, so the terminator is not drawn.
    EXPECT_EQ(CellWord(4, 3), before[size_t(3 * 80 + 2)]);
}

TEST_F(VideoTest, OutStrWritesCodePageBytes) {
    UIOutStr(1, 1, "\xc9\xcd\xbb");
    EXPECT_EQ(CellChar(1, 1), 0xC9);
    EXPECT_EQ(CellChar(1, 3), 0xBB);
}

TEST_F(VideoTest, KeyPressedLeavesTheKeyWaiting) {
    UIInitialize();
    EXPECT_EQ(UIKeyPressed(), 0);
    pc::keyboard::push(pc::keyWord(pc::scan::Enter, 13));
    EXPECT_EQ(UIKeyPressed(), 1);
    // Asking twice shows that the check does not take the key out of the queue; UIGetKey does.
    EXPECT_EQ(UIKeyPressed(), 1);
    EXPECT_EQ(UIGetKey(), 13);
    EXPECT_EQ(UIKeyPressed(), 0);
}

TEST_F(VideoTest, GetKeyGivesCharacterOrScanCodePlus256) {
    UIInitialize();
    // The scan code is used only when the character byte is 0: F1 is 59 + 256 = 315. In the last
    // entry the character is 0xE0 and the scan code 0, so 0xE0 itself is returned.
    const std::pair<uint16_t, int> keys[] = {
        {pc::keyWord(pc::scan::Enter, 13), 13},   {pc::keyWord(pc::scan::Esc, 27), 27},
        {pc::keyWord(pc::scan::F1, 0), 315},      {pc::keyWord(pc::scan::Up, 0), 328},
        {pc::keyWord(pc::scan::F10, 0), 324},     {pc::keyWord(pc::scan::Home, 0), 327},
        {pc::keyWord(pc::scan::ofLetter('D'), 0), 288},
        {pc::keyWord(0x1E, 'a'), 'a'},            {pc::keyWord(0x00, 0xE0), 0xE0},
    };
    for (auto [word, code] : keys) {
        ASSERT_TRUE(pc::keyboard::push(word));
        EXPECT_EQ(UIGetKey(), code) << std::hex << word;
    }
}

}  // namespace
