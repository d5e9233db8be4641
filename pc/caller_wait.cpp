// Waiting for the caller when the port is opened.
#include "pc/caller_wait.h"

#include "pc/machine.h"

#include <string>

#include "pc/clock.h"
#include "pc/com_settings.h"
#include "host/line.h"
#include "pc/log.h"
#include "pc/service.h"

namespace pc {
namespace {
constexpr int kStepMs = 10;

// ADDR:PORT of a server line, an IPv6 address in brackets.
std::string listeningAt(const host::Line& line) {
    const std::string& address = line.lineConfig().address;
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(line.listeningPort());
}
}  // namespace

void setLineDtr(host::Line& line, bool on) {
    bool first = on && !line.dtr();
    line.setDtr(on);
    if (!first) return;
    // The sysop sees why the door sits there: it is the modem waiting for a ring. A line that
    // connects to its board says nothing while that takes no time at all.
    const bool dials = line.lineConfig().kind == LineConfig::Kind::Connect;
    if (line.answering() && !dials) log::sysop("Waiting for a caller on " + listeningAt(line));
    // Under the virtual clock idle waits take no real time: the line's own wait does.
    while (line.answerStep(timebase::isVirtual() ? kStepMs : 0)) idleWait(kStepMs);
}

std::string comLineProblem(int com) {
    const host::Line* line = host::line(com);
    if (!line || line->carrier() || line->answering()) return {};
    return line->problem();
}

}  // namespace pc
