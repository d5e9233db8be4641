#pragma once
// The DOS file-system view: names resolved as DOS resolved them (backslash and slash, drive
// letters mapped to host directories, every component matched without regard to case), DOS
// text mode, and atomic replacement for files that hold what users cannot lose.
#include <cstddef>
#include <cstdio>
#include <string>

namespace pc {

// The host path for a DOS name. Existing components are found whatever their letter case;
// a component that does not exist keeps the name as written (so new files take that name).
std::string hostPath(const char* dosName);

// An open file stream of the DOS run time. Modes as fopen: "r", "w", "a", optional "+",
// "t" (text, the default) or "b" (byte). Text mode: CR LF reads as LF, 1Ah ends a read, LF
// writes as CR LF.
struct DosFile;

DosFile* fopen(const char* dosName, const char* mode);
// Opens for writing a file that replaces `dosName` as a whole when closed: written beside,
// flushed to disk, then renamed over the old one. If any write fails, or the file cannot be
// closed, fclose reports EOF and the old file stays as it was.
DosFile* fopenReplace(const char* dosName, const char* mode);
// Creates `dosName` only if it does not exist yet (exclusive creation); null otherwise.
DosFile* fopenExclusive(const char* dosName, const char* mode);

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

}  // namespace pc
