// The run time's file streams over the host's files: DOS text mode on top of byte I/O,
// atomic replacement and exclusive creation.
#include "pc/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "pc/host/hostfs.h"
#include "pc/service.h"

namespace pc {

// Gives the program C-style streams on host files, with the CR LF and 1Ah conventions applied
// here, byte by byte, on stdio streams opened in binary. An open call parses the mode, resolves
// the name and goes through adopt, which registers the stream in one shared list; fclose takes it
// off that list and frees it. Text reads go through fgetc and writes through writeBytes. A failed
// write is remembered in the stream until it is closed, so fclose can still report it, and a
// replacing stream then drops its temporary file instead of renaming it.
struct DosFile {
    FILE* fp = nullptr;
    bool text = true;
    bool endMark = false;     // a 1Ah was read: the file ends there for reads
    bool writeFailed = false;
    bool replacing = false;   // fopenReplace: written to `temporary`, renamed over `target`
    std::string temporary;
    std::string target;
};

namespace {

constexpr int kCtrlZ = 0x1A;

// Holds each stream from adopt until fclose, which is how fcloseall finds those the program left
// open.
std::vector<DosFile*>& openFiles() {
    static std::vector<DosFile*> files;
    return files;
}

struct Mode {
    char kind = 0;  // 'r', 'w' or 'a'
    bool update = false;
    bool text = true;
};

// Text is the default, and letters after the first come in any order: "r+b" and "rb+" give the
// same mode. If both t and b appear, the last one counts. An unknown letter refuses the whole
// mode.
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

// Creation and truncation happen here, in open; fdopen later truncates nothing, even for "wb".
int openFlags(const Mode& mode) {
    int access = mode.update ? O_RDWR : (mode.kind == 'r' ? O_RDONLY : O_WRONLY);
    switch (mode.kind) {
    case 'w': return access | O_CREAT | O_TRUNC;
    case 'a': return access | O_CREAT | O_APPEND;
    default: return access;
    }
}

// Asks for binary even for text streams, since the CR LF translation is done in this file.
const char* stdioMode(const Mode& mode) {
    switch (mode.kind) {
    case 'w': return mode.update ? "w+b" : "wb";
    case 'a': return mode.update ? "a+b" : "ab";
    default: return mode.update ? "r+b" : "rb";
    }
}

// Wraps an open descriptor in a stream of the given mode; closes it on failure.
DosFile* adopt(int fd, const Mode& mode) {
    struct stat st;
    // The host lets a directory be opened for reading, so it has to be caught after the open.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EACCES;  // DOS does not open a directory as a file
        return nullptr;
    }
    FILE* fp = ::fdopen(fd, stdioMode(mode));
    if (!fp) {
        // close may change errno, and the caller should see why fdopen failed.
        int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    auto* f = new DosFile;
    f->fp = fp;
    f->text = mode.text;
    openFiles().push_back(f);
    return f;
}

DosFile* openWith(const char* dosName, const char* modeText, int extraFlags) {
    servicePoint();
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
    int fd = ::open(path.c_str(), openFlags(mode) | extraFlags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return adopt(fd, mode);
}

void forget(DosFile* f) { std::erase(openFiles(), f); }

// The directory part of a host path ("." for a bare name).
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Ends a replacing stream: the new file takes the old one's place only when every byte
// reached the disk.
int finishReplace(DosFile* f) {
    // A write that failed at any time in the stream's life counts, even if later ones succeeded.
    bool ok = !f->writeFailed && !std::ferror(f->fp);
    if (std::fflush(f->fp) != 0) ok = false;
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (ok && ::fsync(::fileno(f->fp)) != 0) ok = false;
    int saved = errno;
    // Closed even after a failure, to release the descriptor; its errno is kept only if it is the
    // first failure.
    if (std::fclose(f->fp) != 0) {
        if (ok) saved = errno;
        ok = false;
    }
    if (ok && ::rename(f->temporary.c_str(), f->target.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(f->temporary.c_str());
        errno = saved;
        return EOF;
    }
    // Makes the rename itself last through a crash. The new file is already in place by now, so a
    // failure here is not reported.
    syncDirectory(directoryOf(f->target));
    return 0;
}

int rawPut(DosFile* f, int c) {
    if (std::putc(c, f->fp) == EOF) {
        f->writeFailed = true;
        return EOF;
    }
    return c;
}

// Writes `length` bytes as the stream's mode wants them; the number of source bytes taken.
size_t writeBytes(DosFile* f, const char* data, size_t length) {
    if (!f->text) {
        size_t n = std::fwrite(data, 1, length, f->fp);
        if (n != length) f->writeFailed = true;
        return n;
    }
    for (size_t i = 0; i < length; ++i) {
        // If the CR goes out but the LF fails, the newline is not counted as taken.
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

std::string hostPath(const char* dosName) { return dosName ? hostfs::resolve(dosName) : std::string(); }

DosFile* fopen(const char* dosName, const char* mode) { return openWith(dosName, mode, 0); }

DosFile* fopenExclusive(const char* dosName, const char* mode) {
    Mode parsed;
    // Reading is refused because O_CREAT would make an empty file just to read it.
    if (!parseMode(mode, parsed) || parsed.kind == 'r') {
        errno = EINVAL;
        return nullptr;
    }
    return openWith(dosName, mode, O_CREAT | O_EXCL);
}

DosFile* fopenReplace(const char* dosName, const char* modeText) {
    servicePoint();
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
    // Kept in the target's own directory because rename cannot cross file systems. For
    // "/bbs/user.dat" the pattern is "/bbs/.user.dat.XXXXXX".
    std::string temporary = directoryOf(target) + "/." + baseOf(target) + ".XXXXXX";
    // mkostemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The new file gets the old one's permissions, or those a new file would get.
    struct stat st;
    mode_t permissions;
    if (::stat(target.c_str(), &st) == 0) {
        permissions = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once. With 022, a new
        // file gets 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        permissions = 0666 & ~mask;
    }
    ::fchmod(fd, permissions);
    DosFile* f = adopt(fd, mode);
    if (!f) {
        ::unlink(name.data());
        return nullptr;
    }
    f->replacing = true;
    f->temporary = name.data();
    f->target = target;
    return f;
}

int fclose(DosFile* f) {
    if (!f) return EOF;
    servicePoint();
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
    // A copy, because fclose erases from the list while this loop runs.
    std::vector<DosFile*> all = openFiles();
    int closed = 0;
    for (DosFile* f : all) {
        fclose(f);
        ++closed;
    }
    return closed;
}

// In text mode a CR is dropped only directly before LF: CR CR LF reads as CR, then LF. The byte
// looked at after a lone CR is pushed back for the next call.
int fgetc(DosFile* f) {
    if (!f || f->endMark) return EOF;
    int c = std::getc(f->fp);
    if (!f->text || c == EOF) return c;
    if (c == kCtrlZ) {
        f->endMark = true;
        return EOF;
    }
    if (c != '\r') return c;
    int next = std::getc(f->fp);
    if (next == '\n') return '\n';
    if (next == EOF) {
        // Looking ahead is not yet a read that ran into the end.
        if (!std::ferror(f->fp)) std::clearerr(f->fp);
    } else {
        std::ungetc(next, f->fp);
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
    // With size 1 there is room only for the terminator, so the result is an empty string, not the
    // end of the file.
    if (n == 0 && size > 1) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int fputc(int c, DosFile* f) {
    if (!f) return EOF;
    char byte = char(c);
    // The cast keeps byte FFh as 255, distinct from EOF.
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
    // The arguments are walked twice, first to measure and then to format, and a va_list cannot be
    // reused after the first pass.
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
    if (!f->text) return std::fread(buffer, size, count, f->fp);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t total = size * count, n = 0;
    for (; n < total; ++n) {
        int c = fgetc(f);
        if (c == EOF) break;
        out[n] = (unsigned char)c;
    }
    // Only whole items count: 10 bytes read with size 4 give 2, though the last 2 bytes are in the
    // buffer and consumed.
    return n / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, DosFile* f) {
    if (!f || !buffer || size == 0 || count == 0) return 0;
    return writeBytes(f, static_cast<const char*>(buffer), size * count) / size;
}

int feof(DosFile* f) { return f && (f->endMark || std::feof(f->fp)) ? 1 : 0; }

int ferror(DosFile* f) { return f && (f->writeFailed || std::ferror(f->fp)) ? 1 : 0; }

// Offsets are the host file's bytes, so in text mode a line end counts as two. A successful seek
// lets reads go on after a 1Ah.
int fseek(DosFile* f, long offset, int whence) {
    if (!f) return -1;
    flushBeforeSeek(f);
    if (std::fseek(f->fp, offset, whence) != 0) return -1;
    f->endMark = false;
    return 0;
}

long ftell(DosFile* f) { return f ? std::ftell(f->fp) : -1L; }

void rewind(DosFile* f) {
    if (!f) return;
    flushBeforeSeek(f);
    // Clears the stdio error flag but not writeFailed, so an earlier failed write still shows in
    // ferror and fclose.
    std::rewind(f->fp);
    f->endMark = false;
}

}  // namespace pc
