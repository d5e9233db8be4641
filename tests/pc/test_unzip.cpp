// The built-in archive extractor: the question files into the current directory,
// overwriting; names that would land elsewhere or are not question files refused, members
// beyond their limit refused, damaged archives and members reported, a hang-up seen.
#include <signal.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "machine_fixture.h"
#include "crt/dos.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/service.h"
#include "game/question_files.h"
#include "pc/unzip.h"
#include "scratch_dir.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP archive with the given members, names taken as they stand.
bool makeZip(const std::string& path, const Members& members, bool store = false) {
    // ZIP_TRUNCATE empties an archive already at this path, so a case can call this again with the
    // same name and get just the new members.
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    for (const auto& [name, content] : members) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it when the
        // archive is closed, so the strings in members must stay alive and unchanged until
        // zip_close returns.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        // ZIP_FL_ENC_RAW stores the name's bytes unconverted, which lets the cases put
        // backslashes, parent paths and an escape character into the archive.
        zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW);
        if (index < 0) {
            // A source belongs to the archive once zip_file_add succeeds; after a failure it is
            // still the caller's to free. zip_discard then drops the archive without writing it.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        // Stored members keep their bytes uncompressed, so a case can find a member's content in
        // the archive file and change it there.
        if (store) zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The archive is written to disk here, so a failed write shows up as false from this call and
    // not from the adds above.
    return zip_close(z) == 0;
}

// Lists everything below the directory, subdirectories included, as relative paths. Comparing the
// whole list catches stray files that a check for one name would miss. Directory iteration has no
// fixed order, hence the sort.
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
        // The cases run one level below the scratch root. A member such as ../x that got through
        // would land in the root, still inside the scratch directory, where entries(dir.path())
        // sees it.
        std::filesystem::create_directory(dir / "game");
        ASSERT_EQ(::chdir((dir / "game").c_str()), 0);
        pctest::Machine::SetUp();
        // Output left from setting up is dropped, so searches of the scripted output see what the
        // case itself printed.
        pc::scriptedOutput().clear();
    }
    std::string game(const std::string& name) const { return dir / ("game/" + name); }
    pctest::ScratchDir dir;
};

TEST_F(Unzip, ExtractsEveryMemberIntoTheCurrentDirectory) {
    // The archive is created in lower case and opened below in capitals, so this also checks that
    // its name is found whatever the letter case.
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", "Q1\r\nA1\r\n"}, {"data2.dat", std::string(50000, 'z')}}));
    std::string report;
    // The cases here tell three results apart: 0 when all members were written, 1 when the archive
    // was readable but some member was refused, damaged or not reached, and 2 when the archive
    // itself was not accepted.
    EXPECT_EQ(pc::extractArchive("QUESTION.DAT", zqn::QuestionFileNames(), &report), 0) << report;
    EXPECT_EQ(pctest::readFile(game("data1.dat")), "Q1\r\nA1\r\n");
    EXPECT_EQ(pctest::readFile(game("data2.dat")), std::string(50000, 'z'));
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{"game", "game/data1.dat", "game/data2.dat", "game/question.dat"}));
}

TEST_F(Unzip, OverwritesTheExistingFileWhateverItsLetterCase) {
    pctest::writeFile(game("DATA1.DAT"), "old");
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", "new"}}));
    std::string report;
    // With overwriting off, an existing file counts as a member not written: the result is 1 and
    // the old content stays, although the two names differ in letter case.
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report, false), 1);
    EXPECT_EQ(pctest::readFile(game("DATA1.DAT")), "old");
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report, true), 0);
    EXPECT_EQ(pctest::readFile(game("DATA1.DAT")), "new");
    // The new content went into the file under its existing spelling. A second file beside it,
    // differing just in case, would leave the game with two candidates.
    EXPECT_FALSE(pctest::exists(game("data1.dat")));
}

TEST_F(Unzip, MembersThatWouldLandElsewhereAreNeverWritten) {
    // The names cover a parent path and a subdirectory with either slash, a drive prefix, an
    // absolute path, the parent directory itself and a directory entry. The good member comes
    // after the bad one, so its arrival shows that a refusal does not end the run.
    for (const char* name : {"../x", "dir/x", "dir\\x", "..\\x", "C:x", "/tmp/x", "..", "sub/"}) {
        ASSERT_TRUE(makeZip(game("evil.zip"), {{name, "bad"}, {"data3.dat", "good"}})) << name;
        std::string report;
        EXPECT_EQ(pc::extractArchive("evil.zip", zqn::QuestionFileNames(), &report), 1) << name;
        EXPECT_NE(report.find(std::string("Refused: ") + name + " (not a plain file name)"), std::string::npos)
            << report;
        EXPECT_EQ(pctest::readFile(game("data3.dat")), "good");
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/data3.dat", "game/evil.zip"}))
            << name;
        // Removed so that the next round has to extract it again and cannot pass on this round's
        // copy.
        std::filesystem::remove(game("data3.dat"));
    }
}

TEST_F(Unzip, AMissingOrDamagedArchiveIsReported) {
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 2);
    EXPECT_FALSE(report.empty());

    pctest::writeFile(game("question.dat"), "this is no archive at all");
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 2);

    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", std::string(4000, 'q')}}));
    std::string whole = pctest::readFile(game("question.dat"));
    // A ZIP file's directory of members is at its end, so cutting off the second half leaves no
    // list to read. The archive as a whole is rejected with 2, not one member with 1.
    pctest::writeFile(game("question.dat"), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 2);
    EXPECT_FALSE(pctest::exists(game("data1.dat")));
}

TEST_F(Unzip, ADamagedMemberIsNotWrittenAtAll) {
    std::string content(3000, 'a');
    // Stored, so that the 3,000 bytes appear in the archive as they are and the search below can
    // find them.
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", content}}, /*store=*/true));
    std::string bytes = pctest::readFile(game("question.dat"));
    size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1500] = 'b';  // the checksum no longer matches
    pctest::writeFile(game("question.dat"), bytes);
    pctest::writeFile(game("data1.dat"), "previous");
    std::string report;
    // The checksum can be judged only after the last byte is read, so the extractor must not touch
    // the existing file before then. The old content surviving shows this, and the listing below
    // shows that no partial file stays behind.
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 1) << report;
    EXPECT_EQ(pctest::readFile(game("data1.dat")), "previous");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/data1.dat", "game/question.dat"}));
}


// Sets the uncompressed size that the archive's local and central headers give for its
// (only) member, so that it claims less than it inflates to.
void claimSize(std::string& bytes, uint32_t size) {
    // Searching for the first signature of each kind is enough because the archive has one member.
    // The size is 22 bytes into the local header and 24 into the central one. memcpy writes it in
    // the host's byte order, which matches ZIP's on a little-endian machine.
    size_t local = bytes.find("PK\x03\x04");
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    std::memcpy(&bytes[local + 22], &size, 4);
    std::memcpy(&bytes[central + 24], &size, 4);
}

// Names of the game's own files, of the program and of the kit's files, in any letter case:
// only the six question files are ever written.
TEST_F(Unzip, OnlyTheQuestionFilesAreWritten) {
    // The list includes question.dat, the very archive being read, which a member of that name
    // must not replace.
    const char* theirs[] = {"USERBASE.DAT", "zqn.ctl", "4.ans", "door.cfg", "ZQN21", "Scores.Dat", "question.dat"};
    Members members;
    for (const char* name : theirs) members.push_back({name, "EVIL"});
    members.push_back({"Data2.DAT", "two"});
    members.push_back({"data1.dat", "one"});
    ASSERT_TRUE(makeZip(dir / "evil.zip", members));
    std::filesystem::rename(dir / "evil.zip", game("question.dat"));
    // Four of the refused names exist beforehand, to show that they keep their content. ZQN21 and
    // Scores.Dat do not, and the listing below shows that they are not created either.
    for (const char* name : {"userbase.dat", "zqn.ctl", "4.ans", "door.cfg"}) pctest::writeFile(game(name), "mine");
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 1);
    for (const char* name : {"userbase.dat", "zqn.ctl", "4.ans", "door.cfg"}) EXPECT_EQ(pctest::readFile(game(name)), "mine");
    EXPECT_EQ(pctest::readFile(game("data1.dat")), "one");
    // The member is called Data2.DAT in the archive, but the file gets the spelling of the name
    // asked for. The report keeps the archive's spelling.
    EXPECT_EQ(pctest::readFile(game("data2.dat")), "two");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/4.ans", "game/data1.dat", "game/data2.dat",
                                                             "game/door.cfg", "game/question.dat", "game/userbase.dat",
                                                             "game/zqn.ctl"}));
    for (const char* name : theirs)
        EXPECT_NE(report.find(std::string("Refused: ") + name + " (not asked for)"), std::string::npos) << report;
    EXPECT_NE(report.find("Extracting: Data2.DAT"), std::string::npos) << report;
}

// A member that inflates beyond the limit is not written at all, whether its headers say so
// or claim a small size; one at the limit is.
TEST_F(Unzip, AMemberBeyondItsLimitIsNotWritten) {
    // One byte over the limit. A run of zeros compresses to very little, so the archive stays
    // small and the member's size is what gets refused.
    const std::string big(pc::kMemberLimit + 1, '\0');
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", big}, {"data2.dat", "two"}}));
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 1);
    EXPECT_NE(report.find("Refused: data1.dat (larger than 16 MB)"), std::string::npos) << report;
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/data2.dat", "game/question.dat"}));

    ASSERT_TRUE(makeZip(game("question.dat"), {{"data3.dat", big}}));
    std::string bytes = pctest::readFile(game("question.dat"));
    // With 100 in both headers, a check of the stated size passes. The refusal can then come only
    // from counting the bytes as they inflate.
    claimSize(bytes, 100);
    pctest::writeFile(game("question.dat"), bytes);
    report.clear();
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 1);
    EXPECT_NE(report.find("Refused: data3.dat (larger than 16 MB)"), std::string::npos)
        << "a member that claims less than it inflates to is refused as it inflates: " << report;
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/data2.dat", "game/question.dat"}));

    // Exactly at the limit, the member is accepted, which pins the comparison to "more than" and
    // not "at least".
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data4.dat", std::string(pc::kMemberLimit, 'q')}}));
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 0) << report;
    EXPECT_EQ(std::filesystem::file_size(game("data4.dat")), pc::kMemberLimit);
}

TEST_F(Unzip, OnlyTheFirstMemberOfANameIsWritten) {
    // The three names differ only in letter case, so the archive holds them as separate members
    // while they all stand for one file. The first in archive order wins, and the later ones make
    // the result 1.
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data5.dat", "first"}, {"DATA5.DAT", "second"}, {"Data5.dat", "third"}}));
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 1);
    EXPECT_EQ(pctest::readFile(game("data5.dat")), "first");
    EXPECT_NE(report.find("Refused: DATA5.DAT (a second member of that name)"), std::string::npos) << report;
}

// A hang-up stops the extraction: the board is ending the session.
TEST_F(Unzip, AHangUpStopsTheExtraction) {
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", "one"}, {"data2.dat", "two"}}));
    // raise returns after the signal handler has run, so the request is already visible on the
    // next line and the extraction starts with the hang-up pending.
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(pc::hangupRequested());
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 1);
    EXPECT_NE(report.find("Stopped"), std::string::npos) << report;
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"game", "game/question.dat"}));
    pc::boot(pctest::testConfig());
}

// An archive that is not a file, or larger than six question files can make, is not read.
TEST_F(Unzip, AnArchiveThatIsNoFileOrTooLargeIsNotRead) {
    ASSERT_EQ(::mkfifo(game("question.dat").c_str(), 0600), 0);  // an open would wait for a writer
    std::string report;
    // The file's type has to be checked before it is opened for reading. Otherwise this case would
    // hang on the pipe instead of failing.
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 2);
    EXPECT_NE(report.find("not a file"), std::string::npos) << report;
    std::filesystem::remove(game("question.dat"));
    pctest::writeFile(game("question.dat"), "");
    // The limit depends on how many names may be extracted, six here. Growing an empty file to one
    // byte past it gives no valid archive, so the word "larger" in the report shows that size is
    // judged before content.
    std::filesystem::resize_file(game("question.dat"), pc::archiveLimit(zqn::kQuestionFiles.size()) + 1);
    report.clear();
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 2);
    EXPECT_NE(report.find("larger"), std::string::npos) << report;
}

// The archive's directory is read whole into memory when it is opened: an archive that
// claims more members than a question archive could have is not opened.
TEST_F(Unzip, AnArchiveOfCountlessMembersIsNotOpened) {
    Members members;
    // Members m0 to m1000 make 1,001, one over the limit. None is a question file, so without the
    // count check they would merely be refused one by one with result 1; the 2 shows that the
    // archive was turned away.
    for (int i = 0; i < 1001; ++i) members.push_back({"m" + std::to_string(i), ""});
    ASSERT_TRUE(makeZip(game("question.dat"), members, /*store=*/true));
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 2);
    EXPECT_NE(report.find("more than 1,000 members"), std::string::npos) << report;
}

// Countless refused members make a short report, and no name brings control characters
// into it.
TEST_F(Unzip, TheReportStaysShortAndPlain) {
    Members members;
    for (int i = 0; i < 100; ++i) members.push_back({"x" + std::to_string(i), "x"});
    members.push_back({"\x1b[2Jdata1.dat", "x"});
    ASSERT_TRUE(makeZip(game("question.dat"), members));
    std::string report;
    EXPECT_EQ(pc::extractArchive("question.dat", zqn::QuestionFileNames(), &report), 1);
    // All 101 members are refused: the first 20 get a line each and one closing line counts the
    // other 81, which makes 21 line ends.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 21) << report;
    EXPECT_NE(report.find("Refused: 81 more members"), std::string::npos) << report;
    EXPECT_EQ(report.find('\x1b'), std::string::npos);
}

// The game runs it as a child program, naming the members it wants after the archive; only
// those are written, and a run that names none writes nothing.
TEST_F(Unzip, RunsAsTheProgramTheGameStartsAndWritesOnlyWhatItNames) {
    ASSERT_TRUE(makeZip(game("question.dat"), {{"data1.dat", "one"}, {"data2.dat", "two"}}));
    pctest::writeFile(game("data1.dat"), "stale");
    // As usual for spawnvp, the first string is the program's own argv[0], so the archive is the
    // second. data2.dat is in the archive but not named, and that refusal makes the result 1
    // although data1.dat is replaced.
    EXPECT_EQ(crt::spawnvp("pkunzip.exe", {"question.dat", "question.dat", "-o", "DATA1.DAT"}), 1);
    EXPECT_EQ(pctest::readFile(game("data1.dat")), "one");
    EXPECT_FALSE(pctest::exists(game("data2.dat")));

    pc::scriptedOutput().clear();
    EXPECT_EQ(crt::spawnvp("pkunzip.exe", {"question.dat", "question.dat", "-o"}), 2);
    EXPECT_NE(pc::scriptedOutput().find("no member named"), std::string::npos) << pc::scriptedOutput();
    EXPECT_FALSE(pctest::exists(game("data2.dat")));
    // The wanted names are checked too: one with a path in it is not accepted, and the run ends
    // with 2 before anything is written.
    EXPECT_EQ(crt::spawnvp("pkunzip.exe", {"question.dat", "question.dat", "-o", "..\\data2.dat"}), 2);
    EXPECT_FALSE(pctest::exists(game("data2.dat")));

    std::filesystem::remove(game("question.dat"));
    pc::scriptedOutput().clear();
    // The program is found in capitals as well. With the archive gone, the game needs a nonzero
    // result, and the message on the screen must name the missing file.
    EXPECT_NE(crt::spawnvp("PKUNZIP.EXE", {"question.dat", "question.dat", "-o", "data1.dat"}), 0);
    EXPECT_NE(pc::scriptedOutput().find("question.dat"), std::string::npos)
        << pc::scriptedOutput();
}

}  // namespace
