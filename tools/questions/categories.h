#pragma once
// The six categories, numbered as the game numbers them: category n asks from "data<n>.dat".
namespace zqn::questions {

constexpr int kCategories = 6;
constexpr const char* kCategoryNames[kCategories] = {
    "People and Places", "Fun Times", "Sci and Tech", "Culture", "Nature", "Games and Sports"};

inline const char* CategoryName(int category) { return kCategoryNames[category - 1]; }

}  // namespace zqn::questions
