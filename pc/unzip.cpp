// The built-in archive extractor: the members of a ZIP archive that its command line names,
// into the current directory. Only those are written, each within a size limit; each goes to
// a file beside its target first and takes the target's place once it has been read
// whole and checked.
#include "pc/unzip.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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
std::string shownName(const char* name) {
    if (!name) return "?";
    std::string shown;
    for (const char* p = name; *p && shown.size() < kNamesShown; ++p) {
        unsigned char c = (unsigned char)*p;
        shown += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    }
    if (std::strlen(name) > kNamesShown) shown += "...";
    return shown;
}

// A member name that is a plain file name in the current directory: no directory part, no
// drive letter, not "." or "..", no control characters.
bool plainName(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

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

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

enum class Outcome { Written, Refused, Failed, HungUp };

// Reads member `index` whole into a temporary file beside `target`, then renames it over;
// no more than kMemberLimit bytes are taken from it.
Outcome extractMember(zip_t* archive, zip_uint64_t index, const std::string& target, std::string& why) {
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (!member) {
        why = zip_strerror(archive);
        return Outcome::Failed;
    }
    std::string temporary;
    int fd = host::fs::createReplacement(target, temporary);
    if (fd < 0) {
        why = std::strerror(errno);
        zip_fclose(member);
        return Outcome::Failed;
    }
    ::fchmod(fd, host::fs::newFileMode(machine().heldFiles));

    Outcome outcome = Outcome::Written;
    uint64_t total = 0;
    char buffer[16384];
    for (;;) {
        if (hangupRequested()) {
            outcome = Outcome::HungUp;
            break;
        }
        zip_int64_t n = zip_fread(member, buffer, sizeof buffer);
        if (n < 0) {  // a damaged member (its checksum included)
            why = zip_file_strerror(member);
            outcome = Outcome::Failed;
            break;
        }
        if (n == 0) break;
        total += uint64_t(n);
        if (total > kMemberLimit) {
            why = "larger than 16 MB";
            outcome = Outcome::Refused;
            break;
        }
        if (!writeAll(fd, buffer, size_t(n))) {
            why = std::strerror(errno);
            outcome = Outcome::Failed;
            break;
        }
    }
    if (zip_fclose(member) != 0 && outcome == Outcome::Written) {
        why = "damaged member";
        outcome = Outcome::Failed;
    }
    bool ok = outcome == Outcome::Written;
    if (ok && ::fsync(fd) != 0) {
        why = std::strerror(errno);
        outcome = Outcome::Failed;
        ok = false;
    }
    // Renamed while still open: the open file's lock marks it as a live writer's until it
    // has its name.
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        why = std::strerror(errno);
        outcome = Outcome::Failed;
        ok = false;
    }
    if (!ok) ::unlink(temporary.c_str());
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);  // the data reached the disk already (fsync)
    }
    return outcome;
}

// The archive's directory is read whole into memory when it is opened; the numbers its end
// records give are looked at first. The archives it is given hold a few members.
constexpr uint64_t kMembersLimit = 1000;
constexpr uint64_t kDirectoryLimit = 1024 * 1024;

uint64_t little(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Whether every end record of the archive (there may be look-alikes in a comment) gives a
// number of members and a directory size within bounds.
bool directoryWithinBounds(int fd, uint64_t size) {
    constexpr uint64_t kEndRecord = 22, kLocator = 20, kEnd64 = 56, kTail = kEndRecord + 65535;
    const uint64_t tailSize = std::min(size, kTail);
    std::vector<unsigned char> tail(tailSize);
    if (::pread(fd, tail.data(), tailSize, off_t(size - tailSize)) != ssize_t(tailSize)) return false;
    for (uint64_t at = tailSize >= kEndRecord ? tailSize - kEndRecord + 1 : 0; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        if (little(end, 4) != 0x06054b50) continue;
        uint64_t members = little(end + 10, 2), directory = little(end + 12, 4);
        // Zip64: the true numbers stand in a record of their own, found by a locator.
        if (members == 0xFFFF || directory == 0xFFFFFFFF || little(end + 16, 4) == 0xFFFFFFFF) {
            unsigned char locator[kLocator], end64[kEnd64];
            uint64_t here = size - tailSize + at;
            if (here >= kLocator && ::pread(fd, locator, kLocator, off_t(here - kLocator)) == ssize_t(kLocator) &&
                little(locator, 4) == 0x07064b50) {
                uint64_t offset = little(locator + 8, 8);
                if (size < kEnd64 || offset > size - kEnd64 || ::pread(fd, end64, kEnd64, off_t(offset)) != ssize_t(kEnd64) ||
                    little(end64, 4) != 0x06064b50)
                    return false;
                members = little(end64 + 32, 8);
                directory = little(end64 + 40, 8);
            }
        }
        if (members > kMembersLimit || directory > kDirectoryLimit) return false;
    }
    return true;
}

// Opens the archive without blocking on a FIFO and only if it is a regular file of a size
// that the members asked for can have.
zip_t* openArchive(const std::string& path, size_t wanted, std::string& why) {
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(path.empty() ? ENOENT : errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a file";
        ::close(fd);
        return nullptr;
    }
    if (uint64_t(st.st_size) > archiveLimit(wanted)) {
        why = "larger than the members asked for can be";
        ::close(fd);
        return nullptr;
    }
    if (!directoryWithinBounds(fd, uint64_t(st.st_size))) {
        why = "more than 1,000 members";
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_CHECKCONS, &error);
    if (!archive) {
        ::close(fd);  // not taken over on failure
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
    }
    return archive;
}

}  // namespace

int extractArchive(const char* archiveName, const std::vector<std::string>& wanted, std::string* reportText,
                   bool overwrite) {
    Report report(reportText);
    std::string why;
    zip_t* archive = nullptr;
    if (wantedValid(wanted, why))
        archive = openArchive(archiveName ? host::fs::resolve(archiveName) : std::string(), wanted.size(), why);
    if (!archive) {
        report.line(std::string("Cannot read archive ") + (archiveName ? archiveName : "") + ": " + why);
        return 2;
    }
    int result = 0;
    std::vector<bool> taken(wanted.size());
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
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
        if (taken[file]) {
            report.refused(shown, "a second member of that name");
            result = 1;
            continue;
        }
        taken[file] = true;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > kMemberLimit) {
            report.refused(shown, "larger than 16 MB");
            result = 1;
            continue;
        }
        // The file of that name in the current directory, found whatever its letter case.
        std::string target = host::fs::resolve(wanted[size_t(file)]);
        struct stat existing;
        bool exists = ::lstat(target.c_str(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) {
            report.line("Skipped: " + shown + " (a directory of that name exists)");
            result = 1;
            continue;
        }
        if (exists && !overwrite) {
            report.line("Skipped: " + shown + " (exists)");
            result = 1;
            continue;
        }
        switch (extractMember(archive, zip_uint64_t(i), target, why)) {
        case Outcome::Written: report.line("Extracting: " + shown); continue;
        case Outcome::Refused: report.refused(shown, why.c_str()); break;
        case Outcome::Failed: report.line("Failed: " + shown + " (" + why + ")"); break;
        case Outcome::HungUp:
            report.line("Stopped: the line has hung up");
            zip_discard(archive);
            return 1;
        }
        result = 1;
    }
    zip_discard(archive);
    return result;
}

int memberSet(const char* archiveName, const std::vector<std::string>& wanted, std::string& why) {
    if (!wantedValid(wanted, why)) return -1;
    zip_t* archive = openArchive(archiveName ? host::fs::resolve(archiveName) : std::string(), wanted.size(), why);
    if (!archive) return -1;
    int found = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        const int file = name && plainName(name) ? wantedIndex(name, wanted) : -1;
        if (file >= 0) found |= 1 << file;
    }
    zip_discard(archive);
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
