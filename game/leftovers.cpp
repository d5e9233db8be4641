// What a start that has made the in-use flag does about the runs before it: a run killed
// in the middle (SIGKILL, a power failure) leaves the flag, which stays until the sysop
// removes it, and the temporary files it was writing. The start that next holds the flag
// is alone in the directory and clears those files; and this run's flag goes at every end
// of the run, also at the ends that pass by the flag's own removal.
#include "game/zqn21.h"
#include "crt/files.h"
#include "crt/runtime.h"

namespace {

const char kFlagFile[] = "inuse.flg";

int HeldFlag = -1;

// The flag goes if it is still this run's own (once removed, another node may have made
// its own since, which stays).
void ReleaseFlag() {
    crt::removeHeldFile(HeldFlag);
    HeldFlag = -1;
}

}  // namespace

namespace zqn {

void HoldDirectory(int flag) {
    HeldFlag = flag;
    crt::atexit(ReleaseFlag);
    // The game's files that are replaced as a whole (written beside, then renamed over), the
    // question files, which the extractor writes the same way, and the flag, made beside too.
    crt::removeStaleReplacements({"userbase.dat", "scores.dat", "zqn.ctl", "data1.dat", "data2.dat", "data3.dat",
                                  "data4.dat", "data5.dat", "data6.dat", "inuse.flg"});
}

void HoldDirectory() { HoldDirectory(crt::holdFile(kFlagFile)); }

int FlagHandle() { return HeldFlag; }

}  // namespace zqn
