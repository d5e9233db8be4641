// The game's only random source: a 32-bit linear congruential generator, seeded once per
// session from the clock.
#include "game/zqn21.h"
#include "crt/dos.h"

namespace zqn {

uint32_t RandomState = 0;

void randomize() { RandomState = static_cast<uint32_t>(crt::time()) & 0xFFFFu; }

int16_t random(int16_t num) {
    RandomState = RandomState * 22695477u + 1u;
    const int32_t draw = static_cast<int32_t>((RandomState >> 16) & 0x7FFFu);
    return static_cast<int16_t>((draw * num) / 32768);
}

}  // namespace zqn
