// zqn21-questions: checks the six question files of Zarquin and builds the archive the door
// reads from them.
//
//   zqn21-questions check DIR|ARCHIVE
//   zqn21-questions build DIR -o ARCHIVE
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/questions/archive_writer.h"
#include "tools/questions/bank.h"
#include "tools/questions/checker.h"

namespace {

using namespace zqn::questions;

// Usage() sends this text to stderr and --help sends the same text to stdout, so the exit statuses
// listed here have to agree with what the two commands and main return.
constexpr const char* kUsage =
    "usage: zqn21-questions check DIR|ARCHIVE\n"
    "       zqn21-questions build DIR -o ARCHIVE\n"
    "       zqn21-questions --help | --version\n"
    "\n"
    "check  checks the six question files of Zarquin: those in DIR (data1.txt .. data6.txt in\n"
    "       UTF-8, or data1.dat .. data6.dat in code page 437, any letter case), or the members\n"
    "       of a question archive such as question.dat.\n"
    "build  checks the files in DIR and, when they have no problem, writes the question archive\n"
    "       that the door reads (question.dat).\n"
    "\n"
    "Each problem is printed as FILE:LINE: what to change. Exit status: 0 no problem, 1\n"
    "problems (build then writes nothing) or the archive cannot be written, 2 a wrong command\n"
    "line.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined gives false, the same as a plain file.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Prints the problems; true when there were none.
bool Report(const CheckedBank& checked, const std::string& what) {
    for (const Problem& p : checked.problems) std::printf("%s\n", Format(p).c_str());
    if (checked.problems.empty()) return true;
    const size_t n = checked.problems.size();
    // The problems go to stdout and the count to stderr; flushing first keeps the count after the
    // list when both streams end in the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "zqn21-questions: %zu problem%s%s\n", n, n == 1 ? "" : "s", what.c_str());
    return false;
}

int CheckCommand(const std::string& path) {
    // A path that does not exist is no directory either, so it goes to ReadArchive as an archive
    // name would.
    const CheckedBank checked = Check(IsDirectory(path) ? ReadDirectory(path) : ReadArchive(path));
    if (!Report(checked, "")) return 1;
    std::printf("%s: %s\n", path.c_str(), Summary(checked).c_str());
    return 0;
}

int BuildCommand(const std::string& directory, const std::string& output) {
    // Tested before anything is read: an archive is a valid argument for check but not for build,
    // and this counts as a wrong command line, hence 2 and not 1.
    if (!IsDirectory(directory)) {
        std::fprintf(stderr, "zqn21-questions: %s is not a directory: build takes the directory of the "
                             "question files\n", directory.c_str());
        return 2;
    }
    const CheckedBank checked = Check(ReadDirectory(directory));
    // Returning here keeps WriteArchive from being reached while even one problem stands, so an
    // output from an earlier build is left as it was.
    if (!Report(checked, ": " + output + " not written")) return 1;
    std::string why;
    if (!WriteArchive(output, checked.pairs, why)) {
        std::fprintf(stderr, "zqn21-questions: cannot write %s: %s\n", output.c_str(), why.c_str());
        return 1;
    }
    std::printf("%s: %s\n", output.c_str(), Summary(checked).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own name is dropped, so args[0] is the command and its operands start at
    // args[1].
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("zqn21-questions %s\n", ZQN_VERSION);
        return 0;
    }
    if (command == "check") {
        // A leading dash is taken for a mistyped option, not a path; a directory named -x can
        // still be given as ./-x.
        if (args.size() != 2 || args[1].empty() || args[1][0] == '-') return Usage();
        return CheckCommand(args[1]);
    }
    if (command == "build") {
        std::string directory, output;
        // The directory and -o may come in either order: for "build -o q.dat data", i = 1 finds
        // -o, the ++i below takes q.dat, and i = 3 takes data.
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-o") {
                if (i + 1 == args.size() || !output.empty()) return Usage();
                output = args[++i];
            } else if (!args[i].empty() && args[i][0] != '-' && directory.empty()) {
                directory = args[i];
            } else {
                return Usage();
            }
        }
        // Catches a missing operand as well as an empty name given after -o.
        if (directory.empty() || output.empty()) return Usage();
        return BuildCommand(directory, output);
    }
    return Usage();
}
