#pragma once
// The ground every fuzz harness stands on: one machine per process, booted at the first
// input (scripted console, virtual clock, no caller's line) and working in a scratch
// directory of its own; files written from the input; and the check that stops the run
// loudly when an invariant breaks, under libFuzzer and in the corpus replay alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Boots the machine and enters the scratch directory, once per process.
void BootOnce();

// The scratch directory (the machine's current directory) as a host path.
const std::string& ScratchDir();

// Writes `bytes` as the file `name` in the scratch directory (replacing it).
void WriteFile(const char* name, std::string_view bytes);
inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
    WriteFile(name, std::string_view(reinterpret_cast<const char*>(data), size));
}
// The whole file `name` of the scratch directory; `found` tells whether it was there.
std::string ReadFile(const char* name, bool* found = nullptr);
void RemoveFile(const char* name);

// Forgets what the program wrote on the scripted console (it would grow without end).
void ClearConsole();

// Whether the `size`-byte field holds a terminated string.
inline bool Terminated(const char* field, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (field[i] == '\0') return true;
    return false;
}

[[noreturn]] void Fail(const char* file, int line, const char* what, const std::string& detail);

}  // namespace fuzz

// Stops the run (abort: libFuzzer keeps the input, the replay test fails) when `cond` is false.
#define FUZZ_CHECK(cond) FUZZ_CHECK_MSG(cond, std::string())
#define FUZZ_CHECK_MSG(cond, detail)                                           \
    do {                                                                       \
        if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond, (detail));        \
    } while (0)
