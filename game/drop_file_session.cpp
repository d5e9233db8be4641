// A session from a drop file named on the command line: the board's and the sysop's names
// come from the control file.
#include <algorithm>
#include <cstring>
#include <string>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "crt/files.h"

namespace zqn {

bool DropFileNamed = false;

void PrepareDropFileSession() {
    TDDropFileOnCommandLine = DropFileNamed ? 1 : 0;
    if (!DropFileNamed) return;
    // The control file's first two lines are the sysop's and the board's names. Without one
    // the names stay empty here; the session's own set-up dialogue writes it later.
    crt::DosFile* f = crt::fopen("zqn.ctl", "rt");
    if (!f) return;
    for (char* field : {TDSysopName, TDBBSName}) {
        std::string line;
        char chunk[128];
        while (crt::fgets(chunk, sizeof chunk, f)) {
            line += chunk;
            if (line.back() == '\n') break;
        }
        line.erase(std::min(line.find_first_of("\r\n"), line.size()));
        const std::size_t n = std::min<std::size_t>(line.size(), 80);
        std::memcpy(field, line.data(), n);
        field[n] = '\0';
    }
    crt::fclose(f);
}

}  // namespace zqn
