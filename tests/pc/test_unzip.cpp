// The built-in archive extractor: members into the current directory, overwriting, names
// that would land elsewhere refused, damaged archives and members reported.
#include <zip.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "machine_fixture.h"
#include "pc/dos.h"
#include "pc/host/console.h"
#include "pc/unzip.h"
#include "scratch_dir.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP archive with the given members, names taken as they stand.
bool makeZip(const std::string& path, const Members& members, bool store = false) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    for (const auto& [name, content] : members) {
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        if (store) zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(z) == 0;
}

std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::recursive_directory_iterator(directory))
        names.push_back(std::filesystem::relative(e.path(), directory).string());
    std::sort(names.begin(), names.end());
    return names;
}

class Unzip : public pctest::Machine {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        std::filesystem::create_directory(dir / "game");
        ASSERT_EQ(::chdir((dir / "game").c_str()), 0);
        pctest::Machine::SetUp();
        pc::host::scriptedOutput().clear();
    }
    std::string game(const std::string& name) const { return dir / ("game/" + name); }
    pctest::ScratchDir dir;
};

TEST_F(Unzip, ExtractsEveryMemberIntoTheCurrentDirectory) {
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", "Q1\r\nA1\r\n"}, {"data2.dat", std::string(50000, 'z')}}));
    std::string report;
    EXPECT_EQ(pc::extractArchive("QUESTION.DAT", &report), 0) << report;
    EXPECT_EQ(pctest::readFile(game("data1.dat")), "Q1\r\nA1\r\n");
    EXPECT_EQ(pctest::readFile(game("data2.dat")), std::string(50000, 'z'));
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{"game", "game/data1.dat", "game/data2.dat", "game/question.dat"}));
}

TEST_F(Unzip, OverwritesTheExistingFileWhateverItsLetterCase) {
    pctest::writeFile(game("DATA1.DAT"), "old");
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", "new"}}));
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", &report, false), 1);
    EXPECT_EQ(pctest::readFile(game("DATA1.DAT")), "old");
    EXPECT_EQ(pc::extractArchive("question.dat", &report, true), 0);
    EXPECT_EQ(pctest::readFile(game("DATA1.DAT")), "new");
    EXPECT_FALSE(pctest::exists(game("data1.dat")));
}

TEST_F(Unzip, MembersThatWouldLandElsewhereAreNeverWritten) {
    for (const char* name : {"../x", "dir/x", "dir\\x", "..\\x", "C:x", "/tmp/x", "..", "sub/"}) {
        ASSERT_TRUE(makeZip(game("evil.zip"), {{name, "bad"}, {"good.dat", "good"}})) << name;
        std::string report;
        EXPECT_EQ(pc::extractArchive("evil.zip", &report), 1) << name;
        EXPECT_NE(report.find("Refused"), std::string::npos) << report;
        EXPECT_EQ(pctest::readFile(game("good.dat")), "good");
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/evil.zip", "game/good.dat"}))
            << name;
        std::filesystem::remove(game("good.dat"));
    }
}

TEST_F(Unzip, AMissingOrDamagedArchiveIsReported) {
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", &report), 2);
    EXPECT_FALSE(report.empty());

    pctest::writeFile(game("question.dat"), "this is no archive at all");
    EXPECT_EQ(pc::extractArchive("question.dat", &report), 2);

    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", std::string(4000, 'q')}}));
    std::string whole = pctest::readFile(game("question.dat"));
    pctest::writeFile(game("question.dat"), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(pc::extractArchive("question.dat", &report), 2);
    EXPECT_FALSE(pctest::exists(game("data1.dat")));
}

TEST_F(Unzip, ADamagedMemberIsNotWrittenAtAll) {
    std::string content(3000, 'a');
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", content}}, /*store=*/true));
    std::string bytes = pctest::readFile(game("question.dat"));
    size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1500] = 'b';  // the checksum no longer matches
    pctest::writeFile(game("question.dat"), bytes);
    pctest::writeFile(game("data1.dat"), "previous");
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", &report), 1) << report;
    EXPECT_EQ(pctest::readFile(game("data1.dat")), "previous");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/data1.dat", "game/question.dat"}));
}

// The game runs it as a child program with the arguments of the original command line.
TEST_F(Unzip, RunsAsTheProgramTheGameStarts) {
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", "one"}}));
    pctest::writeFile(game("data1.dat"), "stale");
    EXPECT_EQ(pc::spawnvp("pkunzip.exe", {"question.dat", "question.dat", "-o"}), 0);
    EXPECT_EQ(pctest::readFile(game("data1.dat")), "one");

    std::filesystem::remove(game("question.dat"));
    pc::host::scriptedOutput().clear();
    EXPECT_NE(pc::spawnvp("PKUNZIP.EXE", {"question.dat", "question.dat", "-o"}), 0);
    EXPECT_NE(pc::host::scriptedOutput().find("question.dat"), std::string::npos)
        << pc::host::scriptedOutput();
}

}  // namespace
