// The machine's time source and the BIOS tick counter that follows it.
#include "pc/clock.h"

#include <algorithm>
#include <cstdio>

#include "host/clocks.h"
#include "pc/calendar.h"
#include "pc/core.h"

namespace pc::timebase {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

ClockState& state() { return machine().clock; }

// UTC to local offset, looked up once a second (the zone's rules may change it at any
// second boundary, never inside one).
int64_t localOffsetSeconds(int64_t utc) {
    ClockState& g = state();
    // Compares for inequality, not for later, so a host clock that steps back is looked up afresh
    // too.
    if (utc != g.offsetAt) {
        g.offset = host::clocks::localOffsetSeconds(utc);
        g.offsetAt = utc;
    }
    return g.offset;
}

int64_t realLocalMicros() {
    int64_t seconds = 0, micros = 0;
    host::clocks::wallClock(seconds, micros);
    // The offset is added before the fields are split, so the result counts microseconds since
    // 1970-01-01 00:00 local time, the same scale toMicros() uses.
    return (seconds + localOffsetSeconds(seconds)) * kMicrosPerSecond + micros;
}

// Rounds toward minus infinity where / truncates: floorDiv(-1, 10) is -1, not 0. Moments before
// 1970 thus keep a time of day that isn't negative.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void markStart() {
    ClockState& g = state();
    g.virtualElapsed = 0;
    g.realStartNs = host::clocks::monotonicNanos();
    // Forgets the day last seen, so the next syncTimer() has nothing to compare with and sets no
    // midnight flag.
    g.timerDay = -1;
}

}  // namespace

int64_t nowMicros() {
    const ClockState& g = state();
    return g.isVirtual ? g.virtualNow : realLocalMicros();
}

DateTime now() { return fromMicros(nowMicros()); }

bool isVirtual() { return state().isVirtual; }

void useVirtual(const DateTime& start) {
    ClockState& g = state();
    g.isVirtual = true;
    g.virtualNow = toMicros(start);
    // Has to come before syncTimer(): with the old timerDay still in place, a later start date
    // would look like midnight passing.
    markStart();
    syncTimer();
}

void useReal() {
    state().isVirtual = false;
    markStart();
    syncTimer();
}

void set(const DateTime& when) {
    ClockState& g = state();
    // Under the real clock the request is dropped, and the host's time stays as it is.
    if (!g.isVirtual) return;
    g.virtualNow = toMicros(when);
    g.timerDay = -1;  // setting the clock is no midnight passing
    syncTimer();
}

void advanceMicros(int64_t micros) {
    ClockState& g = state();
    if (!g.isVirtual || micros <= 0) return;
    g.virtualNow += micros;
    // Kept apart from virtualNow because set() moves only that one; the time since the start never
    // jumps when the program changes the date. The BIOS tick count isn't touched here and follows
    // at the next syncTimer().
    g.virtualElapsed += micros;
}

int64_t sinceStartMicros() {
    const ClockState& g = state();
    // The monotonic clock is used for the real case, so changes to the host's wall clock or zone
    // don't disturb intervals.
    return g.isVirtual ? g.virtualElapsed : (host::clocks::monotonicNanos() - g.realStartNs) / 1000;
}

int64_t toMicros(const DateTime& dt) {
    int64_t days = calendar::daysFromCivil(dt.year, dt.month, dt.day);
    int64_t seconds = days * 86'400 + dt.hour * 3600 + dt.minute * 60 + dt.second;
    return seconds * kMicrosPerSecond + dt.hundredths * 10'000;
}

DateTime fromMicros(int64_t micros) {
    int64_t days = floorDiv(micros, kMicrosPerDay);
    int64_t inDay = micros - days * kMicrosPerDay;
    DateTime dt;
    calendar::civilFromDays(days, dt.year, dt.month, dt.day);
    int64_t seconds = inDay / kMicrosPerSecond;
    dt.hour = int(seconds / 3600);
    dt.minute = int(seconds / 60 % 60);
    dt.second = int(seconds % 60);
    dt.hundredths = int(inDay % kMicrosPerSecond / 10'000);
    return dt;
}

bool parse(const char* text, DateTime& out) {
    if (!text) return false;
    DateTime dt;
    char sep = 0;
    int used = 0;
    // The widths are only upper limits, and %n doesn't count toward the 7 conversions.
    if (std::sscanf(text, "%4d-%2d-%2d%c%2d:%2d:%2d%n", &dt.year, &dt.month, &dt.day, &sep, &dt.hour,
                    &dt.minute, &dt.second, &used) != 7)
        return false;
    if (text[used] != '\0' || (sep != 'T' && sep != ' ')) return false;
    // Fixed widths: "2026-1-5 ..." is not a date of this form.
    if (used != 19) return false;
    if (dt.year < 1980 || dt.year > 2099 || dt.month < 1 || dt.month > 12) return false;
    if (dt.day < 1 || dt.day > calendar::daysInMonth(dt.year, dt.month)) return false;
    if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) return false;
    // %2d accepts a sign, so a field such as "-1" gets as far as this check.
    if (dt.hour < 0 || dt.minute < 0 || dt.second < 0) return false;
    // Written only on success; a rejected text leaves the caller's value alone.
    out = dt;
    return true;
}

}  // namespace pc::timebase

namespace pc {

// Ticks since midnight at 1193180 / 65536 a second; passing into a later day sets the
// midnight flag, which DOS clears when it reads the date.
void syncTimer() {
    using namespace timebase;
    ClockState& g = machine().clock;
    int64_t micros = nowMicros();
    int64_t day = floorDiv(micros, kMicrosPerDay);
    int64_t inDay = micros - day * kMicrosPerDay;
    // The product stays near 1.03e17 at most, well inside 64 bits. Noon gives 43200 * 1193180 /
    // 65536 = 786520 ticks.
    uint32_t ticks = uint32_t(inDay * 1'193'180 / (65'536 * kMicrosPerSecond));
    if (ticks >= bda::kTicksPerDay) ticks = bda::kTicksPerDay - 1;
    Memory& memory = machine().memory;
    // The flag is set here but never cleared, and it is no counter: several days passing between
    // two calls still leave 1.
    if (g.timerDay >= 0 && day > g.timerDay) *memory.bda(bda::kTimerMidnight) = 1;
    g.timerDay = day;
    // The 32-bit count is stored as two words, the low one first.
    memory.setBdaWord(bda::kTimerTicks, uint16_t(ticks));
    memory.setBdaWord(uint16_t(bda::kTimerTicks + 2), uint16_t(ticks >> 16));
}

namespace {
using namespace timebase;
// A moment `fromNow` microseconds of wall time ahead, in machine time.
int64_t ahead(int64_t fromNow) { return sinceStartMicros() + std::max<int64_t>(fromNow, 1); }
constexpr int64_t kTickNumerator = 65'536 * kMicrosPerSecond;  // microseconds * 1193180 per tick
}  // namespace

int64_t nextBiosTick() {
    int64_t micros = timebase::nowMicros();
    int64_t inDay = micros - floorDiv(micros, kMicrosPerDay) * kMicrosPerDay;
    int64_t ticks = inDay * 1'193'180 / kTickNumerator;
    // Rounding down would name a moment still inside the current tick, and a waiter would wake too
    // early. From midnight the first tick falls at 54925.49, so 54926 microseconds.
    int64_t next = ((ticks + 1) * kTickNumerator + 1'193'179) / 1'193'180;  // rounded up
    // Midnight caps the wait because the count starts again at 0 there.
    return ahead(std::min(next, kMicrosPerDay) - inDay);
}

int64_t nextSecond() {
    int64_t micros = timebase::nowMicros();
    // Exactly on a second boundary the remainder is 0 and the wait is a full second.
    return ahead(kMicrosPerSecond - (micros - floorDiv(micros, kMicrosPerSecond) * kMicrosPerSecond));
}

int64_t nextProgramTick() {
    int64_t since = timebase::sinceStartMicros();
    // Counts 18.2 ticks a second from the start of the machine's clock, not from midnight, so
    // these ticks don't line up with the BIOS's. The first comes at 54946 microseconds.
    int64_t ticks = since * 182 / 10'000'000;
    return std::max(since + 1, ((ticks + 1) * 10'000'000 + 181) / 182);
}

}  // namespace pc
