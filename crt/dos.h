#pragma once
// DOS services as the program's run time offers them: date and time, the tick clock, delays,
// drives and directories, child programs. Each goes through int 21h where DOS had a function
// for it, so that every call is a service point.
#include <cstdint>
#include <string>
#include <vector>

namespace crt {

struct date {
    int16_t da_year;
    int8_t da_day;
    int8_t da_mon;
};
struct time {
    uint8_t ti_min, ti_hour, ti_hund, ti_sec;
};

void getdate(date* d);   // int 21h, 2Ah
void gettime(time* t);   // int 21h, 2Ch

// Seconds since 1970-01-01 00:00 of the local wall time (the run time's time()).
long time();

// The run time's clock(): ticks of the program clock since the program started, 18.2 a
// second, in wall time (never the process's CPU time).
constexpr double CLK_TCK = 18.2;
long clock();

// Waits `ms` milliseconds (host idle wait, or virtual time moved on).
void delay(unsigned ms);

// Current drive (0 = A:) and directory.
int getdisk();
void setdisk(int drive);
// The current directory of `drive` (0 = default, 1 = A:) without drive or leading
// backslash, as DOS function 47h gives it. Returns 0 on success, -1 on failure.
int getcurdir(int drive, char* directory);  // directory holds at least 64 bytes
int chdir(const char* dosPath);

// Starts a child program and waits for it (P_WAIT): the name is looked for in the current
// directory and then along the PATH. "COMMAND.COM" starts the host's shell on the sysop's
// terminal; "PKUNZIP.EXE" is the machine's archive extractor. Returns the child's exit
// status, or -1 with errno set when it cannot be started.
int spawnvp(const char* name, const std::vector<std::string>& args);  // args[0] = program name


}  // namespace crt
