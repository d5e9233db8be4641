#pragma once
// The machine's archive extractor, run as the program "PKUNZIP.EXE".
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// The only members the extractor writes: the game's question files, in any letter case.
constexpr const char* kQuestionFiles[] = {"data1.dat", "data2.dat", "data3.dat",
                                          "data4.dat", "data5.dat", "data6.dat"};
// A member that inflates to more than this is not written (the whole of it is refused).
constexpr uint64_t kMemberLimit = 16ull * 1024 * 1024;
// An archive larger than this is not read: six members at the limit, stored, and room for
// the archive's own records.
constexpr uint64_t kArchiveLimit = 6 * kMemberLimit + 1024 * 1024;

// Extracts the question files of the ZIP archive `archive` (a DOS name) into the current
// directory: each member named "data1.dat" ... "data6.dat" (any letter case) is written to
// the file of that name, whole or not at all, and only the first member of each name. Every
// other member is refused, and so is a member that inflates beyond kMemberLimit; an archive
// that is not a regular file, is larger than kArchiveLimit or claims more than 1,000 members
// (its directory would be read into memory whole) is not read. A hang-up signal
// stops the extraction at once (the member being written is not written). Existing files
// are replaced when `overwrite` is set, kept otherwise. What was done and what was refused
// is described in `report` (one line each), if given. Returns 0 when every member was
// extracted, 1 when some were not, 2 when the archive cannot be read at all.
int extractArchive(const char* archive, std::string* report, bool overwrite = true);

// Which question files the archive `archive` (a DOS name) holds, without extracting any: bit
// n set for "data<n+1>.dat". -1, and `why`, when the archive cannot be read.
int questionMembers(const char* archive, std::string& why);

// The program: args[0] its name, then options ("-o": overwrite) and the archive's name.
// Its report goes to the local console, failures to the console's error output.
int unzipProgram(const std::vector<std::string>& args);

}  // namespace pc
