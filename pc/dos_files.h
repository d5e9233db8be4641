#pragma once
// The run time's table of open streams, and the files this run holds (made by it, removed at
// its end).
#include <signal.h>

#include <vector>

namespace pc {

struct DosFile;

class DosFiles {
public:
    static constexpr int kHeld = 4;
    // Fixed storage: a fatal signal's handler reads it.
    struct HeldFile {
        int directory = -1;  // O_PATH descriptors: they keep the file's identity, open nothing
        int file = -1;
        char name[256] = {};
        volatile sig_atomic_t used = 0;
    };

    std::vector<DosFile*> open;
    HeldFile held[kHeld];
    int newFileMode = -1;  // 0666 less the umask, once known
};

}  // namespace pc
