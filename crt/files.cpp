// The run time's file streams over the host's files: DOS text mode on top of byte I/O,
// atomic replacement and exclusive creation, bounded reads, and the run's own temporary
// and held files.
#include "crt/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crt/state.h"
#include "host/held_files.h"
#include "host/hostfs.h"
#include "host/signals.h"
#include "pc/core.h"
#include "pc/service.h"

namespace crt {

struct DosFile {
    FILE* fp = nullptr;
    bool text = true;
    bool endMark = false;     // a 1Ah was read: the file ends there for reads
    bool limitReached = false;  // the stream has read all it may
    long bytesRead = 0;
    long hangupMark = -1;     // bytesRead when a hang-up signal was first seen
    bool writeFailed = false;
    bool replacing = false;   // fopenReplace: written to `temporary`, renamed over `target`
    std::string temporary;
    std::string target;
    std::unique_ptr<char[]> buffer;  // the stream's buffer, given to it when it was opened
};

namespace {

constexpr int kCtrlZ = 0x1A;

std::vector<DosFile*>& openFiles() { return state().open; }

host::fs::HeldFiles& held() { return pc::machine().heldFiles; }

struct Mode {
    char kind = 0;  // 'r', 'w' or 'a'
    bool update = false;
    bool text = true;
};

bool parseMode(const char* text, Mode& mode) {
    if (!text || (text[0] != 'r' && text[0] != 'w' && text[0] != 'a')) return false;
    mode.kind = text[0];
    for (const char* p = text + 1; *p; ++p) {
        switch (*p) {
        case '+': mode.update = true; break;
        case 't': mode.text = true; break;
        case 'b': mode.text = false; break;
        default: return false;
        }
    }
    return true;
}

int openFlags(const Mode& mode) {
    int access = mode.update ? O_RDWR : (mode.kind == 'r' ? O_RDONLY : O_WRONLY);
    switch (mode.kind) {
    case 'w': return access | O_CREAT | O_TRUNC;
    case 'a': return access | O_CREAT | O_APPEND;
    default: return access;
    }
}

const char* stdioMode(const Mode& mode) {
    switch (mode.kind) {
    case 'w': return mode.update ? "w+b" : "wb";
    case 'a': return mode.update ? "a+b" : "ab";
    default: return mode.update ? "r+b" : "rb";
    }
}

bool reads(const Mode& mode) { return mode.kind == 'r' || mode.update; }

// Wraps descriptor `fd`, opened with `flags`, in a stream of the given mode; closes it on
// failure. A stream that reads takes only a regular file: a FIFO, device or socket could hold
// it without end.
DosFile* adopt(int fd, const Mode& mode, int flags) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (reads(mode) && !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EACCES;  // DOS does not open a directory as a file
        return nullptr;
    }
    // Opened without blocking so that a FIFO cannot hold the open; what follows blocks as
    // files do. A regular file's reads and writes never heed the flag.
    if ((flags & O_NONBLOCK) && !S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* fp = ::fdopen(fd, stdioMode(mode));
    if (!fp) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    auto* f = new DosFile;
    f->fp = fp;
    f->text = mode.text;
    if (S_ISREG(st.st_mode)) {
        // The buffer the C library would choose for the file, given now so that it need not
        // look at the file again to choose it.
        const size_t size = st.st_blksize > 0 && st.st_blksize < BUFSIZ ? size_t(st.st_blksize) : size_t(BUFSIZ);
        f->buffer = std::make_unique<char[]>(size);
        std::setvbuf(fp, f->buffer.get(), _IOFBF, size);
    }
    openFiles().push_back(f);
    return f;
}

DosFile* openWith(const char* dosName, const char* modeText, int extraFlags, mode_t permissions = 0666) {
    pc::servicePoint();
    Mode mode;
    if (!dosName || !parseMode(modeText, mode)) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path = hostPath(dosName);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const int flags = openFlags(mode) | extraFlags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), flags, permissions);
    if (fd < 0) return nullptr;
    return adopt(fd, mode, flags);
}

void forget(DosFile* f) { std::erase(openFiles(), f); }

// Ends a replacing stream: the new file takes the old one's place only when every byte
// reached the disk.
int finishReplace(DosFile* f) {
    bool ok = !f->writeFailed && !std::ferror(f->fp);
    if (std::fflush(f->fp) != 0) ok = false;
    if (ok && ::fsync(::fileno(f->fp)) != 0) ok = false;
    // The lock goes with the last descriptor: a second one keeps the file marked as a live
    // writer's until it has taken the target's place.
    int saved = errno;
    int lock = ::dup(::fileno(f->fp));
    if (std::fclose(f->fp) != 0) {
        if (ok) saved = errno;
        ok = false;
    }
    if (ok && ::rename(f->temporary.c_str(), f->target.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) ::unlink(f->temporary.c_str());
    if (lock >= 0) ::close(lock);
    if (!ok) {
        errno = saved;
        return EOF;
    }
    host::fs::syncDirectory(host::fs::directoryOf(f->target));
    return 0;
}

// How many more bytes the stream may read: what is left of its limit and, once a hang-up
// signal has come, of what it may read after that.
long readAllowance(DosFile* f) {
    long left = kReadLimit - f->bytesRead;
    if (host::signals::hangupRequested()) {
        if (f->hangupMark < 0) f->hangupMark = f->bytesRead;
        left = std::min(left, f->hangupMark + kReadAfterHangup - f->bytesRead);
    }
    return std::max(left, 0L);
}

// One byte from the host file, within the stream's allowance.
int rawGet(DosFile* f) {
    // Below the limit and with no hang-up signal the allowance is left: asked at every byte.
    const bool plain = f->bytesRead < kReadLimit && !host::signals::hangupRequested();
    if (!plain && readAllowance(f) == 0) {
        f->limitReached = true;
        return EOF;
    }
    // The program's streams are its own: no other thread takes the stream's lock.
    int c = getc_unlocked(f->fp);
    if (c != EOF) ++f->bytesRead;
    pc::machine().idle.moved();  // a byte read is progress
    return c;
}

void unget(DosFile* f, int c) {
    if (std::ungetc(c, f->fp) != EOF) --f->bytesRead;
}

int rawPut(DosFile* f, int c) {
    pc::machine().idle.moved();  // a byte written is progress
    if (putc_unlocked(c, f->fp) == EOF) {
        f->writeFailed = true;
        return EOF;
    }
    return c;
}

// Writes `length` bytes as the stream's mode wants them; the number of source bytes taken.
size_t writeBytes(DosFile* f, const char* data, size_t length) {
    if (!f->text) {
        pc::machine().idle.moved();
        size_t n = std::fwrite(data, 1, length, f->fp);
        if (n != length) f->writeFailed = true;
        return n;
    }
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '\n' && rawPut(f, '\r') == EOF) return i;
        if (rawPut(f, (unsigned char)data[i]) == EOF) return i;
    }
    return length;
}

// Output still buffered goes out before a seek; a failure there is a failed write.
void flushBeforeSeek(DosFile* f) {
    if (std::fflush(f->fp) != 0) f->writeFailed = true;
}

}  // namespace

std::string hostPath(const char* dosName) { return dosName ? host::fs::resolve(dosName) : std::string(); }

DosFile* fopen(const char* dosName, const char* mode) { return openWith(dosName, mode, 0); }

DosFile* fopenExclusive(const char* dosName, const char* mode) {
    Mode parsed;
    if (!parseMode(mode, parsed) || parsed.kind == 'r') {
        errno = EINVAL;
        return nullptr;
    }
    return openWith(dosName, mode, O_CREAT | O_EXCL);
}

DosFile* fopenPrivate(const char* dosName, const char* mode) {
    Mode parsed;
    if (!parseMode(mode, parsed) || parsed.kind == 'r') {
        errno = EINVAL;
        return nullptr;
    }
    return openWith(dosName, mode, O_CREAT | O_EXCL, 0600);
}

DosFile* fopenNoFollow(const char* dosName, const char* mode) { return openWith(dosName, mode, O_NOFOLLOW); }

DosFile* fopenReplace(const char* dosName, const char* modeText) {
    pc::servicePoint();
    Mode mode;
    if (!dosName || !parseMode(modeText, mode) || mode.kind != 'w') {
        errno = EINVAL;
        return nullptr;
    }
    std::string target = hostPath(dosName);
    if (target.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // Never through a link (its target may lie anywhere, and a shared file would split off
    // unnoticed), never over what is not a file.
    struct stat st;
    bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        errno = EACCES;
        return nullptr;
    }
    std::string temporary;
    int fd = host::fs::createReplacement(target, temporary);
    if (fd < 0) return nullptr;
    // The new file gets the old one's permissions, or those a new file would get.
    ::fchmod(fd, exists ? st.st_mode & 07777 : newFileMode());
    DosFile* f = adopt(fd, mode, O_RDWR);  // as createReplacement opened it
    if (!f) {
        ::unlink(temporary.c_str());
        return nullptr;
    }
    f->replacing = true;
    f->temporary = temporary;
    f->target = target;
    return f;
}

int fclose(DosFile* f) {
    if (!f) return EOF;
    pc::servicePoint();
    forget(f);
    int result;
    if (f->replacing) {
        result = finishReplace(f);
    } else {
        bool ok = !f->writeFailed;
        if (std::fclose(f->fp) != 0) ok = false;
        result = ok ? 0 : EOF;
    }
    delete f;
    return result;
}

int fcloseall() {
    std::vector<DosFile*> all = openFiles();
    int closed = 0;
    for (DosFile* f : all) {
        fclose(f);
        ++closed;
    }
    return closed;
}

int fgetc(DosFile* f) {
    if (!f || f->endMark) return EOF;
    int c = rawGet(f);
    if (!f->text || c == EOF) return c;
    if (c == kCtrlZ) {
        f->endMark = true;
        return EOF;
    }
    if (c != '\r') return c;
    int next = rawGet(f);
    if (next == '\n') return '\n';
    if (next == EOF) {
        // Looking ahead is not yet a read that ran into the end.
        if (!std::ferror(f->fp)) std::clearerr(f->fp);
        f->limitReached = false;
    } else {
        unget(f, next);
    }
    return '\r';
}

char* fgets(char* buffer, int size, DosFile* f) {
    if (!f || !buffer || size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = fgetc(f);
        if (c == EOF) break;
        buffer[n++] = char(c);
        if (c == '\n') break;
    }
    if (n == 0 && size > 1) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int fputc(int c, DosFile* f) {
    if (!f) return EOF;
    char byte = char(c);
    return writeBytes(f, &byte, 1) == 1 ? (unsigned char)byte : EOF;
}

int fputs(const char* s, DosFile* f) {
    if (!f || !s) return EOF;
    size_t length = std::char_traits<char>::length(s);
    return writeBytes(f, s, length) == length ? 0 : EOF;
}

int fprintf(DosFile* f, const char* format, ...) {
    if (!f || !format) return -1;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        return -1;
    }
    std::vector<char> text(size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return writeBytes(f, text.data(), size_t(length)) == size_t(length) ? length : -1;
}

size_t fread(void* buffer, size_t size, size_t count, DosFile* f) {
    if (!f || !buffer || size == 0 || count == 0) return 0;
    if (!f->text) {
        size_t allowed = std::min(count, size_t(readAllowance(f)) / size);
        if (allowed < count) f->limitReached = true;
        size_t n = std::fread(buffer, size, allowed, f->fp);
        f->bytesRead += long(n * size);
        pc::machine().idle.moved();
        return n;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    size_t total = size * count, n = 0;
    for (; n < total; ++n) {
        int c = fgetc(f);
        if (c == EOF) break;
        out[n] = (unsigned char)c;
    }
    return n / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, DosFile* f) {
    if (!f || !buffer || size == 0 || count == 0) return 0;
    return writeBytes(f, static_cast<const char*>(buffer), size * count) / size;
}

int feof(DosFile* f) { return f && (f->endMark || f->limitReached || std::feof(f->fp)) ? 1 : 0; }

int ferror(DosFile* f) { return f && (f->writeFailed || std::ferror(f->fp)) ? 1 : 0; }

int fseek(DosFile* f, long offset, int whence) {
    if (!f) return -1;
    flushBeforeSeek(f);
    if (std::fseek(f->fp, offset, whence) != 0) return -1;
    f->endMark = false;  // what the stream has read still counts against its limit
    f->limitReached = false;
    return 0;
}

long ftell(DosFile* f) { return f ? std::ftell(f->fp) : -1L; }

void rewind(DosFile* f) {
    if (!f) return;
    flushBeforeSeek(f);
    std::rewind(f->fp);
    f->endMark = false;
    f->limitReached = false;
}

// ---- Files held by this run

unsigned newFileMode() { return host::fs::newFileMode(held()); }

int removeStaleReplacements(const char* dosName) {
    if (!dosName) return 0;
    // The lookup of the name has just learnt what its directory holds: no second read.
    const host::fs::DirectoryListings::Names* names = nullptr;
    const std::string target = host::fs::resolve(dosName, &names);
    return host::fs::removeStaleReplacements(target, names);
}

int removeStaleReplacements(std::initializer_list<const char*> dosNames) {
    host::fs::LookupsTogether together;
    int removed = 0;
    for (const char* name : dosNames) removed += removeStaleReplacements(name);
    return removed;
}

int holdFile(const char* dosName) {
    const std::string path = hostPath(dosName);
    return path.empty() ? -1 : host::fs::holdFile(held(), path);
}

bool appendHeldFile(int handle, const std::string& bytes) { return host::fs::appendHeldFile(held(), handle, bytes); }

bool removeHeldFile(int handle) { return host::fs::removeHeldFile(held(), handle); }

}  // namespace crt
