// DOS services (int 21h) and the run time's wrappers around them. The wrappers pass names
// and buffers through the machine's memory, as a DOS program passes DS:DX.
#include "pc/dos.h"


#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/boot_parts.h"
#include "pc/calendar.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "pc/dos_services.h"
#include "pc/fs.h"
#include "host/console.h"
#include "host/hostfs.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/multitasker.h"
#include "pc/programs.h"
#include "pc/runtime.h"
#include "pc/service.h"

namespace pc {
namespace {

// DOS error codes.
constexpr uint16_t kInvalidFunction = 0x01;
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kInvalidDrive = 0x0F;
constexpr uint16_t kNotSameDevice = 0x11;
constexpr uint16_t kFileExists = 0x50;

// The run time's data segment: where the wrappers put the names and buffers they pass.
constexpr uint16_t kDataSeg = 0x1000;
constexpr uint16_t kNameOff = 0x0000;       // first name (DS:DX)
constexpr uint16_t kSecondNameOff = 0x0800; // second name (ES:DI), rename's new name
constexpr uint16_t kDirectoryOff = 0x1000;  // function 47h's 64-byte buffer (DS:SI)
constexpr size_t kNameRoom = 0x800;
constexpr size_t kDirectoryRoom = 64;

DosServices& dos() { return *machine().dos; }

std::string readString(uint16_t seg, uint16_t off, size_t room = kNameRoom) {
    std::string s;
    for (size_t i = 0; i < room; ++i) {
        uint8_t c = peekb(seg, uint16_t(off + i));
        if (c == 0) break;
        s += char(c);
    }
    return s;
}

void writeString(uint16_t seg, uint16_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) pokeb(seg, uint16_t(off + i), uint8_t(s[i]));
    pokeb(seg, uint16_t(off + s.size()), 0);
}

uint16_t dosError(int error) {
    switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: case EBUSY: case ENOTEMPTY: return kAccessDenied;
    case ENODEV: return kInvalidDrive;
    case EXDEV: return kNotSameDevice;
    case EEXIST: return kFileExists;
    default: return kAccessDenied;
    }
}

int hostError(uint16_t code) {
    switch (code) {
    case kFileNotFound: case kPathNotFound: return ENOENT;
    case kInvalidDrive: return ENODEV;
    case kNotSameDevice: return EXDEV;
    case kFileExists: return EEXIST;
    case kInvalidFunction: return EINVAL;
    default: return EACCES;
    }
}

void fail(REGS& r, uint16_t code) {
    r.ax = code;
    r.setCarry(true);
}

void succeed(REGS& r) { r.setCarry(false); }


int weekday(const DateTime& dt) {
    DateTime midnight{dt.year, dt.month, dt.day};
    int64_t micros = timebase::toMicros(midnight);
    int64_t days = micros / 86'400'000'000LL - (micros % 86'400'000'000LL < 0);
    return int(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

void getDate(REGS& r) {
    DateTime now = timebase::now();
    r.cx = uint16_t(now.year);
    r.setDH(uint8_t(now.month));
    r.setDL(uint8_t(now.day));
    r.setAL(uint8_t(weekday(now)));
}

// Set date. The host's clock is not the program's to set: under the real clock a valid date
// is accepted and changes nothing; the virtual clock takes it.
void setDate(REGS& r) {
    if (multitasking::answerDesqviewProbe(r)) {
        r.bx = r.ax;  // the version, as DESQview gives it in BX too
        return;
    }
    int year = r.cx, month = r.dh(), day = r.dl();
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > calendar::daysInMonth(year, month)) {
        r.setAL(0xFF);
        return;
    }
    if (timebase::isVirtual()) {
        DateTime when = timebase::now();
        when.year = year;
        when.month = month;
        when.day = day;
        timebase::set(when);
    }
    r.setAL(0);
}

void getTime(REGS& r) {
    DateTime now = timebase::now();
    r.setCH(uint8_t(now.hour));
    r.setCL(uint8_t(now.minute));
    r.setDH(uint8_t(now.second));
    r.setDL(uint8_t(now.hundredths));
}

void getAttributes(REGS& r) {
    std::string path = hostPath(readString(r.ds, r.dx).c_str());
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        fail(r, errno == ENOTDIR ? kPathNotFound : kFileNotFound);
        return;
    }
    uint16_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if ((st.st_mode & 0222) == 0) attributes |= 0x01;  // nobody may write: read-only
    r.cx = attributes;
    r.ax = attributes;
    succeed(r);
}

void changeDirectory(REGS& r) {
    if (host::fs::changeDirectory(readString(r.ds, r.dx))) {
        succeed(r);
    } else {
        fail(r, errno == ENODEV ? kInvalidDrive : kPathNotFound);
    }
}

void currentDirectory(REGS& r) {
    std::string directory;
    if (!host::fs::currentDirectory(r.dl(), directory)) {
        fail(r, errno == ENODEV ? kInvalidDrive : kPathNotFound);
        return;
    }
    if (directory.size() >= kDirectoryRoom) {  // deeper than DOS can name
        fail(r, kPathNotFound);
        return;
    }
    writeString(r.ds, r.si, directory);
    r.ax = 0x0100;
    succeed(r);
}

void deleteFile(REGS& r) {
    std::string path = hostPath(readString(r.ds, r.dx).c_str());
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        fail(r, kFileNotFound);
    } else if (S_ISDIR(st.st_mode)) {
        fail(r, kAccessDenied);
    } else if (::unlink(path.c_str()) != 0) {
        fail(r, dosError(errno));
    } else {
        succeed(r);
    }
}

void renameFile(REGS& r) {
    std::string from = hostPath(readString(r.ds, r.dx).c_str());
    std::string to = hostPath(readString(r.es, r.di).c_str());
    struct stat st;
    if (from.empty() || ::lstat(from.c_str(), &st) != 0) {
        fail(r, kFileNotFound);
    } else if (to.empty()) {
        fail(r, kPathNotFound);
    } else if (::lstat(to.c_str(), &st) == 0) {
        fail(r, kAccessDenied);  // DOS does not rename over an existing file
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
        fail(r, dosError(errno));
    } else {
        succeed(r);
    }
}

void makeDirectory(REGS& r) {
    std::string path = hostPath(readString(r.ds, r.dx).c_str());
    if (path.empty()) {
        fail(r, kPathNotFound);
    } else if (::mkdir(path.c_str(), 0777) != 0) {
        fail(r, errno == ENOENT ? kPathNotFound : dosError(errno));
    } else {
        succeed(r);
    }
}

// Exec: DS:DX the program's name, ES:BX the parameter block whose dword at offset 2 points
// to the command tail (a length byte, the text, CR). The tail's words become the arguments.
void exec(REGS& r) {
    if (r.al() != 0x00) {
        fail(r, kInvalidFunction);
        return;
    }
    std::string name = readString(r.ds, r.dx);
    uint16_t tailOff = peek(r.es, uint16_t(r.bx + 2));
    uint16_t tailSeg = peek(r.es, uint16_t(r.bx + 4));
    uint8_t length = peekb(tailSeg, tailOff);
    std::vector<std::string> args{name};
    std::string word;
    for (uint8_t i = 0; i < length; ++i) {
        char c = char(peekb(tailSeg, uint16_t(tailOff + 1 + i)));
        if (c == '\r') break;
        if (c == ' ' || c == '\t') {
            if (!word.empty()) args.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) args.push_back(word);
    int status = programs::run(name, args);
    if (status < 0) {
        fail(r, dosError(errno));
        return;
    }
    dos().lastReturnCode = uint16_t(status & 0xFF);
    succeed(r);
}

// DOS's functions that act (on drives, directories, files, programs) are progress of the
// program's; those that only tell (the date, the time, the version, the drive) are looks.
bool acts(uint8_t function) {
    switch (function) {
    case 0x0E: case 0x39: case 0x3B: case 0x41: case 0x4B: case 0x56: return true;
    default: return false;
    }
}

void int21(REGS& r) {
    if (acts(r.ah())) machine().idle.moved();
    switch (r.ah()) {
    case 0x0E:
        host::fs::selectDrive(r.dl());
        r.setAL(uint8_t(host::fs::driveCount()));
        break;
    case 0x19: r.setAL(uint8_t(host::fs::currentDrive())); break;
    case 0x2A: getDate(r); break;
    case 0x2B: setDate(r); break;
    case 0x2C: getTime(r); break;
    case 0x30:
        r.ax = multitasking::dosVersionAx();
        r.bx = 0;
        r.cx = 0;
        break;
    case 0x39: makeDirectory(r); break;
    case 0x3B: changeDirectory(r); break;
    case 0x41: deleteFile(r); break;
    case 0x43:
        if (r.al() == 0x00)
            getAttributes(r);
        else
            fail(r, kInvalidFunction);
        break;
    case 0x47: currentDirectory(r); break;
    case 0x4B: exec(r); break;
    case 0x4C: pc::exit(r.al());
    case 0x4D: r.ax = dos().lastReturnCode; break;
    case 0x56: renameFile(r); break;
    default: fail(r, kInvalidFunction); break;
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
    writeString(kDataSeg, off, name);
    return true;
}

// Calls int 21h; false with errno set from the DOS error when it reports one.
bool callDos(REGS& r) {
    r.setCarry(false);
    int86(0x21, r);
    if (!r.carry()) return true;
    errno = hostError(r.ax);
    return false;
}


}  // namespace

void getdate(struct date* d) {
    REGS r;
    r.ax = 0x2A00;
    int86(0x21, r);
    if (!d) return;
    d->da_year = int16_t(r.cx);
    d->da_mon = int8_t(r.dh());
    d->da_day = int8_t(r.dl());
}

void gettime(struct time* t) {
    REGS r;
    r.ax = 0x2C00;
    int86(0x21, r);
    uint32_t timeOfDay = (uint32_t(r.cx) << 16) | r.dx;
    // DOS's time of day moves with the BIOS clock's tick: a program that waits for it to move
    // is idle until the next tick.
    if (timeOfDay == dos().lastTimeOfDay)
        idlePoll(ClockLook::BiosTick);
    else
        noteActivity();
    dos().lastTimeOfDay = timeOfDay;
    if (!t) return;
    t->ti_hour = r.ch();
    t->ti_min = r.cl();
    t->ti_sec = r.dh();
    t->ti_hund = r.dl();
}

long time() {
    // Date and time are two calls; a midnight between them is caught by the time going back.
    REGS before, day, after;
    before.ax = 0x2C00;
    int86(0x21, before);
    day.ax = 0x2A00;
    int86(0x21, day);
    after.ax = 0x2C00;
    int86(0x21, after);
    if (after.ch() < before.ch()) {
        day.ax = 0x2A00;
        int86(0x21, day);
    }
    int64_t days = calendar::daysFromCivil(day.cx, day.dh(), day.dl());
    long seconds = long(days * 86400 + after.ch() * 3600 + after.cl() * 60 + after.dh());
    if (seconds == dos().lastSeconds)
        idlePoll(ClockLook::Second);
    else
        noteActivity();
    dos().lastSeconds = seconds;
    return seconds;
}

long clock() {
    servicePoint();
    long ticks = long(timebase::sinceStartMicros() * 182 / 10'000'000);
    if (ticks == dos().lastTicks)  // read again before it moved: a waiting loop
        idlePoll(ClockLook::ProgramTick);
    else
        noteActivity();
    dos().lastTicks = ticks;
    return ticks;
}

void delay(unsigned ms) {
    servicePoint();
    // A pause is meant to be seen: what was written before it goes out to the caller and
    // stands on the sysop's screen for the whole pause (the sleep shows it first).
    int64_t deadline = timebase::sinceStartMicros() + int64_t(ms) * 1000;
    for (;;) {
        int64_t left = deadline - timebase::sinceStartMicros();
        if (left <= 0) break;
        idleWait(int((left + 999) / 1000));
    }
}

int getdisk() {
    REGS r;
    r.ax = 0x1900;
    int86(0x21, r);
    return r.al();
}

void setdisk(int drive) {
    REGS r;
    r.ax = 0x0E00;
    r.setDL(uint8_t(drive));
    int86(0x21, r);
}

int getcurdir(int drive, char* directory) {
    if (!directory) return -1;
    directory[0] = '\0';
    REGS r;
    r.ax = 0x4700;
    r.setDL(uint8_t(drive));
    r.ds = kDataSeg;
    r.si = kDirectoryOff;
    if (!callDos(r)) return -1;
    std::string text = readString(kDataSeg, kDirectoryOff, kDirectoryRoom - 1);
    std::memcpy(directory, text.c_str(), text.size() + 1);
    return 0;
}

namespace {
// A DOS function that takes a name at DS:DX; false when the name does not fit or DOS fails.
bool callWithName(uint16_t function, const char* dosName, REGS& r) {
    if (!placeName(dosName, kNameOff)) return false;
    r.ax = function;
    r.ds = kDataSeg;
    r.dx = kNameOff;
    return callDos(r);
}
}  // namespace

int chdir(const char* dosPath) {
    REGS r;
    return callWithName(0x3B00, dosPath, r) ? 0 : -1;
}

int fileAttributes(const char* dosName) {
    REGS r;
    return callWithName(0x4300, dosName, r) ? int(r.cx) : -1;
}

int mkdir(const char* dosName) {
    REGS r;
    return callWithName(0x3900, dosName, r) ? 0 : -1;
}

int remove(const char* dosName) {
    REGS r;
    return callWithName(0x4100, dosName, r) ? 0 : -1;
}

int rename(const char* oldName, const char* newName) {
    if (!placeName(oldName, kNameOff) || !placeName(newName, kSecondNameOff)) return -1;
    REGS r;
    r.ax = 0x5600;
    r.ds = kDataSeg;
    r.dx = kNameOff;
    r.es = kDataSeg;
    r.di = kSecondNameOff;
    return callDos(r) ? 0 : -1;
}

int spawnvp(const char* name, const std::vector<std::string>& args) {
    servicePoint();
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    return programs::run(name, args);
}

namespace parts {
void installDos(const MachineConfig& config) {
    machine().dos = std::make_unique<DosServices>();
    Machine& m = machine();
    m.drives = std::make_unique<host::fs::DriveTable>();
    host::fs::attach(m.drives.get());
    host::fs::reset(config.drives);
    setvect(0x21, installResident(int21));
}
}  // namespace parts

}  // namespace pc
