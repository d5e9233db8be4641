#pragma once
// The program's console: standard input and output as DOS gives them.
#include <cstdarg>
#include <cstddef>

namespace crt {

// The console: the host's standard streams until the program sets up the local screen; from
// then on teletype output at the cursor in video memory and the local keyboard with echo;
// a log file when no sysop terminal is shown (never standard output, which may be the
// caller's line). Input at its end returns -1 / false.
namespace con {
void write(const char* text, size_t length);
void puts(const char* text);                     // no line end added
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* format, va_list args);
void errWrite(const char* text);                 // the console's error output
void perror(const char* prefix);                 // "prefix: <system text>\n" on the error output
int getch();                                     // one key without echo, -1 at end of input
int getche();                                    // one key with echo, -1 at end of input
// One line (without its line end), at most size-1 characters kept; false at end of input.
bool gets(char* buffer, size_t size);
bool inputEnded();
}  // namespace con

}  // namespace crt
