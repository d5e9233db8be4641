#pragma once
// The run time's own state in the current machine: made when first used, gone with the
// machine, so that every boot starts the run time fresh.
#include <cstdint>
#include <vector>

namespace crt {

struct DosFile;

struct RunTimeState {
    std::vector<DosFile*> open;  // the program's open streams
    int pendingScan = -1;        // the second byte of an extended key that getch returned 0 for
    // The clocks' last readings: a program that reads one over and over, waiting for it to
    // move, is idle.
    long lastTicks = -1;
    long lastSeconds = -1;
    uint32_t lastTimeOfDay = 0xFFFFFFFF;
};

RunTimeState& state();

}  // namespace crt
