// The run time's DOS calls: each passes its names and buffers through the machine's memory,
// in the run time's own data segment, as a DOS program passes DS:DX, and calls int 21h.
#include "crt/dos.h"

#include <cerrno>
#include <cstring>

#include "crt/files.h"
#include "crt/state.h"
#include "pc/calendar.h"
#include "pc/clock.h"
#include "pc/dos_errors.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/programs.h"
#include "pc/service.h"

namespace crt {
namespace {

// The run time's data segment: where the calls put the names and buffers they pass.
constexpr uint16_t kDataSeg = 0x1000;
constexpr uint16_t kNameOff = 0x0000;        // first name (DS:DX)
constexpr uint16_t kSecondNameOff = 0x0800;  // second name (ES:DI), rename's new name
constexpr uint16_t kDirectoryOff = 0x1000;   // function 47h's 64-byte buffer (DS:SI)
constexpr size_t kNameRoom = 0x800;
constexpr size_t kDirectoryRoom = 64;

// The errno of a DOS error code.
int hostError(uint16_t code) {
    using namespace pc::dos_error;
    switch (code) {
    case kFileNotFound: case kPathNotFound: return ENOENT;
    case kInvalidDrive: return ENODEV;
    case kNotSameDevice: return EXDEV;
    case kFileExists: return EEXIST;
    case kInvalidFunction: return EINVAL;
    default: return EACCES;
    }
}

// Puts a name where DS:DX will point; false (errno set) when it does not fit.
bool placeName(const char* name, uint16_t off) {
    if (!name) {
        errno = EINVAL;
        return false;
    }
    size_t length = std::strlen(name);
    if (length >= kNameRoom) {
        errno = ENAMETOOLONG;
        return false;
    }
    pc::pokeString(kDataSeg, off, name);
    return true;
}

// Calls int 21h; false with errno set from the DOS error when it reports one.
bool callDos(pc::REGS& r) {
    r.setCarry(false);
    pc::int86(0x21, r);
    if (!r.carry()) return true;
    errno = hostError(r.ax);
    return false;
}


}  // namespace

void getdate(struct date* d) {
    pc::REGS r;
    r.ax = 0x2A00;
    pc::int86(0x21, r);
    if (!d) return;
    d->da_year = int16_t(r.cx);
    d->da_mon = int8_t(r.dh());
    d->da_day = int8_t(r.dl());
}

void gettime(struct time* t) {
    pc::REGS r;
    r.ax = 0x2C00;
    pc::int86(0x21, r);
    uint32_t timeOfDay = (uint32_t(r.cx) << 16) | r.dx;
    // DOS's time of day moves with the BIOS clock's tick: a program that waits for it to move
    // is idle until the next tick.
    if (timeOfDay == state().lastTimeOfDay)
        pc::idlePoll(pc::ClockLook::BiosTick);
    else
        pc::noteActivity();
    state().lastTimeOfDay = timeOfDay;
    if (!t) return;
    t->ti_hour = r.ch();
    t->ti_min = r.cl();
    t->ti_sec = r.dh();
    t->ti_hund = r.dl();
}

long time() {
    // Date and time are two calls; a midnight between them is caught by the time going back.
    pc::REGS before, day, after;
    before.ax = 0x2C00;
    pc::int86(0x21, before);
    day.ax = 0x2A00;
    pc::int86(0x21, day);
    after.ax = 0x2C00;
    pc::int86(0x21, after);
    if (after.ch() < before.ch()) {
        day.ax = 0x2A00;
        pc::int86(0x21, day);
    }
    int64_t days = pc::calendar::daysFromCivil(day.cx, day.dh(), day.dl());
    long seconds = long(days * 86400 + after.ch() * 3600 + after.cl() * 60 + after.dh());
    if (seconds == state().lastSeconds)
        pc::idlePoll(pc::ClockLook::Second);
    else
        pc::noteActivity();
    state().lastSeconds = seconds;
    return seconds;
}

long clock() {
    pc::servicePoint();
    long ticks = long(pc::timebase::sinceStartMicros() * 182 / 10'000'000);
    if (ticks == state().lastTicks)  // read again before it moved: a waiting loop
        pc::idlePoll(pc::ClockLook::ProgramTick);
    else
        pc::noteActivity();
    state().lastTicks = ticks;
    return ticks;
}

void delay(unsigned ms) {
    pc::servicePoint();
    // A pause is meant to be seen: what was written before it goes out to the caller and
    // stands on the sysop's screen for the whole pause (the sleep shows it first).
    int64_t deadline = pc::timebase::sinceStartMicros() + int64_t(ms) * 1000;
    for (;;) {
        int64_t left = deadline - pc::timebase::sinceStartMicros();
        if (left <= 0) break;
        pc::idleWait(int((left + 999) / 1000));
    }
}

int getdisk() {
    pc::REGS r;
    r.ax = 0x1900;
    pc::int86(0x21, r);
    return r.al();
}

void setdisk(int drive) {
    pc::REGS r;
    r.ax = 0x0E00;
    r.setDL(uint8_t(drive));
    pc::int86(0x21, r);
}

int getcurdir(int drive, char* directory) {
    if (!directory) return -1;
    directory[0] = '\0';
    pc::REGS r;
    r.ax = 0x4700;
    r.setDL(uint8_t(drive));
    r.ds = kDataSeg;
    r.si = kDirectoryOff;
    if (!callDos(r)) return -1;
    std::string text = pc::peekString(kDataSeg, kDirectoryOff, kDirectoryRoom - 1);
    std::memcpy(directory, text.c_str(), text.size() + 1);
    return 0;
}

namespace {
// A DOS function that takes a name at DS:DX; false when the name does not fit or DOS fails.
bool callWithName(uint16_t function, const char* dosName, pc::REGS& r) {
    if (!placeName(dosName, kNameOff)) return false;
    r.ax = function;
    r.ds = kDataSeg;
    r.dx = kNameOff;
    return callDos(r);
}
}  // namespace

int chdir(const char* dosPath) {
    pc::REGS r;
    return callWithName(0x3B00, dosPath, r) ? 0 : -1;
}

int fileAttributes(const char* dosName) {
    pc::REGS r;
    return callWithName(0x4300, dosName, r) ? int(r.cx) : -1;
}

int mkdir(const char* dosName) {
    pc::REGS r;
    return callWithName(0x3900, dosName, r) ? 0 : -1;
}

int remove(const char* dosName) {
    pc::REGS r;
    return callWithName(0x4100, dosName, r) ? 0 : -1;
}

int rename(const char* oldName, const char* newName) {
    if (!placeName(oldName, kNameOff) || !placeName(newName, kSecondNameOff)) return -1;
    pc::REGS r;
    r.ax = 0x5600;
    r.ds = kDataSeg;
    r.dx = kNameOff;
    r.es = kDataSeg;
    r.di = kSecondNameOff;
    return callDos(r) ? 0 : -1;
}

int spawnvp(const char* name, const std::vector<std::string>& args) {
    pc::servicePoint();
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    return pc::programs::run(name, args);
}

}  // namespace crt
