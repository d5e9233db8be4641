// The DOS file-system view: name resolution, text mode, the stream calls, atomic
// replacement, exclusive creation and file attributes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "machine_fixture.h"
#include "pc/fs.h"
#include "scratch_dir.h"

namespace {

using pctest::readFile;
using pctest::writeFile;

// Drive D: is the scratch directory, which is also the current directory.
class FileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        pc::MachineConfig c = pctest::testConfig();
        c.drives['D'] = dir.path();
        pc::boot(c);
    }
    void TearDown() override {
        pc::fcloseall();
        pc::shutdownHost();
    }
    std::string at(const std::string& relative) const { return dir / relative; }

    pctest::ScratchDir dir;
};

TEST_F(FileSystem, NamesResolveAsDosResolvedThem) {
    writeFile(at("bbs/node1/door.sys"), "x");
    writeFile(at("UserBase.dat"), "x");
    struct Case {
        const char* dosName;
        const char* expected;  // relative to the scratch directory
    } cases[] = {
        {"D:\\BBS\\NODE1\\DOOR.SYS", "bbs/node1/door.sys"},
        {"d:/bbs/Node1/door.SYS", "bbs/node1/door.sys"},
        {"D:\\BBS\\NODE1\\", "bbs/node1"},
        {"USERBASE.DAT", "UserBase.dat"},
        {"bbs\\node1\\NEW.TXT", "bbs/node1/NEW.TXT"},        // a new file takes the name as written
        {"NewDir\\Sub\\X.DAT", "NewDir/Sub/X.DAT"},          // and so do missing directories
        {"BBS\\..\\userbase.dat", "UserBase.dat"},
        {"D:\\..\\..\\USERBASE.DAT", "UserBase.dat"},        // ".." stops at the drive's root
        {"bbs\\node1\\..\\..\\..\\..\\USERBASE.DAT", "UserBase.dat"},
        {"D:.\\BBS\\.\\NODE1\\\\DOOR.SYS", "bbs/node1/door.sys"},
        {"D:", ""},
    };
    for (const Case& c : cases) {
        std::string expected = *c.expected ? at(c.expected) : dir.path();
        EXPECT_EQ(pc::hostPath(c.dosName), expected) << c.dosName;
    }
}

TEST_F(FileSystem, DriveCIsTheHostRootAndUnmappedDrivesResolveToNothing) {
    writeFile(at("Data/File.Txt"), "x");
    std::string dosName = "C:" + dir.path() + "/DATA/FILE.TXT";
    for (char& ch : dosName) ch = ch == '/' ? '\\' : char(std::toupper((unsigned char)ch));
    EXPECT_EQ(pc::hostPath(dosName.c_str()), at("Data/File.Txt")) << dosName;
    EXPECT_EQ(pc::hostPath("Q:\\FILE.TXT"), "");
    EXPECT_EQ(pc::hostPath(""), "");
    EXPECT_EQ(pc::fopen("Q:\\FILE.TXT", "w"), nullptr);
}

TEST_F(FileSystem, AnExactMatchWinsOverOtherLetterCases) {
    writeFile(at("mixed.txt"), "lower");
    writeFile(at("MIXED.TXT"), "upper");
    EXPECT_EQ(pc::hostPath("mixed.txt"), at("mixed.txt"));
    EXPECT_EQ(pc::hostPath("MIXED.TXT"), at("MIXED.TXT"));
    EXPECT_EQ(pc::hostPath("Mixed.Txt"), at("MIXED.TXT"));  // the first in byte order
}

std::string readAllText(pc::DosFile* f) {
    std::string s;
    for (int c; (c = pc::fgetc(f)) != EOF;) s += char(c);
    return s;
}

TEST_F(FileSystem, TextModeReadsDosTextFiles) {
    struct Case {
        std::string onDisk, text;
    } cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"lone\rcr", "lone\rcr"},
        {"ends\r", "ends\r"},
        {"x\r\r\n", "x\r\n"},
        {"before\x1a" "after\r\n", "before"},
        {"last line", "last line"},
        {"\n", "\n"},
    };
    for (const Case& c : cases) {
        writeFile(at("t.txt"), c.onDisk);
        pc::DosFile* f = pc::fopen("T.TXT", "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAllText(f), c.text) << c.onDisk;
        EXPECT_TRUE(pc::feof(f));
        EXPECT_EQ(pc::fgetc(f), EOF);
        pc::fclose(f);

        f = pc::fopen("T.TXT", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAllText(f), c.onDisk);
        pc::fclose(f);
    }
}

TEST_F(FileSystem, TextModeWritesLineEndsAsCrLf) {
    pc::DosFile* f = pc::fopen("OUT.TXT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pc::fprintf(f, "%s\n%d\n", "Sysop", 5), 8);
    EXPECT_GE(pc::fputs("a\nb", f), 0);
    EXPECT_EQ(pc::fputc('\n', f), '\n');
    EXPECT_EQ(pc::fclose(f), 0);
    EXPECT_EQ(readFile(at("OUT.TXT")), "Sysop\r\n5\r\na\r\nb\r\n");

    f = pc::fopen("OUT.BIN", "wb");
    ASSERT_NE(f, nullptr);
    pc::fputs("a\nb\n", f);
    pc::fclose(f);
    EXPECT_EQ(readFile(at("OUT.BIN")), "a\nb\n");
}

TEST_F(FileSystem, FgetsAndFeofFollowTheCLibrary) {
    writeFile(at("lines.txt"), "first\r\nsecond line\r\nlast");
    pc::DosFile* f = pc::fopen("LINES.TXT", "rt");
    ASSERT_NE(f, nullptr);
    char buffer[8];
    ASSERT_NE(pc::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "first\n");
    EXPECT_FALSE(pc::feof(f));
    ASSERT_NE(pc::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "second ");  // at most size-1 characters
    ASSERT_NE(pc::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "line\n");
    EXPECT_FALSE(pc::feof(f));
    ASSERT_NE(pc::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "last");     // a last line without line end
    EXPECT_TRUE(pc::feof(f));
    EXPECT_EQ(pc::fgets(buffer, sizeof buffer, f), nullptr);

    pc::rewind(f);
    EXPECT_FALSE(pc::feof(f));
    ASSERT_NE(pc::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "first\n");
    pc::fclose(f);

    // A file that ends with its line end: feof only once a read ran into the end.
    writeFile(at("one.txt"), "only\r\n");
    f = pc::fopen("one.txt", "r");
    ASSERT_NE(pc::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_FALSE(pc::feof(f));
    EXPECT_EQ(pc::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_TRUE(pc::feof(f));
    pc::fclose(f);
}

TEST_F(FileSystem, RecordsReadAndWriteInByteMode) {
    unsigned char record[107];
    for (size_t i = 0; i < sizeof record; ++i) record[i] = (unsigned char)(i * 7);
    record[10] = '\n';
    record[11] = 0x1A;
    pc::DosFile* f = pc::fopen("userbase.dat", "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pc::fwrite(record, sizeof record, 1, f), 1u);
    EXPECT_EQ(pc::ftell(f), 321);
    pc::fclose(f);

    f = pc::fopen("USERBASE.DAT", "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pc::fseek(f, 107, SEEK_SET), 0);
    unsigned char back[107];
    EXPECT_EQ(pc::fread(back, sizeof back, 1, f), 1u);
    EXPECT_EQ(std::memcmp(back, record, sizeof record), 0);
    EXPECT_EQ(pc::fread(back, sizeof back, 2, f), 1u);  // one whole record was left
    EXPECT_TRUE(pc::feof(f));
    pc::fclose(f);
    EXPECT_EQ(std::filesystem::file_size(at("userbase.dat")), 321u);
}

TEST_F(FileSystem, OpenFailuresAndModes) {
    errno = 0;
    EXPECT_EQ(pc::fopen("MISSING.TXT", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::create_directory(at("adir"));
    EXPECT_EQ(pc::fopen("ADIR", "r"), nullptr);
    EXPECT_EQ(pc::fopen("X.TXT", "q"), nullptr);
    EXPECT_EQ(pc::fopen("X.TXT", "rw"), nullptr);

    writeFile(at("log.txt"), "one\r\n");
    pc::DosFile* f = pc::fopen("LOG.TXT", "a");
    ASSERT_NE(f, nullptr);
    pc::fputs("two\n", f);
    pc::fclose(f);
    EXPECT_EQ(readFile(at("log.txt")), "one\r\ntwo\r\n");
}

TEST_F(FileSystem, FcloseallClosesEveryStream) {
    pc::DosFile* a = pc::fopen("A.TXT", "w");
    pc::DosFile* b = pc::fopen("B.TXT", "w");
    ASSERT_TRUE(a && b);
    pc::fputs("a", a);
    pc::fputs("b", b);
    EXPECT_EQ(pc::fcloseall(), 2);
    EXPECT_EQ(readFile(at("A.TXT")), "a");
    EXPECT_EQ(readFile(at("B.TXT")), "b");
    EXPECT_EQ(pc::fcloseall(), 0);
}

TEST_F(FileSystem, RemoveAndRename) {
    writeFile(at("scores.dat"), "x");
    EXPECT_EQ(pc::remove("SCORES.DAT"), 0);
    EXPECT_FALSE(pctest::exists(at("scores.dat")));
    errno = 0;
    EXPECT_EQ(pc::remove("SCORES.DAT"), -1);
    EXPECT_EQ(errno, ENOENT);

    writeFile(at("old.txt"), "o");
    writeFile(at("taken.txt"), "t");
    EXPECT_EQ(pc::rename("OLD.TXT", "TAKEN.TXT"), -1);  // DOS does not rename over a file
    EXPECT_EQ(pc::rename("OLD.TXT", "New.Txt"), 0);
    EXPECT_EQ(readFile(at("New.Txt")), "o");
}

TEST_F(FileSystem, AttributesTellFilesFromDirectoriesAndAbsence) {
    writeFile(at("file.dat"), "x");
    writeFile(at("ro.dat"), "x");
    ::chmod(at("ro.dat").c_str(), 0444);
    std::filesystem::create_directory(at("node1"));
    EXPECT_EQ(pc::fileAttributes("FILE.DAT"), 0x20);
    EXPECT_EQ(pc::fileAttributes("RO.DAT"), 0x21);
    EXPECT_EQ(pc::fileAttributes("D:\\NODE1"), 0x10);
    EXPECT_EQ(pc::fileAttributes("NODE1\\DOOR.SYS"), -1);
    EXPECT_EQ(pc::fileAttributes("FILE.DAT\\X"), -1);
}

TEST_F(FileSystem, ReplaceTakesTheOldFilesPlaceOnlyWhenClosed) {
    writeFile(at("userbase.dat"), "old");
    ::chmod(at("userbase.dat").c_str(), 0640);
    pc::DosFile* f = pc::fopenReplace("USERBASE.DAT", "wb");
    ASSERT_NE(f, nullptr);
    pc::fputs("new contents", f);
    EXPECT_EQ(readFile(at("userbase.dat")), "old");
    EXPECT_EQ(pc::fclose(f), 0);
    EXPECT_EQ(readFile(at("userbase.dat")), "new contents");
    EXPECT_EQ(std::filesystem::status(at("userbase.dat")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    // Nothing is left beside it.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
    EXPECT_EQ(entries, 1);

    f = pc::fopenReplace("ZQN.CTL", "w");
    ASSERT_NE(f, nullptr);
    pc::fprintf(f, "%d\n", 10);
    EXPECT_EQ(pc::fclose(f), 0);
    EXPECT_EQ(readFile(at("ZQN.CTL")), "10\r\n");
    EXPECT_EQ(pc::fopenReplace("ZQN.CTL", "r"), nullptr);
}

// A write that fails (here: the file size limit) leaves the old file whole and no
// temporary file behind, and fclose says so.
TEST_F(FileSystem, AFailedWriteKeepsTheOldFile) {
    std::string old(5000, 'o');
    writeFile(at("userbase.dat"), old);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        pc::DosFile* f = pc::fopenReplace("userbase.dat", "wb");
        if (!f) ::_exit(2);
        std::string big(10700, 'n');
        pc::fwrite(big.data(), 1, big.size(), f);
        ::_exit(pc::fclose(f) == EOF ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "fclose did not report the failed write";
    EXPECT_EQ(readFile(at("userbase.dat")), old);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
    EXPECT_EQ(entries, 1);
}

TEST_F(FileSystem, ExclusiveCreationSucceedsOnce) {
    pc::DosFile* first = pc::fopenExclusive("INUSE.FLG", "w");
    ASSERT_NE(first, nullptr);
    pc::fputs("Zarquin is in use.", first);
    EXPECT_EQ(pc::fclose(first), 0);
    errno = 0;
    EXPECT_EQ(pc::fopenExclusive("inuse.flg", "w"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(at("INUSE.FLG")), "Zarquin is in use.");
}

}  // namespace

TEST_F(FileSystem, ARemovedWorkingDirectoryKeepsNewFilesOutOfTheRoot) {
    pctest::ScratchDir gone;
    pc::boot(pctest::testConfig());
    ASSERT_EQ(::rmdir(gone.path().c_str()), 0);
    EXPECT_EQ(pc::fopen("zqnlost.dat", "wt"), nullptr);
    EXPECT_FALSE(pctest::exists("/zqnlost.dat"));
}
