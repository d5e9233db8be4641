/*
 * Gives a test its own temporary directory as the working directory, so relative file names land
 * there. The constructor remembers the old directory, then creates and enters the new one; the
 * destructor goes back before deleting it. The free functions write, read and probe files by path.
 */
#pragma once
// A scratch directory made current for one test, and the working directory given back after.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pctest {

class ScratchDir {
public:
    ScratchDir() {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here)) previous_ = here;
        char pattern[] = "/tmp/zqn-fs-XXXXXX";
        if (char* made = ::mkdtemp(pattern)) {
            // Links in the path are resolved, so path() agrees with what getcwd reports inside the
            // directory.
            char* real = ::realpath(made, nullptr);
            path_ = real ? real : made;
            ::free(real);
        }
        if (::chdir(path_.c_str()) != 0) path_.clear();
    }
    ~ScratchDir() {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) previous_.clear();
        std::error_code ignored;
        // A test may have taken away write permission, which would stop the removal.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string previous_;
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, just like an empty one.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat does not follow links, so a dangling link still exists.
inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace pctest
