#pragma once
// Conversions and file handling shared by the door configuration reader and the drop-file
// readers.
#include <cstdint>
#include <string>

// The leading decimal value of `text`: leading white space and a sign allowed, 0 when the
// text does not begin with a number. Digits beyond the 32-bit range wrap (the low 32 bits
// are kept), so an absurd value can never overflow.
int32_t LeadingNumber(const char* text);
// The low 16 bits of a value, taken as a signed number.
inline int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
// A port line: the number from the fourth character on ("COM2:" gives 2). A line of fewer
// than three characters holds no number (0).
int16_t PortNumber(const char* line);
// Upper-cases the ASCII letters of `text` in place; returns `text`.
char* UpperCase(char* text);

// Starts reading the drop file `name` in `doorfilepath`: names it in `gfilename`, tests that
// it exists and opens it into `gfile` with `mode` ("rt" or "rb"). A missing or unopenable
// file ends the program with exit code 1.
void OpenDropFile(const char* name, const char* mode);
// Closes `gfile`.
void CloseReadFile();
// Ends the program with the read-error message naming `gfilename`.
[[noreturn]] void ReadError();

// A text drop file's reader is at line `n` of the `wanted` it reads (dropfile_shape.cpp); the
// read error of a file that ends too soon then names the line that is missing.
void ReadingLine(int n, int wanted);
// "line 12 is missing (the door reads lines 1 to 36)" once, or empty outside a reader.
std::string MissingLine();
// A line of DOOR.SYS that the door reads as a port or a number and that holds none is named in
// the log, with what it must hold (the reading goes on: it counts as 0).
void CheckDoorSysLine(int n, const char* line);
