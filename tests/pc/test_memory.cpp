/*
 * Checks the machine's memory through peek, poke and raw pointers from MK_FP, then the BIOS data
 * that boot and the timer keep in that same memory. The clock tests move pc::timebase and read the
 * tick counter back as a program would. One test boots again with its own configuration, which
 * replaces the machine the fixture set up.
 */
#include "machine_fixture.h"
#include "pc/memory.h"

namespace {

using pctest::Machine;
using MemoryTest = Machine;

TEST_F(MemoryTest, SegmentOffsetPairsForTheSameAddressAlias) {
    pc::pokeb(0x1234, 0x0005, 0xAB);
    EXPECT_EQ(pc::peekb(0x1000, 0x2345), 0xAB);
    EXPECT_EQ(pc::peekb(0x1234, 0x0005), 0xAB);
    EXPECT_EQ(pc::MK_FP(0x1234, 0x0005), pc::MK_FP(0x1000, 0x2345));
    EXPECT_EQ((pc::FarPtr{0x1234, 0x0005}.linear()), (pc::FarPtr{0x1000, 0x2345}.linear()));
}

TEST_F(MemoryTest, WordsAreLittleEndian) {
    pc::poke(0x2000, 0x10, 0x1954);
    EXPECT_EQ(pc::peekb(0x2000, 0x10), 0x54);
    EXPECT_EQ(pc::peekb(0x2000, 0x11), 0x19);
    EXPECT_EQ(pc::peek(0x2001, 0x00), 0x1954);
}

TEST_F(MemoryTest, AFarPointerRunsItsWholeSegmentAtTheTopOfMemory) {
    // p is a host pointer, so indexing it does no segment arithmetic: the memory behind it must
    // run on for FFF0h bytes past the 1 MB mark.
    uint8_t* p = pc::MK_FP(0xFFFF, 0x0000);
    p[0xFFFF] = 0x5A;  // 10FFEFh: the last byte the segment reaches
    EXPECT_EQ(pc::peekb(0xFFFF, 0xFFFF), 0x5A);
}

TEST_F(MemoryTest, BootSetsTheComBasesOfConfiguredPortsOnly) {
    pc::MachineConfig c = pctest::testConfig();
    c.com[1].kind = pc::LineConfig::Kind::Scripted;
    c.com[3].kind = pc::LineConfig::Kind::Scripted;
    pc::boot(c);
    EXPECT_EQ(pc::peek(0x40, 0x00), 0);
    EXPECT_EQ(pc::peek(0x40, 0x02), 0x2F8);
    EXPECT_EQ(pc::peek(0x40, 0x04), 0);
    EXPECT_EQ(pc::peek(0x40, 0x06), 0x2E8);
    // Bits 9 to 11 hold how many ports there are, not the highest one: com[1] and com[3] give 2.
    EXPECT_EQ((pc::peek(0x40, pc::bda::kEquipment) >> 9) & 7, 2);
}

uint32_t ticks() {
    return pc::peek(0, 0x46C) | (uint32_t(pc::peek(0, 0x46E)) << 16);
}

TEST_F(MemoryTest, TickCounterCountsFromMidnightAtTheTimersRate) {
    pc::timebase::set(pc::DateTime{2026, 3, 14, 0, 0, 0, 0});
    EXPECT_EQ(ticks(), 0u);
    pc::timebase::advanceMs(1000);
    EXPECT_EQ(ticks(), 18u);  // 18.2065 a second
    pc::timebase::set(pc::DateTime{2026, 3, 14, 1, 0, 0, 0});
    EXPECT_EQ(ticks(), 65543u);  // 3600 * 1193180 / 65536
    pc::timebase::set(pc::DateTime{2026, 3, 14, 12, 0, 0, 0});
    // 43200 s make 786520.02 ticks, rounded down. Twelve times the hour's 65543 would give 786516,
    // so the fraction has to be kept until the end.
    EXPECT_EQ(ticks(), 786520u);
}

TEST_F(MemoryTest, TickCounterWrapsAtMidnightAndSetsTheMidnightFlag) {
    pc::timebase::set(pc::DateTime{2026, 3, 14, 23, 59, 59, 99});
    EXPECT_EQ(ticks(), pc::bda::kTicksPerDay - 1);
    EXPECT_EQ(pc::peekb(0x40, pc::bda::kTimerMidnight), 0);
    pc::timebase::advanceMs(110);  // 00:00:00.10
    EXPECT_EQ(ticks(), 1u);
    EXPECT_EQ(pc::peekb(0x40, pc::bda::kTimerMidnight), 1);
}

TEST_F(MemoryTest, SettingTheClockBackIsNoMidnight) {
    pc::timebase::set(pc::DateTime{2026, 3, 15, 8, 0, 0, 0});
    pc::timebase::set(pc::DateTime{2026, 3, 14, 8, 0, 0, 0});
    ticks();
    EXPECT_EQ(pc::peekb(0x40, pc::bda::kTimerMidnight), 0);
}

TEST_F(MemoryTest, ReadsOfTheTickCounterAloneLetTimePass) {
    // A program that watches the counter for a change is idling: its deadline comes.
    uint16_t start = pc::peek(0, 0x46C);
    // The cap turns a clock that stands still into a failed check rather than an endless loop.
    int reads = 0;
    while (pc::peek(0, 0x46C) == start && reads < 100000) ++reads;
    EXPECT_LT(reads, 100000);
}

}  // namespace
