#include "fuzz/support/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/console.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "crt/runtime.h"

namespace fuzz {

namespace {

std::string g_dir;

void RemoveScratch() {
    if (g_dir.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(g_dir, ignored);
}

// A private directory, in memory when the host offers it: the harnesses write a file per
// input, and a disk would be the slowest part of the run.
std::string MakeScratch() {
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/zqn-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data())) return pattern;
    }
    std::fprintf(stderr, "fuzz: cannot make a scratch directory\n");
    std::abort();
}

}  // namespace

void BootOnce() {
    static bool booted = false;
    if (booted) return;
    booted = true;
    g_dir = MakeScratch();
    std::filesystem::current_path(g_dir);
    std::atexit(RemoveScratch);

    pc::MachineConfig c;
    c.console = pc::ConsoleKind::Scripted;
    c.virtualClock = true;
    c.clockStart = pc::DateTime{1995, 3, 18, 14, 0, 0, 0};
    // The scripted console can always answer; a wait for a key that never comes ends
    // through the door's own limits on the virtual clock.
    c.unansweredLimitMs = 0;
    pc::boot(c);
    crt::resetRuntime();
}

const std::string& ScratchDir() { return g_dir; }

void WriteFile(const char* name, std::string_view bytes) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) Fail(__FILE__, __LINE__, "cannot write a file", name);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string ReadFile(const char* name, bool* found) {
    std::string bytes;
    std::FILE* f = std::fopen(name, "rb");
    if (found) *found = f != nullptr;
    if (!f) return bytes;
    char chunk[16384];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

void RemoveFile(const char* name) { ::unlink(name); }

void ClearConsole() { pc::scriptedOutput().clear(); }

void Fail(const char* file, int line, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s%s%s\n", file, line, what,
                 detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stderr);
    RemoveScratch();  // abort skips the at-exit list
    std::abort();
}

}  // namespace fuzz
