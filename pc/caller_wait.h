#pragma once
// The machine's side of a line that answers: after the first DTR raise the door waits for
// the caller here, in idle waits, as it would wait for a modem to connect.
namespace host {
class Line;
}

namespace pc {

// Sets DTR on `line`; on the first raise of a server line, waits for its caller (or for a
// hang-up signal). A line that cannot work says why on the console when DTR is raised.
void setLineDtr(host::Line& line, bool on);

}  // namespace pc
