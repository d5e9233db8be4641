#pragma once
// A ZIP archive from outside, read within bounds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct zip zip_t;

namespace host::archive {

// What every archive from outside is held to: its end records (a comment may hold
// look-alikes) claim at most kMembersLimit members and a directory of at most
// kDirectoryLimit bytes, which libzip reads into memory whole when it opens the archive.
constexpr uint64_t kMembersLimit = 1000;
constexpr uint64_t kDirectoryLimit = 1024 * 1024;
// Whether every end record of the archive of `size` bytes open on `fd` is within them
// (Zip64 records followed).
bool directoryWithinBounds(int fd, uint64_t size);

// A member's name as a report shows it: control characters as '?', cut after `limit`
// characters with "...".
std::string shownName(const char* name, size_t limit);
// Whether a member's name is a plain file name in the directory it is extracted into: no
// directory part, no drive letter, not "." or "..", no control characters.
bool plainName(const char* name);

class Reader {
public:
    // Opens the archive at host path `path` without blocking on a FIFO, and only if it is a
    // regular file of at most `sizeLimit` bytes (`tooLarge` is then the reason) whose every
    // end record claims at most 1,000 members and a directory of at most 1 MiB. Null, and
    // `why`, otherwise.
    static std::unique_ptr<Reader> open(const std::string& path, uint64_t sizeLimit, const char* tooLarge,
                                        std::string& why);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    size_t members() const;
    // A member's name as the archive stores it; null when it cannot be read.
    const char* name(size_t index) const;
    // The size the archive states for a member once inflated; false when it states none.
    bool statedSize(size_t index, uint64_t& size) const;

    enum class Outcome {
        Written,   // the target holds the member now
        TooLarge,  // it inflates to more than the limit: nothing written
        Failed,    // damaged, or the target cannot be written (`why`): nothing written
        Stopped,   // `stop` said so: nothing written
    };
    // Inflates member `index` into a file beside `target` with permissions `mode`, at most
    // `limit` bytes, looking at `stop` between reads; once it is whole and on disk it takes
    // the target's place.
    Outcome extract(size_t index, const std::string& target, uint64_t limit, unsigned mode,
                    const std::function<bool()>& stop, std::string& why);

private:
    explicit Reader(zip_t* zip) : zip_(zip) {}
    zip_t* zip_;
};

}  // namespace host::archive
