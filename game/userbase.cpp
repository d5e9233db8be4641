// The user base "userbase.dat": 100 records of 107 bytes, read whole at the start of a play
// and rewritten whole at its end.
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/console.h"
#include "crt/files.h"

UserRecords UserBase[100];
UserRecords User;

namespace {

const char kUserBaseFile[] = "userbase.dat";

// The file's layout, independent of how the compiler lays out the struct.
static_assert(offsetof(UserRecords, RecNum) == 0);
static_assert(offsetof(UserRecords, Used) == 2);
static_assert(offsetof(UserRecords, Name) == 4);
static_assert(offsetof(UserRecords, TimesOnToday) == 85);
static_assert(offsetof(UserRecords, Score) == 87);
static_assert(offsetof(UserRecords, LastPlay) == 91);
static_assert(offsetof(UserRecords, LastQues1) == 95);

void Put16(uint8_t*& p, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    *p++ = static_cast<uint8_t>(u & 0xFF);
    *p++ = static_cast<uint8_t>(u >> 8);
}
void Put32(uint8_t*& p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}
int16_t Get16(const uint8_t*& p) {
    const uint16_t u = static_cast<uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    return static_cast<int16_t>(u);
}
int32_t Get32(const uint8_t*& p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    p += 4;
    return static_cast<int32_t>(u);
}

// Copies at most 80 characters of a name into an 81-byte field, zero-filled behind it.
void SetName(char* field, const char* name) {
    std::memset(field, 0, 81);
    std::memcpy(field, name, strnlen(name, 80));
}

void SetDate(UserRecords& r, const crt::date& d) {
    r.LastPlay.da_year = d.da_year;
    r.LastPlay.da_day = d.da_day;
    r.LastPlay.da_mon = d.da_mon;
}

UserRecords FreeRecord(int i, const crt::date& today) {
    UserRecords r{};
    r.RecNum = static_cast<int16_t>(i);
    r.Used = 0;
    SetName(r.Name, "ZQN v2.13");
    r.TimesOnToday = 0;
    r.Score = -100000;
    SetDate(r, today);
    return r;
}

bool ValidSlot(int x) { return x >= 0 && x < kUserRecords; }

// The user base cannot be written. A link is refused rather than followed: the in-use flag
// guards this directory only, so a user base shared with another directory through a link
// would be written by two games at once.
void WriteFailed(bool opening) {
    if (opening && errno == ELOOP)
        crt::con::puts("userbase.dat is a symbolic link: the user base is not written through it\n");
    crt::con::puts("*** FILE WRITE ERROR ***\n");
}

}  // namespace

namespace zqn {

bool UserBaseLoaded = false;

void PackUserRecord(const UserRecords& r, uint8_t out[kUserRecordSize]) {
    uint8_t* p = out;
    Put16(p, r.RecNum);
    Put16(p, r.Used);
    std::memcpy(p, r.Name, 81);
    p += 81;
    Put16(p, r.TimesOnToday);
    Put32(p, r.Score);
    Put16(p, r.LastPlay.da_year);
    *p++ = static_cast<uint8_t>(r.LastPlay.da_day);
    *p++ = static_cast<uint8_t>(r.LastPlay.da_mon);
    for (int16_t q : {r.LastQues1, r.LastQues2, r.LastQues3, r.LastQues4, r.LastQues5, r.LastQues6})
        Put16(p, q);
}

UserRecords UnpackUserRecord(const uint8_t in[kUserRecordSize]) {
    UserRecords r{};
    const uint8_t* p = in;
    r.RecNum = Get16(p);
    r.Used = Get16(p);
    std::memcpy(r.Name, p, 81);
    p += 81;
    r.TimesOnToday = Get16(p);
    r.Score = Get32(p);
    r.LastPlay.da_year = Get16(p);
    r.LastPlay.da_day = static_cast<int8_t>(*p++);
    r.LastPlay.da_mon = static_cast<int8_t>(*p++);
    r.LastQues1 = Get16(p);
    r.LastQues2 = Get16(p);
    r.LastQues3 = Get16(p);
    r.LastQues4 = Get16(p);
    r.LastQues5 = Get16(p);
    r.LastQues6 = Get16(p);
    return r;
}

}  // namespace zqn

namespace {

// Fills UserBase from the file; false, with the table untouched, when there is none.
bool LoadUserBase() {
    crt::DosFile* f = crt::fopen(kUserBaseFile, "rb");
    if (!f) return false;
    crt::date today;
    crt::getdate(&today);
    bool ended = false;
    for (int i = 0; i < kUserRecords; ++i) {
        uint8_t bytes[kUserRecordSize];
        if (!ended && crt::fread(bytes, 1, sizeof bytes, f) == sizeof bytes) {
            // A record is taken for what it says only where it can be trusted: its number is
            // its place, it is either free or a user's, and its name ends inside its field.
            UserRecords r = zqn::UnpackUserRecord(bytes);
            r.RecNum = static_cast<int16_t>(i);
            r.Used = r.Used != 0 ? 1 : 0;
            r.Name[80] = '\0';
            UserBase[i] = r;
        } else {
            // A short file: the records behind its end never held a user.
            ended = true;
            UserBase[i] = FreeRecord(i, today);
        }
    }
    crt::fclose(f);
    zqn::UserBaseLoaded = true;
    return true;
}

}  // namespace

namespace zqn {

void LoadUserBaseForRanking() {
    if (LoadUserBase()) return;
    crt::date today;
    crt::getdate(&today);
    for (int i = 0; i < kUserRecords; ++i) UserBase[i] = FreeRecord(i, today);
    UserBaseLoaded = true;
}

}  // namespace zqn

void ReadUserBase() {
    if (!LoadUserBase()) OpenNewUserBase();
}

void OpenNewUserBase() {
    crt::date today;
    crt::getdate(&today);
    // The table is fresh in memory even when the file cannot be written, so that enrolment
    // and the top ten work on free records rather than on an empty image.
    for (int i = 0; i < kUserRecords; ++i) UserBase[i] = FreeRecord(i, today);
    zqn::UserBaseLoaded = true;
    crt::DosFile* f = crt::fopenReplace(kUserBaseFile, "wb");
    if (!f) {
        WriteFailed(true);
        return;
    }
    for (int i = 0; i < kUserRecords; ++i) {
        uint8_t bytes[kUserRecordSize];
        zqn::PackUserRecord(UserBase[i], bytes);
        crt::fwrite(bytes, 1, sizeof bytes, f);
    }
    if (crt::fclose(f) != 0) WriteFailed(false);
}

int16_t CheckForUser() {
    for (int i = 0; i < kUserRecords; ++i) {
        const UserRecords& r = UserBase[i];
        if ((r.Used == 1 && zqn::EqualIgnoringCase(r.Name, TDUserName)) || r.Used == 0) return r.RecNum;
    }
    return -1;
}

void AssignUser(int x) {
    if (!ValidSlot(x)) return;
    crt::date today;
    crt::getdate(&today);
    UserRecords& slot = UserBase[x];
    User.RecNum = slot.RecNum;
    if (slot.Used == 0) slot.Score = 0;
    User.Used = 1;
    SetName(User.Name, TDUserName);
    const bool sameDay = slot.LastPlay.da_day == today.da_day &&
                         slot.LastPlay.da_mon == today.da_mon &&
                         slot.LastPlay.da_year == today.da_year;
    User.TimesOnToday = sameDay ? slot.TimesOnToday : 0;
    User.Score = slot.Score;
    SetDate(User, today);
    User.LastQues1 = slot.LastQues1;
    User.LastQues2 = slot.LastQues2;
    User.LastQues3 = slot.LastQues3;
    User.LastQues4 = slot.LastQues4;
    User.LastQues5 = slot.LastQues5;
    User.LastQues6 = slot.LastQues6;
}

void UserToBase(int x) {
    if (!ValidSlot(x)) return;
    crt::date today;
    crt::getdate(&today);
    UserRecords& slot = UserBase[x];
    slot.RecNum = User.RecNum;
    slot.Used = 1;
    SetName(slot.Name, TDUserName);
    slot.TimesOnToday = User.TimesOnToday;
    slot.Score = User.Score;
    SetDate(slot, today);
    slot.LastQues1 = User.LastQues1;
    slot.LastQues2 = User.LastQues2;
    slot.LastQues3 = User.LastQues3;
    slot.LastQues4 = User.LastQues4;
    slot.LastQues5 = User.LastQues5;
    slot.LastQues6 = User.LastQues6;
}

int16_t WriteUserBase() {
    // Replaced as a whole: a crash or a full disk leaves the previous file as it was.
    crt::DosFile* f = crt::fopenReplace(kUserBaseFile, "wb");
    if (!f) {
        WriteFailed(true);
        return -1;
    }
    for (int i = 0; i < kUserRecords; ++i) {
        uint8_t bytes[kUserRecordSize];
        zqn::PackUserRecord(UserBase[i], bytes);
        crt::fwrite(bytes, 1, sizeof bytes, f);
    }
    if (crt::fclose(f) != 0) {
        WriteFailed(false);
        return -1;
    }
    return 0;
}
