// DOS services through int 21h and the run time's wrappers: date and time on the machine's
// clock, the program clock and delays, the multitasker answers, drives and directories.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "machine_fixture.h"
#include "crt/dos.h"
#include "crt/files.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "crt/runtime.h"
#include "scratch_dir.h"

namespace {

// Calls int 21h with the function number in the high byte of AX and returns the registers as the
// service left them, so a test can read its answers in one expression.
pc::REGS dos(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::REGS r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    pc::int86(0x21, r);
    return r;
}

class Dos : public pctest::Machine {};

TEST_F(Dos, DateAndTimeFollowTheVirtualClock) {
    // The machine starts on Saturday 2026-03-14 at 12:00:00.
    pc::REGS r = dos(0x2A00);
    // Function 2Ah answers with the year in CX, the month in DH, the day in DL and the weekday in
    // AL, where Sunday is 0 and Saturday 6.
    EXPECT_EQ(r.cx, 2026);
    EXPECT_EQ(r.dh(), 3);
    EXPECT_EQ(r.dl(), 14);
    EXPECT_EQ(r.al(), 6);

    // 5,430,500 ms are 1 h 30 min 30.5 s, which takes 12:00:00 to 13:30:30.50.
    pc::timebase::advanceMs((90 * 60 + 30) * 1000 + 500);
    struct crt::time t;
    crt::gettime(&t);
    EXPECT_EQ(t.ti_hour, 13);
    EXPECT_EQ(t.ti_min, 30);
    EXPECT_EQ(t.ti_sec, 30);
    EXPECT_EQ(t.ti_hund, 50);

    // One second before midnight plus two seconds gives 00:00:01 on the 15th, so the date must
    // roll over along with the time.
    pc::timebase::set(pc::DateTime{2026, 3, 14, 23, 59, 59, 0});
    pc::timebase::advanceMs(2000);
    crt::date d;
    crt::getdate(&d);
    EXPECT_EQ(d.da_year, 2026);
    EXPECT_EQ(d.da_mon, 3);
    EXPECT_EQ(d.da_day, 15);
    EXPECT_EQ(dos(0x2A00).al(), 0);  // Sunday
    // Function 2Ch gives the hour in CH.
    EXPECT_EQ(dos(0x2C00).ch(), 0);
}

TEST_F(Dos, TimeCountsSecondsSince1970OfTheLocalWallTime) {
    // This is 2026-03-14 12:00:00 counted as if it were UTC: 20,526 days of 86,400 s plus 43,200
    // s. No time zone is applied, so the result does not depend on the host's.
    EXPECT_EQ(crt::time(), 1773489600L);
    pc::timebase::advanceMs(61'000);
    EXPECT_EQ(crt::time(), 1773489661L);
}

TEST_F(Dos, TheProgramClockTicksAt18Point2) {
    long start = crt::clock();
    pc::timebase::advanceMs(10'000);
    // 10 s at 18.2 ticks a second are 182 ticks.
    EXPECT_EQ(crt::clock() - start, 182);
}

// No loop here advances the virtual clock, so the reads themselves must let time pass or a program
// polling for a deadline would spin for ever. Clock ticks, the DOS time and the seconds count are
// tried in turn, each with a limit that makes a standing clock fail and not hang.
TEST_F(Dos, LoopsThatOnlyReadTheClockReachTheirDeadline) {
    long start = crt::clock();
    int reads = 0;
    while (crt::clock() - start < 2 && reads < 1'000'000) ++reads;
    EXPECT_LT(reads, 1'000'000);

    struct crt::time first, now;
    crt::gettime(&first);
    reads = 0;
    do {
        crt::gettime(&now);
    } while (now.ti_sec == first.ti_sec && ++reads < 1'000'000);
    EXPECT_LT(reads, 1'000'000);

    long second = crt::time();
    reads = 0;
    while (crt::time() == second && ++reads < 1'000'000) {
    }
    EXPECT_LT(reads, 1'000'000);
}

TEST_F(Dos, DelayMovesVirtualTimeOn) {
    int64_t before = pc::timebase::sinceStartMicros();
    crt::delay(1000);
    int64_t waited = pc::timebase::sinceStartMicros() - before;
    EXPECT_GE(waited, 1'000'000);
    // The delay may not end early; the 50 ms allowed on top are less than one clock tick of about
    // 55 ms.
    EXPECT_LT(waited, 1'050'000);
}

TEST_F(Dos, SetDateTakesValidDatesOnly) {
    // The year goes in CX, the month in DH and the day in DL, so 0x021E is month 2, day 30. AL
    // comes back as 0xFF for a refused date and 0 for one that was set.
    EXPECT_EQ(dos(0x2B00, 2026, 0x021E).al(), 0xFF);  // 30 February
    EXPECT_EQ(dos(0x2B00, 2026, 0x0D01).al(), 0xFF);  // month 13
    EXPECT_EQ(dos(0x2B00, 2024, 0x021D).al(), 0x00);  // 29 February of a leap year
    crt::date d;
    crt::getdate(&d);
    EXPECT_EQ(d.da_year, 2024);
    EXPECT_EQ(d.da_mon, 2);
    EXPECT_EQ(d.da_day, 29);
}

// A multitasker and what a program must see under it: whether the DESQview check is answered, and
// the DOS version reported.
struct Probe {
    pc::Multitasker kind;
    bool desqview;
    uint8_t major, minor;
};

// Boots a machine for each Probe, as the multitasker is part of the configuration given to boot().
// The plain Machine fixture has no place for that choice.
class MultitaskerAnswers : public ::testing::TestWithParam<Probe> {
protected:
    void SetUp() override {
        pc::MachineConfig c = pctest::testConfig();
        c.multitasker = GetParam().kind;
        pc::boot(c);
    }
    void TearDown() override { pc::shutdownHost(); }
};

TEST_P(MultitaskerAnswers, DesqviewCheckAndDosVersion) {
    // The DESQview check is a set-date call with the letters "DE" in CX and "SQ" in DX. As a date
    // that is month 0x53, day 0x51, so a system without DESQview refuses it with 0xFF.
    pc::REGS r = dos(0x2B01, 0x4445, 0x5351);
    if (GetParam().desqview) {
        EXPECT_NE(r.al(), 0xFF);
        EXPECT_NE(r.bx, 0);
    } else {
        EXPECT_EQ(r.al(), 0xFF);
    }
    // Function 30h gives the major version in AL and the minor in AH. OS/2 is recognised by its
    // major version 20: release 2.1 reports 20.10.
    pc::REGS v = dos(0x3000);
    EXPECT_EQ(v.al(), GetParam().major);
    EXPECT_EQ(v.ah(), GetParam().minor);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MultitaskerAnswers,
                         ::testing::Values(Probe{pc::Multitasker::None, false, 5, 0},
                                           Probe{pc::Multitasker::DESQview, true, 5, 0},
                                           Probe{pc::Multitasker::Windows, false, 5, 0},
                                           Probe{pc::Multitasker::OS2_20, false, 20, 0},
                                           Probe{pc::Multitasker::OS2_21, false, 20, 10}));

TEST_F(Dos, GetAttributesReportsAMissingFileWithCarry) {
    const char name[] = "/NO/SUCH/FILE.DAT";
    // The service takes its path from the PC's memory at DS:DX, so the name is copied there;
    // sizeof brings the closing zero along.
    std::memcpy(pc::MK_FP(0x3000, 0), name, sizeof name);
    pc::REGS r;
    r.ax = 0x4300;
    r.ds = 0x3000;
    r.dx = 0;
    pc::int86(0x21, r);
    EXPECT_TRUE(r.carry());
    // Error 2 is DOS's "file not found"; with the carry flag set, AX holds the error code.
    EXPECT_EQ(r.ax, 2);

    std::memcpy(pc::MK_FP(0x3000, 0), "/", 2);
    // AX must be loaded again because the failed call left its error code there. DS and DX still
    // point at the name, which is now "/".
    r.ax = 0x4300;
    pc::int86(0x21, r);
    EXPECT_FALSE(r.carry());
    // Attribute bit 0x10 marks a directory.
    EXPECT_EQ(r.cx, 0x10);
}

TEST_F(Dos, TerminateEndsTheProgramWithItsCode) {
    // Function 4Ch takes the exit code from AL, here 7. It ends the program, not the test process:
    // runUntilExit() comes back with the code.
    EXPECT_EQ(crt::runUntilExit([] { dos(0x4C07); }), 7);
}

// Drive D: is a scratch directory that holds the working directory at boot.
class Drives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        // The directories are made in lower case while the tests ask for NODE1\WORK, so a lookup
        // that minds the case would fail on a case-sensitive host.
        std::filesystem::create_directories(dir / "node1/work");
        pc::MachineConfig c = pctest::testConfig();
        c.drives['D'] = dir.path();
        pc::boot(c);
    }
    void TearDown() override { pc::shutdownHost(); }
    static std::string cwd() { return std::filesystem::current_path().string(); }

    pctest::ScratchDir dir;
};

TEST_F(Drives, CurrentDriveAndDirectory) {
    // Two numberings meet here: getdisk() and setdisk() count A: as 0, so D: is 3, while
    // getcurdir() takes 0 for the current drive and counts A: as 1, so D: is 4.
    EXPECT_EQ(crt::getdisk(), 3);
    char directory[64];
    ASSERT_EQ(crt::getcurdir(0, directory), 0);
    // The directory comes without drive or leading backslash, so the root is an empty string.
    EXPECT_STREQ(directory, "");

    EXPECT_EQ(crt::chdir("NODE1\\WORK"), 0);
    EXPECT_EQ(cwd(), dir / "node1/work");
    ASSERT_EQ(crt::getcurdir(0, directory), 0);
    EXPECT_STREQ(directory, "node1\\work");
    ASSERT_EQ(crt::getcurdir(4, directory), 0);  // D: by number
    EXPECT_STREQ(directory, "node1\\work");
    EXPECT_EQ(crt::getcurdir(17, directory), -1);  // Q: is not mapped

    // Cleared first, so that the ENOENT below can only come from this chdir().
    errno = 0;
    EXPECT_EQ(crt::chdir("NO-SUCH-DIR"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(cwd(), dir / "node1/work");
    EXPECT_EQ(crt::chdir(".."), 0);
    EXPECT_EQ(cwd(), dir / "node1");
}

TEST_F(Drives, EachDriveKeepsItsOwnDirectory) {
    ASSERT_EQ(crt::chdir("D:\\NODE1"), 0);
    crt::setdisk(2);  // C:
    EXPECT_EQ(crt::getdisk(), 2);
    // Changing the drive moves the host's working directory as well, to the directory kept for
    // that drive.
    EXPECT_EQ(cwd(), "/");
    char directory[64];
    ASSERT_EQ(crt::getcurdir(4, directory), 0);
    EXPECT_STREQ(directory, "node1");

    // A chdir naming another drive changes that drive's directory, not the current one.
    ASSERT_EQ(crt::chdir("D:\\NODE1\\WORK"), 0);
    EXPECT_EQ(cwd(), "/");
    crt::setdisk(16);  // Q: is not mapped: nothing changes
    EXPECT_EQ(crt::getdisk(), 2);
    crt::setdisk(3);
    EXPECT_EQ(crt::getdisk(), 3);
    EXPECT_EQ(cwd(), dir / "node1/work");
}

// What the DOS shell does around the command interpreter: remember, wander, restore.
TEST_F(Drives, RememberedDriveAndDirectoryAreRestored) {
    ASSERT_EQ(crt::chdir("node1"), 0);
    int drive = crt::getdisk();
    // Builds "D:\" and lets getcurdir() write behind it, since that leaves out the drive and the
    // first backslash. The rest of the array is zero, and 3 + 64 characters fit into 81.
    char saved[81] = {char('A' + drive), ':', '\\'};
    ASSERT_EQ(crt::getcurdir(0, saved + 3), 0);

    crt::setdisk(2);
    ASSERT_EQ(crt::chdir("\\"), 0);
    // Both steps are needed: chdir() with a drive in its path sets that drive's directory but does
    // not make the drive current.
    crt::setdisk(drive);
    ASSERT_EQ(crt::chdir(saved), 0);
    EXPECT_EQ(crt::getdisk(), 3);
    EXPECT_EQ(cwd(), dir / "node1");
}

TEST_F(Drives, ADirectoryDeeperThanDosCanNameIsAnError) {
    // The buffer of 64 holds 63 characters and the closing zero; 70 do not fit, though the host
    // can hold such a directory and chdir() enters it.
    std::string deep = dir / std::string(70, 'x');
    std::filesystem::create_directories(deep);
    ASSERT_EQ(crt::chdir(std::string(70, 'X').c_str()), 0);
    char directory[64] = "unchanged";
    EXPECT_EQ(crt::getcurdir(0, directory), -1);
    // On failure the buffer is emptied, so a caller that ignores the result does not go on with
    // old text.
    EXPECT_STREQ(directory, "");
}

}  // namespace
