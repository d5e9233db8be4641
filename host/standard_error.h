#pragma once
// Writes to the process's standard error, which belongs to whoever started the door: the
// board's log, the journal, a sysop's terminal, a pipe that nobody reads, or (inetd hands
// the door its connection as descriptors 0, 1 and 2) the caller's line itself. Nothing of the
// door's ever goes to a caller that way, and no write waits for a reader.
#include <string_view>

namespace host::stderrio {

// Whether standard error is the same file as descriptor `fd` (a dup has the same inode; a
// terminal is the same device).
bool sameAs(int fd);
// Standard error is a socket that is also standard input or output: a connection handed to
// the program on its standard streams, the caller's whatever the configuration says.
bool isStdioConnection();

// Writes `text` once, without waiting: a pipe or terminal gets it through a description of
// its own that does not block (the board's descriptor keeps its flags), a socket through a
// send that does not block; what does not fit now is dropped. Does nothing when standard
// error is a connection on the standard streams, or when `caller` says it leads to a caller.
void write(std::string_view text, bool caller = false);

}  // namespace host::stderrio
