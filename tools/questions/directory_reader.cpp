// A directory of question sources: data1 .. data6, each named .txt (UTF-8, as today's editors
// write) or .dat (code page 437, as the door reads it, e.g. taken out of an old archive).
#include <algorithm>
#include <filesystem>
#include <vector>

#include "tools/questions/bank.h"
#include "tools/questions/file_reader.h"

namespace zqn::questions {
namespace {

// The category a file name stands for (1-6), or 0; `encoding` says how it is read.
int SourceCategory(const std::string& name, Encoding& encoding) {
    // "data3.txt" has 4 + 1 + 4 = 9 characters. The fixed length also keeps lower[4] and substr(5)
    // below inside the name.
    if (name.size() != 9) return 0;
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (lower.compare(0, 4, "data") != 0 || lower[4] < '1' || lower[4] > '6') return 0;
    const std::string extension = lower.substr(5);
    if (extension == ".txt")
        encoding = Encoding::Utf8;
    else if (extension == ".dat")
        encoding = Encoding::Cp437;
    else
        return 0;
    // `encoding` has been set whenever this is reached; on a return of 0 it may be untouched, so
    // callers must not read it then.
    return lower[4] - '0';
}

struct Found {
    std::string name;
    Encoding encoding;
};

}  // namespace

Bank ReadDirectory(const std::string& directory) {
    Bank bank;
    bank.shown = directory;
    std::array<std::vector<Found>, kCategories> found;
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error), end;
    // Opening and each step report through the same `error` instead of throwing, so the one test
    // after the loop covers both.
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        Encoding encoding;
        if (const int n = SourceCategory(name, encoding)) found[n - 1].push_back({name, encoding});
    }
    // A listing that broke off is dropped whole; otherwise files not yet reached would be reported
    // as missing.
    if (error) {
        bank.problems.push_back({directory, 0, "cannot read the directory: " + error.message()});
        return bank;
    }
    for (int n = 1; n <= kCategories; ++n) {
        std::vector<Found>& names = found[n - 1];
        // Directory order is unspecified; sorting gives the same message on every run.
        std::sort(names.begin(), names.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
        const std::string stem = "data" + std::to_string(n);
        if (names.empty()) {
            bank.problems.push_back({directory, 0,
                                     "no " + stem + ".txt (or " + stem + ".dat) for " + CategoryName(n) +
                                         ": each of the six categories needs its question file"});
            continue;
        }
        // None of the rivals is read, since nothing tells which one is meant. With three the list
        // reads "DATA1.TXT, data1.dat and data1.txt all stand for People and Places".
        if (names.size() > 1) {
            std::string list;
            for (size_t i = 0; i < names.size(); ++i)
                list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i].name;
            bank.problems.push_back({directory, 0,
                                     list + (names.size() == 2 ? " both" : " all") + " stand for " +
                                         CategoryName(n) + ": keep one of them"});
            continue;
        }
        QuestionFile file;
        file.shown = (std::filesystem::path(directory) / names[0].name).string();
        file.encoding = names[0].encoding;
        std::string why;
        // The scan looked at names only, so a directory called data1.txt gets this far and is
        // refused here.
        if (!ReadRegular(file.shown, kFileLimit, file.bytes, why)) {
            bank.problems.push_back({file.shown, 0, why});
            continue;
        }
        // Filled only after a full read; a category with any problem above stays empty.
        bank.files[n - 1] = std::move(file);
    }
    return bank;
}

}  // namespace zqn::questions
