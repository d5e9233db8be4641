// The game's program-wide state at program load, for tests that run many sessions in one
// process.
#include <cstring>

#include "door/tdoor.h"
#include "game/zqn21.h"

namespace zqn {

void ResetGameState() {
    RandomState = 0;
    SysOpName[0] = BBSName[0] = '\0';
    MaxTurns = TimesPerDay = 0;
    std::memset(UserBase, 0, sizeof UserBase);
    std::memset(&User, 0, sizeof User);
    UserBaseLoaded = false;
    roll1 = roll2 = roll3 = 0;
    std::memset(cat, 0, sizeof cat);
    std::memset(Ques, 0, sizeof Ques);
    std::memset(Ans, 0, sizeof Ans);
    QuesValue = 0;
    Ques1[0] = Ques2[0] = Ques3[0] = Ques4[0] = '\0';
    std::memset(TheirAnswer, 0, sizeof TheirAnswer);
    std::memset(Top10, 0, sizeof Top10);
    SCOREFILE.clear();
    TopTenAtEnd = true;
    TDClearEnd();
    ResetCleanup();
}

}  // namespace zqn
