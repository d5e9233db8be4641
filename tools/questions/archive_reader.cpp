// A question archive read as the door's extractor reads it: the same limits on the archive
// and its members, and the same members taken (data1.dat .. data6.dat in any letter case,
// the first of each name). Whatever the door would refuse or not find is a problem here.
#include <strings.h>
#include <unistd.h>
#include <zip.h>

#include "host/archive.h"
#include "tools/questions/bank.h"
#include "tools/questions/file_reader.h"

namespace zqn::questions {
namespace {

constexpr size_t kNameShown = 64;

// Member names come from the archive itself, so they go through this shortening before they enter
// a message.
std::string ShownName(const char* name) { return host::archive::shownName(name, kNameShown); }

// Letter case is ignored, so "DATA3.DAT" gives 2. The result counts from 0, as kQuestionFiles
// does, while CategoryName counts from 1; -1 means no question file has that name.
int QuestionFileIndex(const char* name) {
    for (int i = 0; i < kCategories; ++i)
        if (::strcasecmp(name, zqn::kQuestionFiles[i]) == 0) return i;
    return -1;
}

// Null means failure, with `why` set. On success the archive owns the descriptor, so the caller
// ends both with zip_discard.
zip_t* OpenArchive(const std::string& path, std::string& why) {
    const int fd = OpenRegular(path, pc::archiveLimit(zqn::kQuestionFiles.size()), why);
    if (fd < 0) return nullptr;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // This bound is tested before libzip parses the directory. The sign is tested first, because
    // the cast would turn a failed lseek's -1 into a huge size.
    if (size < 0 || !host::archive::directoryWithinBounds(fd, uint64_t(size))) {
        why = "more than " + std::to_string(host::archive::kMembersLimit) +
              " members or a larger directory than the door reads";
        ::close(fd);
        return nullptr;
    }
    int error = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive whose headers
    // contradict each other fails here.
    zip_t* archive = zip_fdopen(fd, ZIP_CHECKCONS, &error);
    if (!archive) {
        ::close(fd);  // not taken over on failure
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        // The message text belongs to `ze`, so it is copied before zip_error_fini releases it.
        why = std::string("not a ZIP archive the door can read: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
    }
    return archive;
}

// Member `index` whole, at most kFileLimit bytes; false with `why` (the problem) otherwise.
bool ReadMember(zip_t* archive, zip_uint64_t index, std::string& bytes, std::string& why) {
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (!member) {
        why = std::string("cannot be read: ") + zip_strerror(archive);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(member, buffer, sizeof buffer);
        if (n < 0) {  // damaged, its checksum included
            why = std::string("cannot be read: ") + zip_file_strerror(member);
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
        // Counts the bytes really inflated, whatever size the directory states. `bytes` can pass
        // the limit by at most one buffer before the loop stops.
        if (bytes.size() > kFileLimit) {
            why = "inflates to more than " + Megabytes(kFileLimit) + ", and the door refuses it";
            ok = false;
            break;
        }
    }
    // The close comes first in the condition so that it runs on every path; its own failure is
    // reported only when no earlier reason stands in `why`.
    if (zip_fclose(member) != 0 && ok) {
        why = "cannot be read: damaged";
        ok = false;
    }
    return ok;
}

}  // namespace

// An archive that cannot be opened ends the work at once. After that, a bad member only adds a
// problem and the loop goes on, so one run reports them all.
Bank ReadArchive(const std::string& path) {
    Bank bank;
    bank.shown = path;
    std::string why;
    zip_t* archive = OpenArchive(path, why);
    if (!archive) {
        bank.problems.push_back({path, 0, why});
        return bank;
    }
    bool taken[kCategories] = {};
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const char* name = zip_get_name(archive, index, 0);
        const std::string shown = ShownName(name);
        if (!host::archive::plainName(name)) {
            bank.problems.push_back({path, 0, "member \"" + shown +
                                                  "\" is not a plain file name, and the door refuses it: "
                                                  "the archive holds data1.dat .. data6.dat only"});
            continue;
        }
        const int file = QuestionFileIndex(name);
        if (file < 0) {
            bank.problems.push_back({path, 0, "member \"" + shown +
                                                  "\" is not a question file, and the door refuses it: "
                                                  "the archive holds data1.dat .. data6.dat only"});
            continue;
        }
        if (taken[file]) {
            bank.problems.push_back({path, 0, "a second member \"" + shown +
                                                  "\", which the door refuses (it takes the first): "
                                                  "keep one"});
            continue;
        }
        // Set before the member is read: one that proves too large or damaged is reported for that
        // alone, not also as missing, and a later duplicate does not replace it.
        taken[file] = true;
        QuestionFile member;
        member.shown = path + "(" + shown + ")";
        member.encoding = Encoding::Cp437;
        member.inArchive = true;
        zip_stat_t st;
        zip_stat_init(&st);
        // Refuses an oversized member before inflating any of it. Where the size is not known, the
        // count in ReadMember still holds the limit.
        if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > kFileLimit) {
            bank.problems.push_back(
                {member.shown, 0, "inflates to more than " + Megabytes(kFileLimit) + ", and the door refuses it"});
            continue;
        }
        if (!ReadMember(archive, index, member.bytes, why)) {
            bank.problems.push_back({member.shown, 0, why});
            continue;
        }
        // Reached only after a complete read, so a refused member leaves its entry empty.
        bank.files[file] = std::move(member);
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    for (int n = 1; n <= kCategories; ++n) {
        if (taken[n - 1]) continue;
        bank.problems.push_back({path, 0, std::string("no member ") + zqn::kQuestionFiles[n - 1] + " (" +
                                              CategoryName(n) + "): the game cannot ask that category's "
                                              "questions"});
    }
    return bank;
}

}  // namespace zqn::questions
