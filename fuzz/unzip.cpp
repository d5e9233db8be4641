// The question archive "question.dat", fed any bytes, through the built-in extractor as a
// session start runs it. Whatever the archive holds, only data1.dat ... data6.dat may
// appear beside it, none larger than the member limit, no temporary file may stay, and the
// report stays a few plain lines.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "crt/files.h"
#include "game/question_files.h"
#include "pc/unzip.h"

namespace {

bool QuestionFile(const char* name) {
    for (const char* q : zqn::kQuestionFiles)
        if (::strcasecmp(name, q) == 0) return true;
    return false;
}

// Checks what stands in the scratch directory and removes the question files again.
void CheckDirectory() {
    DIR* d = ::opendir(".");
    FUZZ_CHECK(d != nullptr);
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "question.dat") continue;
        FUZZ_CHECK_MSG(QuestionFile(e->d_name), name);
        struct stat st;
        FUZZ_CHECK(::lstat(e->d_name, &st) == 0);
        FUZZ_CHECK_MSG(S_ISREG(st.st_mode), name);
        FUZZ_CHECK_MSG(uint64_t(st.st_size) <= pc::kMemberLimit, name);
        fuzz::RemoveFile(e->d_name);
    }
    ::closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BootOnce();
    fuzz::WriteFile("question.dat", data, size);
    std::string report;
    const int result = pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report, true);
    FUZZ_CHECK(result == 0 || result == 1 || result == 2);
    // Each line says one thing about a member: at most 6 written, 20 refusals and their
    // count, and a line for what could not be done with each of the 6.
    size_t lines = 0;
    for (char c : report) {
        lines += c == '\n';
        FUZZ_CHECK(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
    }
    FUZZ_CHECK_MSG(lines <= 6 + 21 + 6, report);
    FUZZ_CHECK(fuzz::ReadFile("question.dat") == std::string(reinterpret_cast<const char*>(data), size));
    CheckDirectory();
    fuzz::ClearConsole();
    return 0;
}
