// A connected stream socket handed over by the board by its descriptor number (TCP or
// Unix-domain). A pipe or terminal handed over instead is a caller's line as on standard
// streams: a terminal is raw while the door has it, so that every byte of the caller's
// reaches the door as it was sent.
#include "host/fd_line.h"

namespace host {
namespace {

class SocketLine final : public FdLine {
public:
    explicit SocketLine(const LineConfig& config, LineHost& host) : FdLine(config, host) {
        hold(config.fd, Ownership::Owned, rawTerminal);
        markConnected();
    }
};

}  // namespace

std::unique_ptr<Line> makeSocketLine(const LineConfig& config, LineHost& host) { return std::make_unique<SocketLine>(config, host); }

}  // namespace host
