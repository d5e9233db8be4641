/*
 * Checks the keyboard services of int 16h, the key buffer behind them and the key words it holds.
 * Tests put words in with pc::keyboard::push and take them out through the interrupt, so both
 * sides must agree on one ring in BIOS memory. Waiting and polling are measured on the virtual
 * clock.
 */
#include <vector>

#include "machine_fixture.h"
#include "pc/bios.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/service.h"

namespace {

using pc::keyWord;

// The function number goes in AH, so 0x0100 calls function 1. Peeks answer with the zero flag set
// when no key waits.
pc::REGS keyboard(uint16_t ax) {
    pc::REGS r;
    r.ax = ax;
    pc::int86(0x16, r);
    return r;
}

using KeyboardBios = pctest::Machine;

TEST_F(KeyboardBios, PeekShowsTheFirstKeyWithoutTakingIt) {
    EXPECT_TRUE(keyboard(0x0100).zero());
    ASSERT_TRUE(pc::keyboard::push(0x1E61));
    ASSERT_TRUE(pc::keyboard::push(0x3B00));
    for (int i = 0; i < 2; ++i) {
        pc::REGS r = keyboard(0x0100);
        EXPECT_FALSE(r.zero());
        EXPECT_EQ(r.ax, 0x1E61);
    }
    EXPECT_EQ(keyboard(0x0000).ax, 0x1E61);
    // Function 11h peeks and leaves the key, so 10h on the next line still finds it.
    EXPECT_EQ(keyboard(0x1100).ax, 0x3B00);  // the enhanced functions are the same here
    EXPECT_EQ(keyboard(0x1000).ax, 0x3B00);
    EXPECT_TRUE(keyboard(0x0100).zero());
    EXPECT_FALSE(pc::keyboard::hasKey());
}

TEST_F(KeyboardBios, TheBufferIsARingOfSixteenWordsInTheBiosDataArea) {
    // One word stays free to tell a full ring from an empty one: 15 keys fit.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc::keyboard::push(uint16_t(0x1000 + i))) << i;
    EXPECT_FALSE(pc::keyboard::push(0x2000));
    EXPECT_EQ(pc::peek(pc::bda::kSeg, pc::bda::kKbdBuffer), 0x1000);  // where a PC keeps it
    EXPECT_EQ(keyboard(0x0000).ax, 0x1000);
    // After 15 pushes and one take, this key goes into the last slot and the tail wraps to the
    // start of the buffer.
    EXPECT_TRUE(pc::keyboard::push(0x2001));  // room again, at the wrapped end of the ring
    for (int i = 1; i < 15; ++i) EXPECT_EQ(keyboard(0x0000).ax, 0x1000 + i);
    EXPECT_EQ(keyboard(0x0000).ax, 0x2001);
    uint16_t head = pc::peek(pc::bda::kSeg, pc::bda::kKbdHead);
    EXPECT_EQ(head, pc::peek(pc::bda::kSeg, pc::bda::kKbdTail));
    EXPECT_GE(head, pc::bda::kKbdBuffer);
    EXPECT_LT(head, pc::bda::kKbdBufferEnd);
}

TEST_F(KeyboardBios, ClearEmptiesTheBuffer) {
    pc::keyboard::push(0x011B);
    pc::keyboard::clear();
    EXPECT_FALSE(pc::keyboard::hasKey());
}

// A host that types a key once some virtual time has passed.
class LateTypist : public pc::HostPollable {
public:
    explicit LateTypist(int64_t atMicros) : at_(atMicros) {}
    void pollDescriptors(std::vector<int>&) const override {}
    void pump() override {
        // typed takes the result of push, so a key refused by a full buffer is tried again at the
        // next pump.
        if (!typed && pc::timebase::sinceStartMicros() >= at_) typed = pc::keyboard::push(0x1C0D);
    }
    bool canAnswer() const override { return true; }
    bool typed = false;

private:
    int64_t at_;
};

TEST_F(KeyboardBios, TakingWaitsIdlyForTheNextKey) {
    LateTypist typist(300'000);
    pc::addPollable(&typist);
    EXPECT_EQ(keyboard(0x0000).ax, 0x1C0D);
    // The typist lives on this stack, so the machine must drop its pointer before the test
    // returns.
    pc::removePollable(&typist);
    int64_t waited = pc::timebase::sinceStartMicros();
    EXPECT_GE(waited, 300'000);  // idle waits moved the virtual clock on
    EXPECT_LT(waited, 400'000);
}

// A program that only peeks in a loop must still see time pass, or its timeouts would never come
// on a virtual clock.
TEST_F(KeyboardBios, EmptyPeeksAreIdlePolls) {
    for (int i = 0; i < 1000; ++i) keyboard(0x0100);
    EXPECT_GT(pc::timebase::sinceStartMicros(), 0);
}

// The high byte is the scan code and the low byte the character: 'a' is key 0x1E with 0x61.
// Control characters keep their letter's key, so 0x04 has the 0x20 of 'd', and 0x82, which has no
// key, gets scan code 0.
TEST(KeyWords, ForCharactersAsAPcKeyboardGivesThem) {
    struct Case {
        uint8_t ch;
        uint16_t word;
    } cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'d', 0x2064}, {'1', 0x0231}, {'!', 0x0221}, {'0', 0x0B30},
        {' ', 0x3920}, {'/', 0x352F}, {'?', 0x353F}, {'~', 0x297E}, {'\r', 0x1C0D}, {0x1B, 0x011B},
        {'\b', 0x0E08}, {'\t', 0x0F09}, {0x04, 0x2004}, {0x1A, 0x2C1A}, {0x82, 0x0082},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::keyboard::forChar(c.ch), c.word) << int(c.ch);
}

TEST(KeyWords, LetterScanCodes) {
    EXPECT_EQ(pc::scan::ofLetter('d'), 0x20);
    EXPECT_EQ(pc::scan::ofLetter('D'), 0x20);
    EXPECT_EQ(pc::scan::ofLetter('Q'), 0x10);
    EXPECT_EQ(pc::scan::ofLetter('z'), 0x2C);
    // Anything but a letter gives 0.
    EXPECT_EQ(pc::scan::ofLetter('1'), 0);
    // What the kit counts on: Alt+D is 256 + 32, F6 256 + 64, F10 256 + 68, Home 256 + 71.
    EXPECT_EQ(keyWord(pc::scan::ofLetter('D'), 0) >> 8, 288 - 256);
    EXPECT_EQ(pc::scan::F6, 320 - 256);
    EXPECT_EQ(pc::scan::F10, 324 - 256);
    EXPECT_EQ(pc::scan::Home, 327 - 256);
}

}  // namespace
