// The random source and the values that the reels give the categories.
#include "game_fixture.h"
#include "pc/clock.h"
#include "crt/dos.h"

namespace {

class ReelsTest : public GameTest {};

TEST_F(ReelsTest, FirstDrawAfterSeedZeroIsZero) {
    zqn::RandomState = 0;
    EXPECT_EQ(zqn::random(7), 0);
    EXPECT_EQ(zqn::RandomState, 1u);
    // state 22695478: bits 16..30 are 346, and 346 * 7 / 32768 is 0.
    EXPECT_EQ(zqn::random(7), 0);
    EXPECT_EQ(zqn::RandomState, 22695478u);
    // Next state 0x3A8F05C7... drawn from the formula, not from the code under test.
    const uint32_t next = 22695478u * 22695477u + 1u;
    EXPECT_EQ(zqn::random(32767), static_cast<int16_t>((int32_t((next >> 16) & 0x7FFF) * 32767) / 32768));
}

TEST_F(ReelsTest, SeedIsTheLowSixteenBitsOfTheClockSeconds) {
    zqn::randomize();
    const uint32_t first = zqn::RandomState;
    EXPECT_EQ(first, static_cast<uint32_t>(crt::time()) & 0xFFFFu);
    pc::timebase::advanceMs(65536 * 1000LL);  // 2^16 seconds later: the same seed
    zqn::randomize();
    EXPECT_EQ(zqn::RandomState, first);
    pc::timebase::advanceMs(1000);
    zqn::randomize();
    EXPECT_EQ(zqn::RandomState, (first + 1) & 0xFFFFu);
}

TEST_F(ReelsTest, ValuesOfTheTurn) {
    struct Case {
        int16_t r1, r2, r3;
        int16_t expected[7];
    } cases[] = {
        {1, 0, 1, {50, 200, 50, 50, 50, 50, 50}},        // People, WILD, People
        {0, 0, 0, {200, 200, 200, 200, 200, 200, 200}},  // three wild cards
        {2, 4, 6, {0, 0, 50, 0, 50, 0, 50}},             // three different
        {0, 5, 5, {50, 50, 50, 50, 50, 200, 50}},        // WILD, Nature, Nature
        {3, 3, 3, {0, 0, 0, 200, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int16_t& v : cat) v = 0;
        roll1 = c.r1;
        roll2 = c.r2;
        roll3 = c.r3;
        GetChoices();
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(cat[i], c.expected[i]) << c.r1 << c.r2 << c.r3 << " entry " << i;
    }
}

}  // namespace
