// The DOS file-system view: name resolution, text mode, the stream calls, atomic
// replacement, exclusive creation and file attributes.
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/held_files.h"
#include "machine_fixture.h"
#include "pc/core.h"
#include "crt/files.h"
#include "pc/log.h"
#include "pc/service.h"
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
        crt::fcloseall();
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
        EXPECT_EQ(crt::hostPath(c.dosName), expected) << c.dosName;
    }
}

TEST_F(FileSystem, DriveCIsTheHostRootAndUnmappedDrivesResolveToNothing) {
    writeFile(at("Data/File.Txt"), "x");
    std::string dosName = "C:" + dir.path() + "/DATA/FILE.TXT";
    for (char& ch : dosName) ch = ch == '/' ? '\\' : char(std::toupper((unsigned char)ch));
    EXPECT_EQ(crt::hostPath(dosName.c_str()), at("Data/File.Txt")) << dosName;
    EXPECT_EQ(crt::hostPath("Q:\\FILE.TXT"), "");
    EXPECT_EQ(crt::hostPath(""), "");
    EXPECT_EQ(crt::fopen("Q:\\FILE.TXT", "w"), nullptr);
}

TEST_F(FileSystem, AnExactMatchWinsOverOtherLetterCases) {
    writeFile(at("mixed.txt"), "lower");
    writeFile(at("MIXED.TXT"), "upper");
    EXPECT_EQ(crt::hostPath("mixed.txt"), at("mixed.txt"));
    EXPECT_EQ(crt::hostPath("MIXED.TXT"), at("MIXED.TXT"));
    EXPECT_EQ(crt::hostPath("Mixed.Txt"), at("MIXED.TXT"));  // the first in byte order
}

std::string readAllText(crt::DosFile* f) {
    std::string s;
    for (int c; (c = crt::fgetc(f)) != EOF;) s += char(c);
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
        crt::DosFile* f = crt::fopen("T.TXT", "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAllText(f), c.text) << c.onDisk;
        EXPECT_TRUE(crt::feof(f));
        EXPECT_EQ(crt::fgetc(f), EOF);
        crt::fclose(f);

        f = crt::fopen("T.TXT", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAllText(f), c.onDisk);
        crt::fclose(f);
    }
}

TEST_F(FileSystem, TextModeWritesLineEndsAsCrLf) {
    crt::DosFile* f = crt::fopen("OUT.TXT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(crt::fprintf(f, "%s\n%d\n", "Sysop", 5), 8);
    EXPECT_GE(crt::fputs("a\nb", f), 0);
    EXPECT_EQ(crt::fputc('\n', f), '\n');
    EXPECT_EQ(crt::fclose(f), 0);
    EXPECT_EQ(readFile(at("OUT.TXT")), "Sysop\r\n5\r\na\r\nb\r\n");

    f = crt::fopen("OUT.BIN", "wb");
    ASSERT_NE(f, nullptr);
    crt::fputs("a\nb\n", f);
    crt::fclose(f);
    EXPECT_EQ(readFile(at("OUT.BIN")), "a\nb\n");
}

TEST_F(FileSystem, FgetsAndFeofFollowTheCLibrary) {
    writeFile(at("lines.txt"), "first\r\nsecond line\r\nlast");
    crt::DosFile* f = crt::fopen("LINES.TXT", "rt");
    ASSERT_NE(f, nullptr);
    char buffer[8];
    ASSERT_NE(crt::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "first\n");
    EXPECT_FALSE(crt::feof(f));
    ASSERT_NE(crt::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "second ");  // at most size-1 characters
    ASSERT_NE(crt::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "line\n");
    EXPECT_FALSE(crt::feof(f));
    ASSERT_NE(crt::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "last");     // a last line without line end
    EXPECT_TRUE(crt::feof(f));
    EXPECT_EQ(crt::fgets(buffer, sizeof buffer, f), nullptr);

    crt::rewind(f);
    EXPECT_FALSE(crt::feof(f));
    ASSERT_NE(crt::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_STREQ(buffer, "first\n");
    crt::fclose(f);

    // A file that ends with its line end: feof only once a read ran into the end.
    writeFile(at("one.txt"), "only\r\n");
    f = crt::fopen("one.txt", "r");
    ASSERT_NE(crt::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_FALSE(crt::feof(f));
    EXPECT_EQ(crt::fgets(buffer, sizeof buffer, f), nullptr);
    EXPECT_TRUE(crt::feof(f));
    crt::fclose(f);
}

TEST_F(FileSystem, RecordsReadAndWriteInByteMode) {
    unsigned char record[107];
    for (size_t i = 0; i < sizeof record; ++i) record[i] = (unsigned char)(i * 7);
    record[10] = '\n';
    record[11] = 0x1A;
    crt::DosFile* f = crt::fopen("userbase.dat", "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(crt::fwrite(record, sizeof record, 1, f), 1u);
    EXPECT_EQ(crt::ftell(f), 321);
    crt::fclose(f);

    f = crt::fopen("USERBASE.DAT", "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(crt::fseek(f, 107, SEEK_SET), 0);
    unsigned char back[107];
    EXPECT_EQ(crt::fread(back, sizeof back, 1, f), 1u);
    EXPECT_EQ(std::memcmp(back, record, sizeof record), 0);
    EXPECT_EQ(crt::fread(back, sizeof back, 2, f), 1u);  // one whole record was left
    EXPECT_TRUE(crt::feof(f));
    crt::fclose(f);
    EXPECT_EQ(std::filesystem::file_size(at("userbase.dat")), 321u);
}

TEST_F(FileSystem, OpenFailuresAndModes) {
    errno = 0;
    EXPECT_EQ(crt::fopen("MISSING.TXT", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::create_directory(at("adir"));
    EXPECT_EQ(crt::fopen("ADIR", "r"), nullptr);
    EXPECT_EQ(crt::fopen("X.TXT", "q"), nullptr);
    EXPECT_EQ(crt::fopen("X.TXT", "rw"), nullptr);

    writeFile(at("log.txt"), "one\r\n");
    crt::DosFile* f = crt::fopen("LOG.TXT", "a");
    ASSERT_NE(f, nullptr);
    crt::fputs("two\n", f);
    crt::fclose(f);
    EXPECT_EQ(readFile(at("log.txt")), "one\r\ntwo\r\n");
}

TEST_F(FileSystem, FcloseallClosesEveryStream) {
    crt::DosFile* a = crt::fopen("A.TXT", "w");
    crt::DosFile* b = crt::fopen("B.TXT", "w");
    ASSERT_TRUE(a && b);
    crt::fputs("a", a);
    crt::fputs("b", b);
    EXPECT_EQ(crt::fcloseall(), 2);
    EXPECT_EQ(readFile(at("A.TXT")), "a");
    EXPECT_EQ(readFile(at("B.TXT")), "b");
    EXPECT_EQ(crt::fcloseall(), 0);
}

TEST_F(FileSystem, RemoveAndRename) {
    writeFile(at("scores.dat"), "x");
    EXPECT_EQ(crt::remove("SCORES.DAT"), 0);
    EXPECT_FALSE(pctest::exists(at("scores.dat")));
    errno = 0;
    EXPECT_EQ(crt::remove("SCORES.DAT"), -1);
    EXPECT_EQ(errno, ENOENT);

    writeFile(at("old.txt"), "o");
    writeFile(at("taken.txt"), "t");
    EXPECT_EQ(crt::rename("OLD.TXT", "TAKEN.TXT"), -1);  // DOS does not rename over a file
    EXPECT_EQ(crt::rename("OLD.TXT", "New.Txt"), 0);
    EXPECT_EQ(readFile(at("New.Txt")), "o");
}

TEST_F(FileSystem, AttributesTellFilesFromDirectoriesAndAbsence) {
    writeFile(at("file.dat"), "x");
    writeFile(at("ro.dat"), "x");
    ::chmod(at("ro.dat").c_str(), 0444);
    std::filesystem::create_directory(at("node1"));
    EXPECT_EQ(crt::fileAttributes("FILE.DAT"), 0x20);
    EXPECT_EQ(crt::fileAttributes("RO.DAT"), 0x21);
    EXPECT_EQ(crt::fileAttributes("D:\\NODE1"), 0x10);
    EXPECT_EQ(crt::fileAttributes("NODE1\\DOOR.SYS"), -1);
    EXPECT_EQ(crt::fileAttributes("FILE.DAT\\X"), -1);
}

TEST_F(FileSystem, ReplaceTakesTheOldFilesPlaceOnlyWhenClosed) {
    writeFile(at("userbase.dat"), "old");
    ::chmod(at("userbase.dat").c_str(), 0640);
    crt::DosFile* f = crt::fopenReplace("USERBASE.DAT", "wb");
    ASSERT_NE(f, nullptr);
    crt::fputs("new contents", f);
    EXPECT_EQ(readFile(at("userbase.dat")), "old");
    EXPECT_EQ(crt::fclose(f), 0);
    EXPECT_EQ(readFile(at("userbase.dat")), "new contents");
    EXPECT_EQ(std::filesystem::status(at("userbase.dat")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    // Nothing is left beside it.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
    EXPECT_EQ(entries, 1);

    f = crt::fopenReplace("ZQN.CTL", "w");
    ASSERT_NE(f, nullptr);
    crt::fprintf(f, "%d\n", 10);
    EXPECT_EQ(crt::fclose(f), 0);
    EXPECT_EQ(readFile(at("ZQN.CTL")), "10\r\n");
    EXPECT_EQ(crt::fopenReplace("ZQN.CTL", "r"), nullptr);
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
        crt::DosFile* f = crt::fopenReplace("userbase.dat", "wb");
        if (!f) ::_exit(2);
        std::string big(10700, 'n');
        crt::fwrite(big.data(), 1, big.size(), f);
        ::_exit(crt::fclose(f) == EOF ? 0 : 1);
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
    crt::DosFile* first = crt::fopenExclusive("INUSE.FLG", "w");
    ASSERT_NE(first, nullptr);
    crt::fputs("Zarquin is in use.", first);
    EXPECT_EQ(crt::fclose(first), 0);
    errno = 0;
    EXPECT_EQ(crt::fopenExclusive("inuse.flg", "w"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(at("INUSE.FLG")), "Zarquin is in use.");
}


// What is not a regular file is never read: no open waits on a FIFO, no read streams a
// device's bytes without end. Writing only takes what the name names, without waiting.
TEST_F(FileSystem, OnlyRegularFilesAreReadAndNoOpenWaits) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(at("folder"));
    std::filesystem::create_symlink("/dev/zero", at("zero"));
    std::filesystem::create_symlink(at("fifo"), at("fifo-link"));
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, at("socket").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"FIFO", "folder", "zero", "fifo-link", "socket"}) {
        for (const char* mode : {"rt", "rb", "r+b", "a+"}) {
            errno = 0;
            EXPECT_EQ(crt::fopen(name, mode), nullptr) << name << " " << mode;
            // EISDIR and ENXIO come from the host's open itself (a directory for update, a
            // socket), EACCES from the check of what was opened.
            EXPECT_TRUE(errno == EACCES || errno == EISDIR || errno == ENXIO) << name << " " << mode << ": " << errno;
        }
    }
    ::close(sock);
    errno = 0;
    EXPECT_EQ(crt::fopen("fifo", "wt"), nullptr);  // nobody reads it
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(crt::fopen("folder", "w"), nullptr);
    std::filesystem::create_symlink("/dev/null", at("bulletin"));
    crt::DosFile* device = crt::fopen("bulletin", "wt");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(crt::fputs("top ten\n", device), 0);
    EXPECT_EQ(crt::fclose(device), 0);
    // A link to a regular file is read as that file.
    writeFile(at("art/1.ans"), "title");
    std::filesystem::create_symlink(at("art/1.ans"), at("1.ans"));
    crt::DosFile* linked = crt::fopen("1.ans", "rt");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(crt::fgetc(linked), 't');
    EXPECT_EQ(crt::fclose(linked), 0);
}

// A stream reads no more than its limit, in byte and in text mode, whatever the file holds;
// a file that ends before the limit reads as before.
TEST_F(FileSystem, AStreamReadsAtMostItsLimit) {
    {
        std::ofstream(at("huge.dat"), std::ios::binary) << "";
        std::filesystem::resize_file(at("huge.dat"), crt::kReadLimit + 4096);  // sparse
    }
    crt::DosFile* f = crt::fopen("huge.dat", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<char> block(1 << 20);
    long total = 0;
    while (size_t n = crt::fread(block.data(), 1, block.size(), f)) total += long(n);
    EXPECT_EQ(total, crt::kReadLimit);
    EXPECT_TRUE(crt::feof(f));
    EXPECT_EQ(crt::fgetc(f), EOF);
    crt::rewind(f);  // what it has read still counts
    EXPECT_EQ(crt::fread(block.data(), 1, 16, f), 0u);
    EXPECT_EQ(crt::fclose(f), 0);

    std::string line(3000, 'x');
    writeFile(at("text.dat"), line + "\r\n" + line + "\r\n");
    f = crt::fopen("text.dat", "rt");
    ASSERT_NE(f, nullptr);
    std::string back;
    for (int c; (c = crt::fgetc(f)) != EOF;) back += char(c);
    EXPECT_EQ(back, line + "\n" + line + "\n");
    EXPECT_EQ(crt::fclose(f), 0);
}

// After a hang-up signal a stream reads a little more and then finds its end, so that a
// loop over a long file's bytes lets the door end.
TEST_F(FileSystem, AfterAHangUpAStreamEndsSoon) {
    writeFile(at("screen.ans"), std::string(1 << 20, 'a'));
    crt::DosFile* f = crt::fopen("screen.ans", "rt");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(crt::fgetc(f), 'a');
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(pc::hangupRequested());
    long more = 0;
    while (crt::fgetc(f) != EOF) ++more;
    EXPECT_EQ(more, crt::kReadAfterHangup);
    EXPECT_EQ(crt::fclose(f), 0);
    pc::boot(pctest::testConfig());  // the hang-up belongs to this test only
}

// A replaced file is never written through a link (its target stays as it was) nor over
// what is not a file.
TEST_F(FileSystem, ReplaceRefusesLinksAndSpecialFiles) {
    writeFile(at("outside/victim"), "keep me");
    std::filesystem::create_symlink(at("outside/victim"), at("scores.dat"));
    errno = 0;
    EXPECT_EQ(crt::fopenReplace("SCORES.DAT", "wt"), nullptr);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(readFile(at("outside/victim")), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(at("scores.dat")));

    ASSERT_EQ(::mkfifo(at("userbase.dat").c_str(), 0600), 0);
    std::filesystem::create_directory(at("zqn.ctl"));
    for (const char* name : {"userbase.dat", "zqn.ctl"}) {
        errno = 0;
        EXPECT_EQ(crt::fopenReplace(name, "wb"), nullptr) << name;
        EXPECT_EQ(errno, EACCES) << name;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(at("userbase.dat")));
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += !e.path().filename().string().starts_with(".") ;
    EXPECT_EQ(entries, 4);  // outside, scores.dat, userbase.dat, zqn.ctl: nothing added beside
}

// What a killed writer left beside the files it replaced goes: exactly the names its writer
// makes, owned by this user, neither locked nor open. A live writer's file, a sysop's copy
// under a name of their own, a file another program has open and every other name stay.
TEST_F(FileSystem, StaleReplacementsAreRemovedAndNothingElse) {
    const char* stale[] = {".userbase.dat.zqn21-AbC123", ".USERBASE.DAT.zqn21-x1y2z3"};
    const char* kept[] = {".userbase.dat.backup",        ".userbase.dat.AbC123",     ".userbase.dat.zqn21-12345",
                          ".userbase.dat.zqn21-abc-12",  "userbase.dat.zqn21-abc123", ".userbase.dat.zqn21-abc123.x",
                          ".userbase.dat.ZQN21-abc123",  ".scores.dat.zqn21-abc123",  "userbase.dat"};
    for (const char* name : stale) writeFile(at(name), "half a user base");
    for (const char* name : kept) writeFile(at(name), "not ours to remove");
    std::filesystem::create_directory(at(".userbase.dat.zqn21-zzzzzz"));
    std::filesystem::create_symlink(at("userbase.dat"), at(".userbase.dat.zqn21-lnk123"));
    writeFile(at(".userbase.dat.zqn21-Live42"), "being written");
    int live = ::open(at(".userbase.dat.zqn21-Live42").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    writeFile(at(".userbase.dat.zqn21-Open42"), "open in another program");
    int open = ::open(at(".userbase.dat.zqn21-Open42").c_str(), O_RDONLY);  // open, not locked
    writeFile(at(".userbase.dat.zqn21-Link42"), "a second name");
    ASSERT_EQ(::link(at(".userbase.dat.zqn21-Link42").c_str(), at("kept-copy").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        writeFile(at(".userbase.dat.zqn21-Other1"), "another user's");
        ASSERT_EQ(::chown(at(".userbase.dat.zqn21-Other1").c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(crt::removeStaleReplacements("userbase.dat"), 2);
    for (const char* name : stale) EXPECT_FALSE(pctest::exists(at(name))) << name;
    for (const char* name : kept) EXPECT_TRUE(pctest::exists(at(name))) << name;
    for (const char* name : {".userbase.dat.zqn21-zzzzzz", ".userbase.dat.zqn21-lnk123", ".userbase.dat.zqn21-Live42",
                             ".userbase.dat.zqn21-Open42", ".userbase.dat.zqn21-Link42"})
        EXPECT_TRUE(pctest::exists(at(name))) << name;
    if (root) {
        EXPECT_TRUE(pctest::exists(at(".userbase.dat.zqn21-Other1")));
    }
    ::close(live);  // the writer is gone: its file is a left-over now
    ::close(open);  // and the other program let go of its file
    EXPECT_EQ(crt::removeStaleReplacements("USERBASE.DAT"), 2);
    EXPECT_FALSE(pctest::exists(at(".userbase.dat.zqn21-Live42")));
    EXPECT_FALSE(pctest::exists(at(".userbase.dat.zqn21-Open42")));
}

// The writer's temporary file is named as the clean-up looks for it.
TEST_F(FileSystem, AReplacementIsNamedAfterItsTarget) {
    crt::DosFile* f = crt::fopenReplace("scores.dat", "wb");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(0, 18), ".scores.dat.zqn21-");
    EXPECT_EQ(names[0].size(), 24u);
    EXPECT_EQ(crt::fclose(f), 0);
}

// A replacement being written is locked for as long as it is open, so that a start that
// clears left-overs meanwhile keeps its hands off it.
TEST_F(FileSystem, AReplacementBeingWrittenIsNotALeftOver) {
    crt::DosFile* f = crt::fopenReplace("userbase.dat", "wb");
    ASSERT_NE(f, nullptr);
    crt::fputs("new", f);
    EXPECT_EQ(crt::removeStaleReplacements("userbase.dat"), 0);
    EXPECT_EQ(crt::fclose(f), 0);
    EXPECT_EQ(readFile(at("userbase.dat")), "new");
}

// A held file is removed only while its name still names it: once it has gone, a file made
// since under the same name stays.
TEST_F(FileSystem, AHeldFileIsRemovedOnlyWhileItIsTheSame) {
    writeFile(at("inuse.flg"), "ours");
    int held = crt::holdFile("INUSE.FLG");
    ASSERT_GE(held, 0);
    EXPECT_TRUE(crt::removeHeldFile(held));
    EXPECT_FALSE(pctest::exists(at("inuse.flg")));
    EXPECT_FALSE(crt::removeHeldFile(held));  // let go of already

    writeFile(at("inuse.flg"), "ours");
    held = crt::holdFile("inuse.flg");
    ASSERT_GE(held, 0);
    ASSERT_EQ(::unlink(at("inuse.flg").c_str()), 0);  // removed by the run's own way out
    writeFile(at("inuse.flg"), "another node's");     // and made again by another start
    EXPECT_FALSE(crt::removeHeldFile(held));
    EXPECT_EQ(readFile(at("inuse.flg")), "another node's");

    // From a fatal signal's handler: the same rule.
    int again = crt::holdFile("inuse.flg");
    ASSERT_GE(again, 0);
    host::fs::removeHeldFilesNow(&pc::machine().heldFiles);
    EXPECT_FALSE(pctest::exists(at("inuse.flg")));
    host::fs::forgetHeldFiles(pc::machine().heldFiles);
    EXPECT_EQ(crt::holdFile("missing.flg"), -1);
}
}  // namespace

TEST_F(FileSystem, ARemovedWorkingDirectoryKeepsNewFilesOutOfTheRoot) {
    pctest::ScratchDir gone;
    pc::boot(pctest::testConfig());
    ASSERT_EQ(::rmdir(gone.path().c_str()), 0);
    EXPECT_EQ(crt::fopen("zqnlost.dat", "wt"), nullptr);
    EXPECT_FALSE(pctest::exists("/zqnlost.dat"));
}

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The files the door makes are as shareable as the umask allows (0666 less it): under a
// umask of 002 every node's user of the game's group can write the user base, the top ten,
// the control file, the log and the flag. A file replaced keeps the permissions it had.
TEST(NewFiles, TakeTheUmask) {
    pctest::ScratchDir dir;
    for (mode_t mask : {mode_t(002), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        pc::MachineConfig c = pctest::testConfig();
        c.console = pc::ConsoleKind::None;
        c.logFile = dir / "game.log";
        pc::boot(c);
        EXPECT_EQ(crt::newFileMode(), 0666u & ~mask);
        EXPECT_EQ(::umask(mask), mask);  // reading it left it as it was

        crt::DosFile* f = crt::fopenReplace("userbase.dat", "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(crt::fclose(f), 0);
        EXPECT_EQ(modeOf(dir / "userbase.dat"), 0666 & ~mask);
        f = crt::fopenExclusive("inuse.flg", "wt");
        ASSERT_NE(f, nullptr);
        crt::fclose(f);
        EXPECT_EQ(modeOf(dir / "inuse.flg"), 0666 & ~mask);
        pc::log::line("a line");
        EXPECT_EQ(modeOf(dir / "game.log"), 0666 & ~mask);

        ::chmod((dir / "userbase.dat").c_str(), 0640);  // the sysop's own choice stays
        f = crt::fopenReplace("userbase.dat", "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(crt::fclose(f), 0);
        EXPECT_EQ(modeOf(dir / "userbase.dat"), 0640);

        pc::shutdownHost();
        for (const char* name : {"userbase.dat", "inuse.flg", "game.log"}) ::unlink((dir / name).c_str());
        ::umask(previous);
    }
}

}  // namespace
