// The built-in archive extractor: every member of a ZIP archive into the current directory.
// Only plain file names are written; each member goes to a file beside its target first and
// takes the target's place once it has been read whole and checked.
#include "pc/unzip.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>

#include "pc/dos.h"
#include "pc/fs.h"

namespace pc {
namespace {

void note(std::string* report, const std::string& line) {
    if (report) *report += line + "\n";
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

// Reads member `index` whole into a temporary file beside `target`, then renames it over.
bool extractMember(zip_t* archive, zip_uint64_t index, const std::string& target, std::string& why) {
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (!member) {
        why = zip_strerror(archive);
        return false;
    }
    std::string temporary = target + ".XXXXXX";
    size_t slash = target.rfind('/');
    temporary.insert(slash == std::string::npos ? 0 : slash + 1, ".");
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        zip_fclose(member);
        return false;
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    bool ok = true;
    char buffer[16384];
    for (;;) {
        zip_int64_t n = zip_fread(member, buffer, sizeof buffer);
        if (n < 0) {  // a damaged member (its checksum included)
            why = zip_file_strerror(member);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!writeAll(fd, buffer, size_t(n))) {
            why = std::strerror(errno);
            ok = false;
            break;
        }
    }
    if (zip_fclose(member) != 0 && ok) {
        why = "damaged member";
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(name.data(), target.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(name.data());
    return ok;
}

}  // namespace

int extractArchive(const char* archiveName, std::string* report, bool overwrite) {
    std::string path = archiveName ? hostPath(archiveName) : std::string();
    int error = ZIP_ER_NOENT;
    zip_t* archive = path.empty() ? nullptr : zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        note(report, std::string("Cannot read archive ") + (archiveName ? archiveName : "") + ": " +
                         zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return 2;
    }
    int result = 0;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        std::string shown = name ? name : "?";
        if (!plainName(name)) {
            note(report, "Refused: " + shown + " (not a plain file name)");
            result = 1;
            continue;
        }
        // The member's file in the current directory, found whatever its letter case.
        std::string target = hostPath(name);
        struct stat st;
        bool exists = ::lstat(target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            note(report, "Skipped: " + shown + " (a directory of that name exists)");
            result = 1;
            continue;
        }
        if (exists && !overwrite) {
            note(report, "Skipped: " + shown + " (exists)");
            result = 1;
            continue;
        }
        std::string why;
        if (extractMember(archive, zip_uint64_t(i), target, why)) {
            note(report, "Extracting: " + shown);
        } else {
            note(report, "Failed: " + shown + " (" + why + ")");
            result = 1;
        }
    }
    zip_discard(archive);
    return result;
}

int unzipProgram(const std::vector<std::string>& args) {
    bool overwrite = false;
    const char* archive = nullptr;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            if (a.find_first_of("oO", 1) != std::string::npos) overwrite = true;
        } else if (!archive) {
            archive = a.c_str();
        }
    }
    if (!archive) {
        con::errWrite("PKUNZIP: no archive named\n");
        return 2;
    }
    std::string report;
    int result = extractArchive(archive, &report, overwrite);
    if (result == 2)
        con::errWrite(("PKUNZIP: " + report).c_str());
    else
        con::write(report.data(), report.size());
    return result;
}

}  // namespace pc
