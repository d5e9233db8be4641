#pragma once
// The machine's archive extractor, run as the program "PKUNZIP.EXE".
#include <string>
#include <vector>

namespace pc {

// Extracts every member of the ZIP archive `archive` (a DOS name) into the current
// directory. A member whose name has a directory part, a drive letter or "..", or is
// absolute, is never written. Each member is written whole or not at all. Existing files
// are replaced when `overwrite` is set, kept otherwise. What was done and what was refused
// is described in `report` (one line each), if given. Returns 0 when every member was
// extracted, 1 when some were not, 2 when the archive cannot be read at all.
int extractArchive(const char* archive, std::string* report, bool overwrite = true);

// The program: args[0] its name, then options ("-o": overwrite) and the archive's name.
// Its report goes to the local console, failures to the console's error output.
int unzipProgram(const std::vector<std::string>& args);

}  // namespace pc
