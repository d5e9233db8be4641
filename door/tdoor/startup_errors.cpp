// The sysop's side of the start-up errors: the kit's own message stays on the local
// console; this adds the line that names the real file, for the log and the board's own log.
#include <cstring>
#include <string>

#include "door/tdoor/internal.h"
#include "crt/files.h"
#include "crt/log.h"
#include "crt/runtime.h"

namespace {
std::string g_configAsWritten, g_configUpper;
std::string g_dropDirAsWritten, g_dropDirUpper;

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}
}  // namespace

void KeepNamesAsWritten(const char* configName, const char* dropDirectory) {
    if (configName) {
        g_configAsWritten = configName;
        g_configUpper = Upper(configName);
    }
    if (dropDirectory) {
        g_dropDirAsWritten = dropDirectory;
        g_dropDirUpper = Upper(dropDirectory);
    }
}

std::string HostPathOf(const char* dosName) {
    // The upper-cased name finds an existing file whatever its letter case; a file or
    // directory that is missing is better named as the sysop wrote it.
    std::string name = dosName ? dosName : "";
    if (!g_configUpper.empty() && name == g_configUpper) {
        name = g_configAsWritten;
    } else if (!g_dropDirUpper.empty() && name.compare(0, g_dropDirUpper.size(), g_dropDirUpper) == 0) {
        name = g_dropDirAsWritten + name.substr(g_dropDirUpper.size());
    }
    const std::string path = crt::hostPath(name.c_str());
    return path.empty() ? name : path;
}

void StartupError(const char* which, const std::string& what) {
    TDNoteEnd(TDEnd::StartupError, which);
    crt::log::alert("start-up error: " + what);
    crt::exit(1);
}
