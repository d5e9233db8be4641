#pragma once
// One time source for the whole machine: real by default, virtual under test. The BIOS tick
// counter, the DOS time of day, delays and the program's tick clock all follow it.
// (The namespace is `timebase`: `crt::clock()` is the run time's tick clock, crt/dos.h.)
#include <cstdint>

namespace pc {

struct DateTime {
    int year = 1980, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

namespace timebase {

// Local wall time in microseconds since 1970-01-01 00:00 (local time, not UTC).
int64_t nowMicros();
DateTime now();

bool isVirtual();
// Switches to the virtual clock at `start`. Time then moves only by advance() and by idle
// waits and delays, which advance it instead of sleeping.
void useVirtual(const DateTime& start);
void useReal();
void set(const DateTime& when);     // virtual clock only
void advanceMicros(int64_t micros);   // virtual clock only
inline void advanceMs(int64_t ms) { advanceMicros(ms * 1000); }

// Microseconds since the program (machine) started: the base of the 18.2-tick program clock.
int64_t sinceStartMicros();

// Conversions.
int64_t toMicros(const DateTime& dt);
DateTime fromMicros(int64_t micros);

// Parses "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS"; false when malformed.
bool parse(const char* text, DateTime& out);

}  // namespace timebase
}  // namespace pc
