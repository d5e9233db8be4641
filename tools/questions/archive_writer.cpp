#include "tools/questions/archive_writer.h"

#include <zip.h>

#include "game/question_files.h"
#include "pc/unzip.h"

namespace zqn::questions {
namespace {

// 1 January 1995, 12:00:00, in the DOS date and time words of a ZIP header.
constexpr zip_uint16_t kDosDate = ((1995 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = (12 << 11) | (0 << 5) | 0;
// A regular file, rw-r--r--, as seen by a Unix extractor.
constexpr zip_uint32_t kUnixAttributes = 0100644u << 16;

bool AddMember(zip_t* archive, const char* name, const std::string& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_CP437);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    const auto i = zip_uint64_t(index);
    return zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 9) == 0 &&
           zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) == 0 &&
           zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kUnixAttributes) == 0;
}

}  // namespace

std::string QuestionFileBytes(const std::vector<Pair>& pairs) {
    std::string bytes;
    for (const Pair& p : pairs) {
        if (!bytes.empty()) bytes += "\r\n";
        bytes += p.question + "\r\n" + p.answer;
    }
    return bytes;
}

bool WriteArchive(const std::string& path, const std::array<std::vector<Pair>, kCategories>& pairs,
                  std::string& why) {
    std::array<std::string, kCategories> members;  // alive until the archive is closed
    for (int i = 0; i < kCategories; ++i) members[i] = QuestionFileBytes(pairs[i]);

    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    for (int i = 0; i < kCategories; ++i) {
        if (!AddMember(archive, zqn::kQuestionFiles[i], members[i])) {
            why = zip_strerror(archive);
            zip_discard(archive);
            return false;
        }
    }
    // Closing writes the archive to a file beside its name and renames that over it.
    if (zip_close(archive) != 0) {
        why = zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace zqn::questions
