// The user base "userbase.dat" of any length and content, through a whole session's use of
// it: read, the caller found or enrolled, the record changed and put back, the file written.
// The first input byte picks the caller's name: bit 7 set takes the name of the record
// (bits 0-6 mod 100) of the file itself, so that the path of a known caller is reached;
// otherwise one of a few fixed names. The rest of the input is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/tdoor.h"
#include "fuzz/support/fuzz_support.h"
#include "game/zqn21.h"
#include "crt/files.h"
#include "crt/runtime.h"

namespace {

constexpr size_t kFileSize = kUserRecords * kUserRecordSize;

// The name of a record as the file holds it: up to its terminator, at most 80 characters.
std::string StoredName(const uint8_t* record) {
    const char* name = reinterpret_cast<const char*>(record + 4);
    return std::string(name, strnlen(name, 80));
}

void ChooseCaller(uint8_t choice, const uint8_t* file, size_t size) {
    static const char* const kNames[] = {
        "GLORIA PEMBERTON", "margaret okonkwo", "",
        "BARTHOLOMEW FITZWILLIAM-HAVERSHAM OF THE LOWER MARSHES AND THE UPPER DOWNS EAST"};
    std::memset(TDUserName, 0, sizeof TDUserName);
    const size_t record = size_t(choice & 0x7F) % kUserRecords;
    if ((choice & 0x80) && (record + 1) * kUserRecordSize <= size) {
        const std::string name = StoredName(file + record * kUserRecordSize);
        std::memcpy(TDUserName, name.data(), name.size());
    } else {
        const char* name = kNames[choice % 4];
        std::strncpy(TDUserName, name, 80);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BootOnce();
    if (size == 0) return 0;
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    ChooseCaller(data[0], file, fileSize);
    fuzz::WriteFile("userbase.dat", file, fileSize);
    zqn::UserBaseLoaded = false;
    User = UserRecords{};

    static uint8_t before[kUserRecords][kUserRecordSize];  // the table as read
    int caller = -1;
    const int code = crt::runUntilExit([&] {
        ReadUserBase();
        for (int i = 0; i < kUserRecords; ++i) zqn::PackUserRecord(UserBase[i], before[i]);
        caller = CheckForUser();
        if (caller != -1) AssignUser(caller);
        ++User.TimesOnToday;  // a play was made (the score moves in the question screen)
        if (caller != -1) UserToBase(User.RecNum);
        FUZZ_CHECK(WriteUserBase() == 0);
    });
    FUZZ_CHECK(code == crt::kReturnedNormally);
    FUZZ_CHECK(zqn::UserBaseLoaded);
    FUZZ_CHECK(caller >= -1 && caller < kUserRecords);
    FUZZ_CHECK(crt::fcloseall() == 0);

    bool found = false;
    const std::string after = fuzz::ReadFile("userbase.dat", &found);
    FUZZ_CHECK(found);
    FUZZ_CHECK_MSG(after.size() == kFileSize, std::to_string(after.size()) + " bytes");
    const auto* out = reinterpret_cast<const uint8_t*>(after.data());

    for (int i = 0; i < kUserRecords; ++i) {
        const uint8_t* written = out + size_t(i) * kUserRecordSize;
        const UserRecords r = zqn::UnpackUserRecord(written);
        FUZZ_CHECK(r.RecNum == i);
        FUZZ_CHECK(r.Used == 0 || r.Used == 1);
        FUZZ_CHECK(r.Name[80] == '\0');
        const bool inFile = (size_t(i) + 1) * kUserRecordSize <= fileSize;
        const uint8_t* given = file + size_t(i) * kUserRecordSize;
        const bool givenUsed = inFile && (given[2] | given[3]) != 0;
        if (i == caller) {
            // The caller's own record: free before, or the caller's under any letter case.
            FUZZ_CHECK(!givenUsed || zqn::EqualIgnoringCase(StoredName(given).c_str(), TDUserName));
            FUZZ_CHECK(r.Used == 1);
            FUZZ_CHECK(StoredName(written) == std::string(TDUserName));
            continue;
        }
        // Every other record goes back as it was read.
        FUZZ_CHECK_MSG(std::memcmp(written, before[i], kUserRecordSize) == 0,
                       "record " + std::to_string(i));
        if (givenUsed) {
            FUZZ_CHECK(r.Used == 1);
            FUZZ_CHECK(StoredName(written) == StoredName(given));
            FUZZ_CHECK(std::memcmp(written + 85, given + 85, kUserRecordSize - 85) == 0);
        } else if (!inFile) {
            FUZZ_CHECK(r.Used == 0);  // behind a short file no record holds a user
        }
    }
    fuzz::ClearConsole();
    return 0;
}
