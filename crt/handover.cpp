// The caller's connection handed over by its descriptor number. Only a descriptor that was
// open when the program started counts: one the machine opened itself since (the sysop's
// terminal, a log file) may carry the same number, and must never become the caller's line.
#include "crt/handover.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "host/descriptors.h"
#include "pc/boot_parts.h"
#include "pc/core.h"
#include "pc/machine.h"

namespace crt {
namespace {

using pc::LineConfig;
using pc::MachineConfig;

bool inherited(long long fd) {
    const std::vector<int>& open = pc::machine().inheritedDescriptors;  // sorted
    return fd >= 0 && fd <= INT_MAX && std::binary_search(open.begin(), open.end(), int(fd));
}

bool stdioTaken(const MachineConfig& machine) {
    return std::any_of(machine.com.begin(), machine.com.end(),
                       [](const LineConfig& c) { return c.kind == LineConfig::Kind::Stdio; });
}

}  // namespace


Handover attachHandedOverLine(int com, long long handle) {
    if (com < 1 || com > 4) return Handover::None;
    const MachineConfig& machine = pc::config();
    if (machine.com[size_t(com - 1)].kind != LineConfig::Kind::Absent) return Handover::Configured;

    LineConfig line;
    Handover how = Handover::None;
    if (inherited(handle) && host::leadsToCaller(int(handle))) {
        line.kind = LineConfig::Kind::Socket;
        line.fd = int(handle);
        how = Handover::Descriptor;
    } else if (host::leadsToCaller(0) && !stdioTaken(machine)) {
        line.kind = LineConfig::Kind::Stdio;
        how = Handover::StandardStreams;
    } else {
        return Handover::None;
    }
    const int fd = how == Handover::Descriptor ? line.fd : 0;
    line.telnet = machine.handOverTelnet && !host::isTerminal(fd) && host::isSocket(fd);
    pc::parts::attachLine(com, line);
    return how;
}

}  // namespace crt
