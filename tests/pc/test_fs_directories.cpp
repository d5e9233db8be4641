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
#include "pc/fs.h"
#include "scratch_dir.h"

namespace {

using pctest::writeFile;

class Directories : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        pc::boot(pctest::testConfig());
    }
    void TearDown() override {
        pc::fcloseall();
        pc::shutdownHost();
    }
    std::string at(const std::string& relative) const { return dir / relative; }

    // name -> attributes of what a search finds
    static std::map<std::string, int> find(const char* pattern, int attrib) {
        std::map<std::string, int> found;
        pc::ffblk f;
        for (int r = pc::findfirst(pattern, &f, attrib); r == 0; r = pc::findnext(&f)) found[f.ff_name] = f.ff_attrib;
        return found;
    }

    pctest::ScratchDir dir;
};

TEST_F(Directories, MakeDirectory) {
    EXPECT_EQ(pc::mkdir("INBOX"), 0);
    struct stat st;
    ASSERT_EQ(::stat(at("INBOX").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(pc::mkdir("inbox"), -1);  // the same name in another letter case
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(pc::mkdir("missing\\deeper"), -1);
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

    EXPECT_EQ(find("BOX\\*.ZQL", 0), (std::map<std::string, int>{{"a.zql", pc::FA_ARCH}, {"B.ZQL", pc::FA_ARCH}}));
    const int all = pc::FA_HIDDEN | pc::FA_SYSTEM | pc::FA_DIREC;
    EXPECT_EQ(find("box/*.zql", all), (std::map<std::string, int>{{"a.zql", pc::FA_ARCH},
                                                                 {"B.ZQL", pc::FA_ARCH},
                                                                 {".hidden.zql", pc::FA_ARCH | pc::FA_HIDDEN},
                                                                 {"dir.zql", pc::FA_DIREC},
                                                                 {"link.zql", pc::FA_SYSTEM},
                                                                 {"fifo.zql", pc::FA_SYSTEM}}));
    EXPECT_EQ(find("box\\*.*", 0).size(), 3u);
    EXPECT_EQ(find("box\\a?zql", 0).size(), 1u);
    EXPECT_EQ(find("box\\A.ZQL", 0).size(), 1u);

    pc::ffblk f;
    ASSERT_EQ(pc::findfirst("box\\a.zql", &f, 0), 0);
    EXPECT_EQ(f.ff_fsize, 4);
    EXPECT_NE(f.ff_fdate, 0);
    EXPECT_EQ(pc::findnext(&f), -1);
    EXPECT_EQ(pc::findnext(&f), -1);  // and stays at its end
}

TEST_F(Directories, NothingToFind) {
    pc::ffblk f;
    EXPECT_EQ(pc::findfirst("nowhere\\*.*", &f, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    ::mkdir(at("empty").c_str(), 0777);
    EXPECT_EQ(pc::findfirst("empty\\*.*", &f, pc::FA_DIREC), -1);
    writeFile(at("plain"), "");
    EXPECT_EQ(pc::findfirst("plain\\*.*", &f, 0), -1);  // a file is no directory
}

TEST_F(Directories, OpenWithoutFollowingALink) {
    writeFile(at("real.zql"), "data");
    ASSERT_EQ(::symlink(at("real.zql").c_str(), at("link.zql").c_str()), 0);
    pc::DosFile* f = pc::fopenNoFollow("real.zql", "rb");
    ASSERT_NE(f, nullptr);
    pc::fclose(f);
    EXPECT_EQ(pc::fopenNoFollow("link.zql", "rb"), nullptr);
    EXPECT_EQ(errno, ELOOP);
    ASSERT_EQ(::mkfifo(at("fifo.zql").c_str(), 0600), 0);
    EXPECT_EQ(pc::fopenNoFollow("fifo.zql", "rb"), nullptr);  // and never waits on a FIFO
    EXPECT_EQ(errno, EACCES);
}

TEST_F(Directories, PrivateFileIsTheOwnersAloneAndNeverReplaced) {
    const mode_t mask = ::umask(0);  // even a umask that gives everything away
    pc::DosFile* f = pc::fopenPrivate("secret.key", "wt");
    ::umask(mask);
    ASSERT_NE(f, nullptr);
    pc::fputs("s", f);
    EXPECT_EQ(pc::fclose(f), 0);
    struct stat st;
    ASSERT_EQ(::stat(at("secret.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(pc::fopenPrivate("SECRET.KEY", "wt"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(pc::fopenPrivate("other.key", "rt"), nullptr);
}

}  // namespace
