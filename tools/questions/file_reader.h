#pragma once
// Bounded reads of the sysop's files: only a regular file (a FIFO or a device never holds the
// reader), and never more than a question file can be.
#include <cstdint>
#include <string>

namespace zqn::questions {

// Opens `path` for reading if it is a regular file of at most `limit` bytes; -1 otherwise,
// with `why` saying what is wrong ("not a regular file").
int OpenRegular(const std::string& path, uint64_t limit, std::string& why);

// The whole of a regular file of at most `limit` bytes; false with `why` set otherwise.
bool ReadRegular(const std::string& path, uint64_t limit, std::string& bytes, std::string& why);

// "16 MB" for a limit in bytes.
std::string Megabytes(uint64_t bytes);

}  // namespace zqn::questions
