// ZIP archives read with libzip, within bounds that an archive from outside cannot pass: its
// size, the number of its members and the size of its directory (read whole into memory when
// it is opened) are checked before libzip sees it, and a member is taken only up to a limit.
#include "host/archive.h"

#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/held_files.h"

namespace host::archive {
namespace {

uint64_t little(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}


using Outcome = Reader::Outcome;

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

// Reads member `index` whole into a temporary file beside `target`, then renames it over;
// no more than `limit` bytes are taken from it.
Outcome inflate(zip_t* archive, zip_uint64_t index, const std::string& target, uint64_t limit, unsigned mode,
                const std::function<bool()>& stop, std::string& why) {
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (!member) {
        why = zip_strerror(archive);
        return Outcome::Failed;
    }
    std::string temporary;
    int fd = fs::createReplacement(target, temporary);
    if (fd < 0) {
        why = std::strerror(errno);
        zip_fclose(member);
        return Outcome::Failed;
    }
    ::fchmod(fd, mode);

    Outcome outcome = Outcome::Written;
    uint64_t total = 0;
    char buffer[32768];  // a question file at one read and one write
    for (;;) {
        if (stop()) {
            outcome = Outcome::Stopped;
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
        if (total > limit) {
            outcome = Outcome::TooLarge;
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

// libzip turns each member's DOS time into a time_t with mktime, which reads the zone file
// again at every call while TZ is unset. Naming that same file once spares the reads; the
// local time stays the host's.
void settleTimeZone() {
    static const bool settled = [] {
        if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
        return true;
    }();
    (void)settled;
}

// Archives up to this size are read whole when opened (the question archive is some tens
// of kilobytes); larger ones are read from the file as libzip asks.
constexpr uint64_t kReadWholeLimit = 1024 * 1024;

// The archive of `size` bytes on `fd`, read into memory that the archive then owns; null
// with `error` set when it cannot be read (a file that shrinks meanwhile reads as damaged).
zip_t* openInMemory(int fd, size_t size, int& error) {
    zip_error_t ze;
    zip_error_init(&ze);
    if (size == 0) {  // nothing to own: libzip keeps no empty buffer, and would not free it
        zip_source_t* empty = zip_source_buffer_create(nullptr, 0, 0, &ze);
        zip_t* archive = empty ? zip_open_from_source(empty, ZIP_CHECKCONS | ZIP_RDONLY, &ze) : nullptr;
        if (empty && !archive) zip_source_free(empty);
        error = zip_error_code_zip(&ze);
        zip_error_fini(&ze);
        return archive;
    }
    void* data = std::malloc(size);
    if (!data) {
        error = ZIP_ER_MEMORY;
        return nullptr;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(data) + got, size - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got < size) {
        std::free(data);
        error = ZIP_ER_READ;
        return nullptr;
    }
    zip_source_t* source = zip_source_buffer_create(data, size, 1, &ze);  // frees `data` when done
    if (!source) {
        std::free(data);
        error = zip_error_code_zip(&ze);
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &ze);
    if (!archive) {
        zip_source_free(source);
        error = zip_error_code_zip(&ze);
    }
    zip_error_fini(&ze);
    return archive;
}

zip_t* openArchive(const std::string& path, uint64_t sizeLimit, const char* tooLarge, std::string& why) {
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
    if (uint64_t(st.st_size) > sizeLimit) {
        why = tooLarge;
        ::close(fd);
        return nullptr;
    }
    if (!directoryWithinBounds(fd, uint64_t(st.st_size))) {
        why = "more than 1,000 members";
        ::close(fd);
        return nullptr;
    }
    settleTimeZone();
    int error = 0;
    zip_t* archive = nullptr;
    if (uint64_t(st.st_size) <= kReadWholeLimit) {
        // Read at once: libzip then seeks in memory, not with a system call for each look.
        archive = openInMemory(fd, size_t(st.st_size), error);
        ::close(fd);
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        archive = zip_fdopen(fd, ZIP_CHECKCONS, &error);
        if (!archive) ::close(fd);  // not taken over on failure
    }
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
    }
    return archive;
}

}  // namespace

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

std::string shownName(const char* name, size_t limit) {
    if (!name) return "?";
    std::string shown;
    for (const char* p = name; *p && shown.size() < limit; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        shown += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    }
    if (std::strlen(name) > limit) shown += "...";
    return shown;
}

bool plainName(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::unique_ptr<Reader> Reader::open(const std::string& path, uint64_t sizeLimit, const char* tooLarge, std::string& why) {
    zip_t* zip = openArchive(path, sizeLimit, tooLarge, why);
    if (!zip) return nullptr;
    return std::unique_ptr<Reader>(new Reader(zip));
}

Reader::~Reader() { zip_discard(zip_); }

size_t Reader::members() const {
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    return count > 0 ? size_t(count) : 0;
}

const char* Reader::name(size_t index) const { return zip_get_name(zip_, zip_uint64_t(index), 0); }

bool Reader::statedSize(size_t index, uint64_t& size) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    size = st.size;
    return true;
}

Outcome Reader::extract(size_t index, const std::string& target, uint64_t limit, unsigned mode,
                        const std::function<bool()>& stop, std::string& why) {
    return inflate(zip_, zip_uint64_t(index), target, limit, mode, stop, why);
}

}  // namespace host::archive
