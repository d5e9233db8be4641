#pragma once
// The DOS file-system view: names resolved as DOS resolved them (backslash and slash, drive
// letters mapped to host directories, every component matched without regard to case), DOS
// text mode, and atomic replacement for files that hold what users cannot lose.
//
// Files in a door's directory may mean harm: no open waits (a FIFO opens without blocking),
// a stream opened for reading takes only a regular file, and no stream reads without end.
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

namespace crt {

// The host path for a DOS name. Existing components are found whatever their letter case;
// a component that does not exist keeps the name as written (so new files take that name).
std::string hostPath(const char* dosName);

// An open file stream of the DOS run time. Modes as fopen: "r", "w", "a", optional "+",
// "t" (text, the default) or "b" (byte). Text mode: CR LF reads as LF, 1Ah ends a read, LF
// writes as CR LF.
struct DosFile;

// A stream reads at most this many bytes in all (the largest of the game's files, a
// question file, is limited to this size); further reads find the end of the file.
constexpr long kReadLimit = 16L * 1024 * 1024;
// After a hang-up signal (SIGHUP, SIGTERM) a stream reads at most this many bytes more, so
// that a loop over a file's bytes ends soon and the door's end is not held up.
constexpr long kReadAfterHangup = 64L * 1024;

// Opens without blocking. A mode that reads ("r", or any "+") takes only a regular file: a
// directory, FIFO, device or socket of that name fails with EACCES, as DOS failed to open
// a directory. A mode that only writes takes what the name names (a bulletin path may be a
// device), but a FIFO without a reader fails (ENXIO) instead of waiting.
DosFile* fopen(const char* dosName, const char* mode);
// Opens for writing a file that replaces `dosName` as a whole when closed: written beside,
// flushed to disk, then renamed over the old one. If any write fails, or the file cannot be
// closed, fclose reports EOF and the old file stays as it was. A name that is a symbolic
// link is refused (ELOOP), and so is one that names anything but a regular file (EACCES):
// the link's target or the special file stays as it is.
DosFile* fopenReplace(const char* dosName, const char* mode);
// Creates `dosName` only if it does not exist yet (exclusive creation); null otherwise.
DosFile* fopenExclusive(const char* dosName, const char* mode);
// As fopenExclusive, the new file readable and writable by its owner alone (a secret key).
DosFile* fopenPrivate(const char* dosName, const char* mode);
// As fopen, but a name that is a symbolic link fails (ELOOP) instead of opening what it
// points to: for files that others deliver into a directory.
DosFile* fopenNoFollow(const char* dosName, const char* mode);

int fclose(DosFile* f);       // 0, or EOF on failure
int fcloseall();              // closes every stream the program opened; their number
int fgetc(DosFile* f);        // EOF at the end
char* fgets(char* buffer, int size, DosFile* f);
int fputc(int c, DosFile* f);
int fputs(const char* s, DosFile* f);
int fprintf(DosFile* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
size_t fread(void* buffer, size_t size, size_t count, DosFile* f);
size_t fwrite(const void* buffer, size_t size, size_t count, DosFile* f);
int feof(DosFile* f);
int ferror(DosFile* f);
int fseek(DosFile* f, long offset, int whence);
long ftell(DosFile* f);
void rewind(DosFile* f);

int remove(const char* dosName);   // 0, or -1
int rename(const char* oldName, const char* newName);

// DOS get-file-attributes (int 21h, 4300h): the attribute byte, or -1 when the file does
// not exist.
int fileAttributes(const char* dosName);

// ---- Directories: make one, and find what one holds (int 21h 39h, 4Eh and 4Fh)

int mkdir(const char* dosName);  // 0, or -1 (an existing name fails with EEXIST)

// Attribute bits of a directory entry, as DOS gives them.
constexpr int FA_RDONLY = 0x01;
constexpr int FA_HIDDEN = 0x02;  // a host name that begins with a dot
constexpr int FA_SYSTEM = 0x04;  // a host entry that is neither file nor directory: a
                                 // symbolic link, FIFO, device or socket
constexpr int FA_DIREC = 0x10;
constexpr int FA_ARCH = 0x20;    // a regular file

// One entry found. DOS kept the search in reserved bytes of this block; here it is the
// open directory, closed when the last copy of the block goes.
struct ffblk {
    int ff_attrib = 0;
    unsigned short ff_ftime = 0, ff_fdate = 0;  // DOS-packed local time of the last change
    long ff_fsize = 0;
    char ff_name[256] = {};  // the host's long name (no 8.3 form)
    std::shared_ptr<void> ff_reserved;
};

// The first entry that matches `pattern` (a directory's DOS name, a backslash or slash, and
// a last component with * and ?, matched without regard to case; "*.*" matches every name).
// Plain files always count; hidden, system and directory entries only when `attrib` asks
// for them. "." and "..", and names that no DOS name can reach (one that holds a
// backslash), are never found. 0, or -1 with errno ENOENT when nothing (more) matches.
int findfirst(const char* pattern, ffblk* found, int attrib);
int findnext(ffblk* found);

// ---- Files held by this run

// The permissions a new file of the program gets: 0666 less the process's umask, so that the
// game's files are as shareable as the sysop's umask makes them (a group of per-node users
// can all write them under a umask of 002). Read without changing the umask.
unsigned newFileMode();

// Removes what replacing `dosName` left beside it when a program was killed meanwhile: the
// files named as a replacing stream's file is named beside its target (the name in any letter case) that no live
// writer holds. Nothing else is touched. Returns how many were removed.
int removeStaleReplacements(const char* dosName);
// The same for each of `dosNames`, their directories looked at once for all of them.
int removeStaleReplacements(std::initializer_list<const char*> dosNames);

// A file this run has made and removes at its end, such as a lock file. The handle keeps
// the file's identity: removeHeldFile removes the name only while it still names that same
// file, never one made since by another program. -1 when the file cannot be held.
int holdFile(const char* dosName);
// Appends `bytes` to a held file opened for writing; false when they could not all be written.
bool appendHeldFile(int handle, const std::string& bytes);
bool removeHeldFile(int handle);

}  // namespace crt
