#pragma once
// The game's question files: one a category, extracted at each start from question.dat.
#include <array>
#include <string>
#include <vector>

namespace zqn {

inline constexpr std::array<const char*, 6> kQuestionFiles = {"data1.dat", "data2.dat", "data3.dat",
                                                              "data4.dat", "data5.dat", "data6.dat"};

// The same names as the extractor takes them.
inline std::vector<std::string> QuestionFileNames() { return {kQuestionFiles.begin(), kQuestionFiles.end()}; }

}  // namespace zqn
