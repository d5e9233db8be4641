// Letter case as the game folds it: only a-z and A-Z, never other bytes or key codes.
#include "game/zqn21.h"

namespace zqn {

int UpperKey(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (UpperKey(static_cast<unsigned char>(*a)) != UpperKey(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

}  // namespace zqn
