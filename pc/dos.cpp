// DOS services (int 21h): the date and time, drives and directories, files by name, child
// programs and the program's end. Names and buffers come through the machine's memory, as a
// DOS program passes them at DS:DX.

#include <cerrno>
#include <cstring>

#include "pc/boot_parts.h"
#include "pc/calendar.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "pc/dos_errors.h"
#include "pc/dos_services.h"
#include "host/console.h"
#include "host/file_ops.h"
#include "host/hostfs.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/multitasker.h"
#include "pc/programs.h"
#include "pc/program_end.h"
#include "pc/service.h"

namespace pc {
namespace {

using namespace dos_error;

// The room of a name that DOS reads at DS:DX, and of function 47h's buffer at DS:SI.
constexpr size_t kNameRoom = 0x800;
constexpr size_t kDirectoryRoom = 64;

DosServices& dos() { return *machine().dos; }

std::string readString(uint16_t seg, uint16_t off) { return peekString(seg, off, kNameRoom); }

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
    host::fs::Facts facts;
    if (int error = host::fs::factsOf(host::fs::resolve(readString(r.ds, r.dx)), facts)) {
        fail(r, error == ENOTDIR ? kPathNotFound : kFileNotFound);
        return;
    }
    uint16_t attributes = facts.directory ? 0x10 : 0x20;
    if (facts.readOnly) attributes |= 0x01;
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
    pokeString(r.ds, r.si, directory);
    r.ax = 0x0100;
    succeed(r);
}

void deleteFile(REGS& r) {
    const int error = host::fs::removeFile(host::fs::resolve(readString(r.ds, r.dx)));
    if (error == 0) {
        succeed(r);
    } else {
        fail(r, error == ENOENT ? kFileNotFound : dosError(error));  // a directory: access denied
    }
}

void renameFile(REGS& r) {
    std::string from = host::fs::resolve(readString(r.ds, r.dx));
    std::string to = host::fs::resolve(readString(r.es, r.di));
    if (!host::fs::standsAt(from)) {
        fail(r, kFileNotFound);
    } else if (to.empty()) {
        fail(r, kPathNotFound);
    } else if (int error = host::fs::renameFile(from, to)) {
        fail(r, dosError(error));  // DOS does not rename over an existing file: access denied
    } else {
        succeed(r);
    }
}

void makeDirectory(REGS& r) {
    std::string path = host::fs::resolve(readString(r.ds, r.dx));
    if (path.empty()) {
        fail(r, kPathNotFound);
    } else if (int error = host::fs::makeDirectory(path)) {
        fail(r, error == ENOENT ? kPathNotFound : dosError(error));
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
    case 0x4C: endProgram(r.al());
    case 0x4D: r.ax = dos().lastReturnCode; break;
    case 0x56: renameFile(r); break;
    default: fail(r, kInvalidFunction); break;
    }
}

}  // namespace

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
