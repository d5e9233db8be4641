#pragma once
// The question archive as the door reads it: a ZIP archive of data1.dat .. data6.dat.
#include <array>
#include <string>
#include <vector>

#include "tools/questions/categories.h"
#include "tools/questions/rules.h"

namespace zqn::questions {

// A question file's bytes: each pair's question and answer, code page 437, every line ended
// by CR LF but the last. Without a line end after the last answer the game starts the file
// again right after its last pair, so every question is asked once a round.
std::string QuestionFileBytes(const std::vector<Pair>& pairs);

// Writes the archive to `path`: the members in order, compressed, with one fixed date and
// time and fixed attributes, so that the same questions give the same bytes on every build.
// It is written beside `path` and renamed into place, so a failure leaves what was there.
// False with `why` set when it cannot be written.
bool WriteArchive(const std::string& path, const std::array<std::vector<Pair>, kCategories>& pairs,
                  std::string& why);

}  // namespace zqn::questions
