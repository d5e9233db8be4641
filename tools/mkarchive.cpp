// mkarchive: packs files into a ZIP archive that comes out byte for byte the same on
// every build: members in the order given, one fixed date and time, fixed attributes,
// no extra fields.
//
//   mkarchive OUTPUT.zip NAME=FILE [NAME=FILE ...]
//
// NAME is the member's name in the archive: a plain file name (no directory part), as a
// DOS program extracts it into its current directory.

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 1 January 1995, 12:00:00, in the DOS date and time words of a ZIP header.
constexpr zip_uint16_t kDosDate = ((1995 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = (12 << 11) | (0 << 5) | 0;
// A regular file, rw-r--r--, as seen by a Unix extractor.
constexpr zip_uint32_t kUnixAttributes = 0100644u << 16;

struct Member {
    std::string name;
    std::string path;
    std::string bytes;  // kept alive until the archive is closed
};

bool plainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u >= 0x7f) return false;
    }
    return true;
}

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int usage() {
    std::fprintf(stderr, "usage: mkarchive OUTPUT.zip NAME=FILE [NAME=FILE ...]\n");
    return 2;
}

bool addMember(zip_t* za, Member& m) {
    zip_source_t* src = zip_source_buffer(za, m.bytes.data(), m.bytes.size(), 0);
    if (!src) return false;
    const zip_int64_t idx = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_CP437);
    if (idx < 0) {
        zip_source_free(src);
        return false;
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    return zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 9) == 0 &&
           zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) == 0 &&
           zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kUnixAttributes) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string output = argv[1];

    std::vector<Member> members;
    std::set<std::string> seen;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto eq = arg.find('=');
        if (eq == std::string_view::npos) return usage();
        Member m{std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1)), {}};
        if (!plainName(m.name)) {
            std::fprintf(stderr, "mkarchive: member name must be a plain file name: %s\n", m.name.c_str());
            return 1;
        }
        if (!seen.insert(m.name).second) {
            std::fprintf(stderr, "mkarchive: member given twice: %s\n", m.name.c_str());
            return 1;
        }
        if (!readWhole(m.path, m.bytes)) {
            std::fprintf(stderr, "mkarchive: cannot read %s\n", m.path.c_str());
            return 1;
        }
        members.push_back(std::move(m));
    }

    int err = 0;
    zip_t* za = zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::fprintf(stderr, "mkarchive: cannot create %s: %s\n", output.c_str(), zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return 1;
    }
    for (Member& m : members) {
        if (!addMember(za, m)) {
            std::fprintf(stderr, "mkarchive: cannot add %s: %s\n", m.name.c_str(), zip_strerror(za));
            zip_discard(za);
            return 1;
        }
    }
    // Closing writes the archive beside its final name and renames it over, so a failed
    // build never leaves half an archive behind.
    if (zip_close(za) != 0) {
        std::fprintf(stderr, "mkarchive: cannot write %s: %s\n", output.c_str(), zip_strerror(za));
        zip_discard(za);
        return 1;
    }
    return 0;
}
