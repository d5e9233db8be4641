#pragma once
// The machine's archive extractor, run as the program "PKUNZIP.EXE": it writes only the
// members its command line names.
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// A member that inflates to more than this is not written (the whole of it is refused).
constexpr uint64_t kMemberLimit = 16ull * 1024 * 1024;
// The most members one run extracts: the names on its command line.
constexpr size_t kWantedLimit = 16;
// An archive larger than this is not read: the members asked for at the limit, stored, and
// room for the archive's own records.
constexpr uint64_t archiveLimit(size_t wanted) { return wanted * kMemberLimit + 1024 * 1024; }

// Extracts the members named in `wanted` (plain file names, matched in any letter case) of
// the ZIP archive `archive` (a DOS name) into the current directory: each to the file of its
// name, whole or not at all, and only the first member of each name. Every other member is
// refused, and so is a member that inflates beyond kMemberLimit; an archive that is not a
// regular file, is larger than archiveLimit or claims more than 1,000 members (its directory
// would be read into memory whole) is not read, and neither is one when no name or more than
// kWantedLimit are asked for. A hang-up signal stops the extraction at once (the member being
// written is not written). Existing files are replaced when `overwrite` is set, kept
// otherwise. What was done and what was refused is described in `report` (one line each), if
// given. Returns 0 when every member was extracted, 1 when some were not, 2 when the archive
// cannot be read at all.
int extractArchive(const char* archive, const std::vector<std::string>& wanted, std::string* report,
                   bool overwrite = true);

// Which of the members named in `wanted` the archive `archive` (a DOS name) holds, without
// extracting any: bit n set for wanted[n]. -1, and `why`, when the archive cannot be read.
int memberSet(const char* archive, const std::vector<std::string>& wanted, std::string& why);

// The program: args[0] its name, then options ("-o": overwrite), the archive's name and the
// names of the members to extract. Its report goes to the local console, failures to the
// console's error output.
int unzipProgram(const std::vector<std::string>& args);

}  // namespace pc
