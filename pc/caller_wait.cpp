// Waiting for the caller when the port is opened.
#include "pc/caller_wait.h"

#include <string>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/host/line.h"
#include "pc/service.h"

namespace pc {
namespace {
constexpr int kStepMs = 10;
}

void setLineDtr(host::Line& line, bool on) {
    bool first = on && !line.dtr();
    line.setDtr(on);
    if (!first) return;
    if (!line.problem().empty() && !line.carrier() && !line.answering())
        con::errWrite(("Caller's line: " + line.problem() + "\n").c_str());
    // Under the virtual clock idle waits take no real time: the line's own wait does.
    while (line.answerStep(timebase::isVirtual() ? kStepMs : 0)) idleWait(kStepMs);
}

}  // namespace pc
