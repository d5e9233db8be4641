// Directories through DOS's calls: making one, and finding its entries with find-first and
// find-next, hostile entries included; and the two opens made for delivered files and
// secrets (no link followed, owner-only creation).
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "machine_fixture.h"
#include "crt/files.h"
#include "scratch_dir.h"

namespace {

using pctest::writeFile;

// Entries are set up with host calls on the paths at() gives, then looked for through the DOS
// calls by relative name, so both sides have to mean the same scratch directory.
class Directories : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test writes through at() without a
        // scratch directory.
        ASSERT_FALSE(dir.path().empty());
        pc::boot(pctest::testConfig());
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early with its file still open, so files are closed while
        // the machine is still up.
        crt::fcloseall();
        pc::shutdownHost();
    }
    std::string at(const std::string& relative) const { return dir / relative; }

    // name -> attributes of what a search finds
    static std::map<std::string, int> find(const char* pattern, int attrib) {
        std::map<std::string, int> found;
        crt::ffblk f;
        // The block f carries the search from one call to the next. The map makes the host's
        // directory order irrelevant, but a name reported twice would show only once, and a failed
        // search looks like an empty one.
        for (int r = crt::findfirst(pattern, &f, attrib); r == 0; r = crt::findnext(&f)) found[f.ff_name] = f.ff_attrib;
        return found;
    }

    // Built before SetUp and destroyed after TearDown, so the directory outlasts the machine
    // working in it.
    pctest::ScratchDir dir;
};

TEST_F(Directories, MakeDirectory) {
    EXPECT_EQ(crt::mkdir("INBOX"), 0);
    struct stat st;
    ASSERT_EQ(::stat(at("INBOX").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(crt::mkdir("inbox"), -1);  // the same name in another letter case
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(crt::mkdir("missing\\deeper"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Directories, FindsEveryKindOfEntryOnlyWhenAskedFor) {
    ::mkdir(at("box").c_str(), 0777);
    writeFile(at("box/a.zql"), "1234");
    writeFile(at("box/B.ZQL"), "");
    writeFile(at("box/other.txt"), "");
    writeFile(at("box/.hidden.zql"), "");
    ::mkdir(at("box/dir.zql").c_str(), 0777);
    ASSERT_EQ(::symlink("/etc/passwd", at("box/link.zql").c_str()), 0);
    ASSERT_EQ(::mkfifo(at("box/fifo.zql").c_str(), 0600), 0);
    writeFile(at("box/back\\slash.zql"), "");  // no DOS name reaches it

    // With no attribute bits only plain files come back: the hidden entry, the directory, the link
    // and the FIFO all drop out. Directory and pattern match in any letter case, while names
    // return in the host's spelling.
    EXPECT_EQ(find("BOX\\*.ZQL", 0), (std::map<std::string, int>{{"a.zql", crt::FA_ARCH}, {"B.ZQL", crt::FA_ARCH}}));
    const int all = crt::FA_HIDDEN | crt::FA_SYSTEM | crt::FA_DIREC;
    // The bits add kinds to the plain files and do not replace them. The link counts as itself,
    // not as the file it points to.
    EXPECT_EQ(find("box/*.zql", all), (std::map<std::string, int>{{"a.zql", crt::FA_ARCH},
                                                                 {"B.ZQL", crt::FA_ARCH},
                                                                 {".hidden.zql", crt::FA_ARCH | crt::FA_HIDDEN},
                                                                 {"dir.zql", crt::FA_DIREC},
                                                                 {"link.zql", crt::FA_SYSTEM},
                                                                 {"fifo.zql", crt::FA_SYSTEM}}));
    // The three are a.zql, B.ZQL and other.txt.
    EXPECT_EQ(find("box\\*.*", 0).size(), 3u);
    // Here the question mark stands for the dot itself.
    EXPECT_EQ(find("box\\a?zql", 0).size(), 1u);
    EXPECT_EQ(find("box\\A.ZQL", 0).size(), 1u);

    crt::ffblk f;
    ASSERT_EQ(crt::findfirst("box\\a.zql", &f, 0), 0);
    EXPECT_EQ(f.ff_fsize, 4);
    EXPECT_NE(f.ff_fdate, 0);
    EXPECT_EQ(crt::findnext(&f), -1);
    EXPECT_EQ(crt::findnext(&f), -1);  // and stays at its end
}

TEST_F(Directories, NothingToFind) {
    crt::ffblk f;
    EXPECT_EQ(crt::findfirst("nowhere\\*.*", &f, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    ::mkdir(at("empty").c_str(), 0777);
    // Even with directories asked for, an empty one yields nothing, so "." and ".." must not be
    // reported.
    EXPECT_EQ(crt::findfirst("empty\\*.*", &f, crt::FA_DIREC), -1);
    writeFile(at("plain"), "");
    EXPECT_EQ(crt::findfirst("plain\\*.*", &f, 0), -1);  // a file is no directory
}

TEST_F(Directories, OpenWithoutFollowingALink) {
    writeFile(at("real.zql"), "data");
    ASSERT_EQ(::symlink(at("real.zql").c_str(), at("link.zql").c_str()), 0);
    crt::DosFile* f = crt::fopenNoFollow("real.zql", "rb");
    ASSERT_NE(f, nullptr);
    crt::fclose(f);
    // The target is the regular file just opened, so only the link can be the reason for refusal.
    EXPECT_EQ(crt::fopenNoFollow("link.zql", "rb"), nullptr);
    EXPECT_EQ(errno, ELOOP);
    ASSERT_EQ(::mkfifo(at("fifo.zql").c_str(), 0600), 0);
    EXPECT_EQ(crt::fopenNoFollow("fifo.zql", "rb"), nullptr);  // and never waits on a FIFO
    EXPECT_EQ(errno, EACCES);
}

TEST_F(Directories, PrivateFileIsTheOwnersAloneAndNeverReplaced) {
    // A umask only removes permission bits, so at 0 the 0600 below must come from the call itself.
    // The old mask returns before any ASSERT can leave the test, because it belongs to the whole
    // process.
    const mode_t mask = ::umask(0);  // even a umask that gives everything away
    crt::DosFile* f = crt::fopenPrivate("secret.key", "wt");
    ::umask(mask);
    ASSERT_NE(f, nullptr);
    crt::fputs("s", f);
    EXPECT_EQ(crt::fclose(f), 0);
    struct stat st;
    ASSERT_EQ(::stat(at("secret.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(crt::fopenPrivate("SECRET.KEY", "wt"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    // No file of this name exists, so it is the read mode that is refused.
    EXPECT_EQ(crt::fopenPrivate("other.key", "rt"), nullptr);
}

}  // namespace
