#pragma once
// The host side of the DOS file-system view: drive letters mapped to host directories, the
// current drive and the current directory of each drive, and DOS names resolved to host
// paths the way DOS resolved them (either slash separates, ".." is the parent, every
// component matched without regard to case against what exists).
#include <array>
#include <map>
#include <string>

#include "host/directory_listings.h"

namespace host::fs {

constexpr int kDriveA = 0;
constexpr int kDriveC = 2;

// The drive letters: what each maps to, the current drive, the current directory of each.
class DriveTable {
public:
    static constexpr int kDrives = 26;
    struct Drive {
        bool mapped = false;
        std::string root;       // host directory of the drive's root, no trailing slash ("" = /)
        std::string directory;  // remembered current directory (host path) when not current
    };
    DriveTable() { drives[kDriveC].mapped = true; }  // C: is the host's root unless configured

    std::array<Drive, kDrives> drives{};
    int current = kDriveC;
    DirectoryListings listings;  // what lookups learnt of the directories, for the run
};

// The machine's drive table that the functions below use (before any: one where C: is the
// host's root).
void attach(DriveTable* table);
// Sets the drive table from the configured drives (letter -> host directory; C: is "/" unless
// configured) and takes as the current drive the one whose directory holds the process's
// working directory.
void reset(const std::map<char, std::string>& configured);

int currentDrive();                 // 0 = A:
bool driveExists(int drive);        // 0 = A:
// Makes `drive` current; false (nothing changed) when it is not mapped.
bool selectDrive(int drive);
// The number of drive letters DOS reports (at least 5, as LASTDRIVE=E).
int driveCount();

// The host path for a DOS name; empty when the name is empty or names an unmapped drive.
// A component that does not exist keeps the name as written, and so do those after it.
std::string resolve(const std::string& dosName);
// The same; `directoryNames` is given the names of the directory that holds the last
// component as this lookup found them, or null when they were not read from a kept listing
// (valid until the next lookup).
std::string resolve(const std::string& dosName, const DirectoryListings::Names** directoryNames);

// While one stands, the lookups made count as one look at the directories (see
// DirectoryListings::beginTogether): for names that a caller looks up one after another.
class LookupsTogether {
public:
    LookupsTogether();
    ~LookupsTogether();
    LookupsTogether(const LookupsTogether&) = delete;
    LookupsTogether& operator=(const LookupsTogether&) = delete;
};

// The current directory of `drive` (0 = default, 1 = A:) as DOS function 47h gives it:
// without drive letter and leading backslash, components separated by backslashes.
// False when the drive is not mapped or the directory lies outside the drive's directory.
bool currentDirectory(int drive, std::string& out);

// Changes the current directory of the drive the name gives (the current drive when none):
// for the current drive this is the process's working directory. False with errno set when
// the directory does not exist.
bool changeDirectory(const std::string& dosPath);

}  // namespace host::fs
