#pragma once
// The six question files as the sysop keeps them: a directory of sources, or a question
// archive as the door reads it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/question_files.h"
#include "pc/unzip.h"
#include "tools/questions/categories.h"
#include "tools/questions/problems.h"

namespace zqn::questions {

// How a file's bytes stand for characters.
enum class Encoding {
    Utf8,   // a source as an editor of today writes it: data<n>.txt
    Cp437,  // a question file as the door reads it: data<n>.dat, a member of the archive
};

struct QuestionFile {
    std::string shown;  // its name in problems
    Encoding encoding = Encoding::Utf8;
    bool inArchive = false;  // a member of an archive: its bytes are exactly what the game reads
    std::string bytes;
};

struct Bank {
    std::string shown;  // the directory or the archive as named
    std::array<std::optional<QuestionFile>, kCategories> files;  // by category; none when missing
    Problems problems;  // what reading found
};

// The largest question file read: as much as the door extracts of one member.
constexpr uint64_t kFileLimit = pc::kMemberLimit;

// The files of `directory`: for each category n one file named data<n>.txt (UTF-8) or
// data<n>.dat (code page 437), in any letter case.
Bank ReadDirectory(const std::string& directory);

// The members data1.dat .. data6.dat of a ZIP archive, read as the door's extractor reads
// them, with the same limits; whatever the door would refuse is a problem.
Bank ReadArchive(const std::string& archive);

}  // namespace zqn::questions
