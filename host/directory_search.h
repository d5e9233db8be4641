#pragma once
// A host directory read entry by entry, as DOS's find-first and find-next read one: never the
// whole directory in memory at once.
#include <string>

namespace host::fs {

class DirectoryReader {
public:
    // What DOS shows of an entry, as it stands itself (a symbolic link is not followed).
    struct Entry {
        std::string name;
        bool directory = false;
        bool regular = false;
        bool readOnly = false;  // nobody may write it
        long long size = 0;
        // When it was last changed, in local time; `dated` false when that is unknown.
        bool dated = false;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };

    DirectoryReader() = default;
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Opens host directory `path` without blocking; false with errno set.
    bool open(const std::string& path);
    // The next entry but "." and "..", skipping any that went since the directory gave its
    // name; false at the end.
    bool next(Entry& entry);

private:
    void* dir_ = nullptr;  // the C library's DIR
};

}  // namespace host::fs
