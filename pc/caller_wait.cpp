// Waiting for the caller when the port is opened.
#include "pc/caller_wait.h"

#include <string>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/host/line.h"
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
    if (!line.problem().empty() && !line.carrier() && !line.answering()) {
        con::errWrite(("Caller's line: " + line.problem() + "\n").c_str());
        log::line("caller's line: " + line.problem());
    }
    // The sysop sees why the door sits there: it is the modem waiting for a ring.
    if (line.answering()) log::sysop("Waiting for a caller on " + listeningAt(line));
    // Under the virtual clock idle waits take no real time: the line's own wait does.
    while (line.answerStep(timebase::isVirtual() ? kStepMs : 0)) idleWait(kStepMs);
}

}  // namespace pc
