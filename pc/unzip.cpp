// The built-in archive extractor: the members of a ZIP archive that its command line names,
// into the current directory. Only those are written, each within a size limit; each goes to
// a file beside its target first and takes the target's place once it has been read
// whole and checked.
#include "pc/unzip.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/archive.h"
#include "host/file_ops.h"
#include "host/held_files.h"
#include "host/hostfs.h"
#include "pc/core.h"
#include "pc/dos_console.h"
#include "pc/service.h"

namespace pc {
namespace {

constexpr size_t kNamesShown = 64;      // characters of a member's name in the report
constexpr int kRefusalsReported = 20;   // refusals reported one by one; the rest are counted

// What the report says about a member, one line each; after a number of refusals only
// their count, so that an archive of countless members does not fill the log.
class Report {
public:
    explicit Report(std::string* out) : out_(out) {}
    void line(const std::string& text) {
        if (out_) *out_ += text + "\n";
    }
    void refused(const std::string& name, const char* why) {
        if (++refusals_ <= kRefusalsReported) line("Refused: " + name + " (" + why + ")");
    }
    ~Report() {
        if (refusals_ > kRefusalsReported)
            line("Refused: " + std::to_string(refusals_ - kRefusalsReported) + " more members");
    }

private:
    std::string* out_;
    int refusals_ = 0;
};

// A member's name as the report shows it: no control characters reach the log or the
// sysop's screen, and a long name is cut.
std::string shownName(const char* name) { return host::archive::shownName(name, kNamesShown); }

using host::archive::plainName;

// Which of the names asked for a member's name is (any letter case), or -1.
int wantedIndex(const char* name, const std::vector<std::string>& wanted) {
    for (size_t i = 0; i < wanted.size(); ++i)
        if (::strcasecmp(name, wanted[i].c_str()) == 0) return int(i);
    return -1;
}

// Whether the names asked for can be extracted: some, not too many, each a plain name.
bool wantedValid(const std::vector<std::string>& wanted, std::string& why) {
    if (wanted.empty() || wanted.size() > kWantedLimit) {
        why = wanted.empty() ? "no member named" : "too many members named";
        return false;
    }
    for (const std::string& name : wanted)
        if (!plainName(name.c_str())) {
            why = "not a plain file name: " + shownName(name.c_str());
            return false;
        }
    return true;
}

}  // namespace

namespace {

// The archive of DOS name `archiveName`, no larger than the members asked for can make it.
std::unique_ptr<host::archive::Reader> openArchive(const char* archiveName, size_t wanted, std::string& why) {
    return host::archive::Reader::open(archiveName ? host::fs::resolve(archiveName) : std::string(),
                                       archiveLimit(wanted), "larger than the members asked for can be", why);
}

}  // namespace

int extractArchive(const char* archiveName, const std::vector<std::string>& wanted, std::string* reportText,
                   bool overwrite) {
    using Outcome = host::archive::Reader::Outcome;
    Report report(reportText);
    std::string why;
    std::unique_ptr<host::archive::Reader> archive;
    if (wantedValid(wanted, why)) archive = openArchive(archiveName, wanted.size(), why);
    if (!archive) {
        report.line(std::string("Cannot read archive ") + (archiveName ? archiveName : "") + ": " + why);
        return 2;
    }
    int result = 0;
    std::vector<bool> taken(wanted.size());
    const size_t count = archive->members();
    for (size_t i = 0; i < count; ++i) {
        const char* name = archive->name(i);
        std::string shown = shownName(name);
        if (!plainName(name)) {
            report.refused(shown, "not a plain file name");
            result = 1;
            continue;
        }
        int file = wantedIndex(name, wanted);
        if (file < 0) {
            report.refused(shown, "not asked for");
            result = 1;
            continue;
        }
        if (taken[size_t(file)]) {
            report.refused(shown, "a second member of that name");
            result = 1;
            continue;
        }
        taken[size_t(file)] = true;
        uint64_t size = 0;
        if (archive->statedSize(i, size) && size > kMemberLimit) {
            report.refused(shown, "larger than 16 MB");
            result = 1;
            continue;
        }
        // The file of that name in the current directory, found whatever its letter case.
        std::string target = host::fs::resolve(wanted[size_t(file)]);
        const host::fs::Standing standing = host::fs::standingAt(target);
        if (standing == host::fs::Standing::Directory) {
            report.line("Skipped: " + shown + " (a directory of that name exists)");
            result = 1;
            continue;
        }
        if (standing == host::fs::Standing::Other && !overwrite) {
            report.line("Skipped: " + shown + " (exists)");
            result = 1;
            continue;
        }
        const unsigned mode = host::fs::newFileMode(machine().heldFiles);
        switch (archive->extract(i, target, kMemberLimit, mode, [] { return hangupRequested(); }, why)) {
        case Outcome::Written: report.line("Extracting: " + shown); continue;
        case Outcome::TooLarge: report.refused(shown, "larger than 16 MB"); break;
        case Outcome::Failed: report.line("Failed: " + shown + " (" + why + ")"); break;
        case Outcome::Stopped: report.line("Stopped: the line has hung up"); return 1;
        }
        result = 1;
    }
    return result;
}

int memberSet(const char* archiveName, const std::vector<std::string>& wanted, std::string& why) {
    if (!wantedValid(wanted, why)) return -1;
    std::unique_ptr<host::archive::Reader> archive = openArchive(archiveName, wanted.size(), why);
    if (!archive) return -1;
    int found = 0;
    for (size_t i = 0; i < archive->members(); ++i) {
        const char* name = archive->name(i);
        const int file = name && plainName(name) ? wantedIndex(name, wanted) : -1;
        if (file >= 0) found |= 1 << file;
    }
    return found;
}

int unzipProgram(const std::vector<std::string>& args) {
    bool overwrite = false;
    const char* archive = nullptr;
    std::vector<std::string> wanted;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            if (a.find_first_of("oO", 1) != std::string::npos) overwrite = true;
        } else if (!archive) {
            archive = a.c_str();
        } else {
            wanted.push_back(a);
        }
    }
    if (!archive) {
        const std::string text = "PKUNZIP: no archive named\n";
        consoleWrite(text.data(), text.size(), true);
        return 2;
    }
    std::string report;
    int result = extractArchive(archive, wanted, &report, overwrite);
    if (result == 2) report = "PKUNZIP: " + report;
    consoleWrite(report.data(), report.size(), result == 2);
    return result;
}

}  // namespace pc
