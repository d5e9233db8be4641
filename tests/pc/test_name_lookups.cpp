// What name lookups keep of a directory for the run: every lookup gives what a fresh read of
// the directories would give, whatever other programs did to them since the last one.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "crt/dos.h"
#include "crt/files.h"
#include "host/hostfs.h"
#include "machine_fixture.h"
#include "pc/core.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using pctest::writeFile;

// The host path a fresh read of each directory gives for a DOS name relative to `base` (or
// on drive D:, whose root `base` is): the exact name where it exists, else the first entry in
// byte order that differs only in letter case, else the name as written (and so every
// component after it).
std::string freshly(const std::string& base, std::string dosName) {
    if (dosName.rfind("D:", 0) == 0) dosName.erase(0, 2);
    std::string path = base;
    bool exists = true;
    std::string part;
    std::vector<std::string> parts;
    for (char c : dosName + "\\") {
        if (c != '\\' && c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    for (const std::string& name : parts) {
        std::string actual;
        struct stat st;
        if (exists && ::lstat((path + "/" + name).c_str(), &st) == 0) {
            actual = name;
        } else if (exists) {
            std::error_code error;
            for (const auto& e : fs::directory_iterator(path, error)) {
                const std::string entry = e.path().filename();
                if (::strcasecmp(entry.c_str(), name.c_str()) == 0 && (actual.empty() || entry < actual)) actual = entry;
            }
        }
        if (actual.empty()) {
            exists = false;
            actual = name;
        }
        path += "/" + actual;
    }
    return path;
}

// Runs `change` in a child process: another program changes the directory.
template <typename Change>
void byAnotherProgram(Change change) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        change();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
}

void touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// The scratch directory is the working directory and drive D:.
class NameLookups : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        pc::MachineConfig c = pctest::testConfig();
        c.drives['D'] = dir.path();
        pc::boot(c);
        // Elsewhere (a network or layered file system) every lookup reads the directory.
        if (!host::fs::DirectoryListings::keepableAt(dir.path()))
            GTEST_SKIP() << dir.path() << " is on a file system whose changes are not all reported";
    }
    void TearDown() override { pc::shutdownHost(); }
    std::string at(const std::string& relative) const { return dir / relative; }
    std::string lookUp(const char* dosName) const { return crt::hostPath(dosName); }
    static bool kept(const std::string& path) { return pc::machine().drives->listings.kept(path); }

    pctest::ScratchDir dir;
};

// Names that come and go after a lookup has read the directory: a file made by another
// program is found (in its own letter case), a renamed one only under its new name, a removed
// one no more.
TEST_F(NameLookups, NamesMadeRenamedOrRemovedByOthersAreSeen) {
    writeFile(at("old.dat"), "x");
    writeFile(at("gone.dat"), "x");
    EXPECT_EQ(lookUp("NEWS.TXT"), at("NEWS.TXT"));
    EXPECT_EQ(lookUp("OLD.DAT"), at("old.dat"));
    EXPECT_EQ(lookUp("GONE.DAT"), at("gone.dat"));
    ASSERT_TRUE(kept(dir.path()));  // what follows comes from the kept names

    byAnotherProgram([&] {
        touch(at("news.txt"));
        ::rename(at("old.dat").c_str(), at("new.dat").c_str());
        ::unlink(at("gone.dat").c_str());
    });
    EXPECT_EQ(lookUp("NEWS.TXT"), at("news.txt"));
    EXPECT_EQ(lookUp("OLD.DAT"), at("OLD.DAT"));
    EXPECT_EQ(lookUp("NEW.DAT"), at("new.dat"));
    EXPECT_EQ(lookUp("GONE.DAT"), at("GONE.DAT"));
    EXPECT_TRUE(kept(dir.path()));

    // The program's own changes likewise.
    crt::DosFile* f = crt::fopen("Mine.Txt", "wt");
    ASSERT_NE(f, nullptr);
    crt::fclose(f);
    EXPECT_EQ(lookUp("MINE.TXT"), at("Mine.Txt"));
    EXPECT_EQ(crt::rename("MINE.TXT", "Ours.Txt"), 0);
    EXPECT_EQ(lookUp("mine.txt"), at("mine.txt"));
    EXPECT_EQ(lookUp("OURS.TXT"), at("Ours.Txt"));
    EXPECT_EQ(crt::remove("ours.txt"), 0);
    EXPECT_EQ(lookUp("OURS.TXT"), at("OURS.TXT"));
}

// Of names that differ only in letter case, the exact one wins, else the first in byte order;
// as they come and go, the choice follows.
TEST_F(NameLookups, LetterCaseVariantsAreChosenAsAFreshReadChoosesThem) {
    writeFile(at("score.dat"), "x");
    EXPECT_EQ(lookUp("SCORE.DAT"), at("score.dat"));
    touch(at("Score.DAT"));
    EXPECT_EQ(lookUp("SCORE.DAT"), at("Score.DAT"));  // 'S' comes before 's'
    EXPECT_EQ(lookUp("score.dat"), at("score.dat"));  // the exact name
    touch(at("SCORE.DAT"));
    EXPECT_EQ(lookUp("SCORE.DAT"), at("SCORE.DAT"));
    ::unlink(at("SCORE.DAT").c_str());
    ::unlink(at("Score.DAT").c_str());
    EXPECT_EQ(lookUp("SCORE.DAT"), at("score.dat"));
    EXPECT_EQ(lookUp("ScOrE.dAt"), at("score.dat"));
}

// A directory on the way that is replaced by another (renamed away, a new one made in its
// place, or a symbolic link pointed elsewhere) is looked into afresh: nothing of the old one's
// names is used.
TEST_F(NameLookups, ADirectoryReplacedByAnotherIsReadAfresh) {
    writeFile(at("sub/a.txt"), "x");
    writeFile(at("one/two/f.txt"), "x");
    fs::create_directories(at("d1"));
    fs::create_directories(at("d2"));
    writeFile(at("d1/a.txt"), "x");
    writeFile(at("d2/b.txt"), "x");
    fs::create_directory_symlink("d1", at("link"));
    const char* names[] = {"SUB\\A.TXT",         "SUB\\B.TXT",         "ONE\\TWO\\F.TXT", "ONE\\TWO\\G.TXT",
                           "D:\\ONE\\TWO\\F.TXT", "D:\\ONE\\TWO\\G.TXT", "LINK\\A.TXT",     "LINK\\B.TXT"};
    for (const char* name : names) EXPECT_EQ(lookUp(name), freshly(dir.path(), name)) << name;
    ASSERT_TRUE(kept(at("sub")));
    ASSERT_TRUE(kept(at("one/two")));

    byAnotherProgram([&] {
        ::rename(at("sub").c_str(), at("sub.old").c_str());
        ::mkdir(at("sub").c_str(), 0755);
        touch(at("sub/b.txt"));
        ::rename(at("one").c_str(), at("gone").c_str());  // the directory above
        ::mkdir(at("one").c_str(), 0755);
        ::mkdir(at("one/two").c_str(), 0755);
        touch(at("one/two/g.txt"));
        ::symlink("d2", at("link.new").c_str());
        ::rename(at("link.new").c_str(), at("link").c_str());
    });
    for (const char* name : names) EXPECT_EQ(lookUp(name), freshly(dir.path(), name)) << name;
    EXPECT_EQ(lookUp("SUB\\A.TXT"), at("sub/A.TXT"));
    EXPECT_EQ(lookUp("ONE\\TWO\\G.TXT"), at("one/two/g.txt"));
    EXPECT_EQ(lookUp("LINK\\B.TXT"), at("link/b.txt"));

    // A directory removed, and one of another kind (a file) made under its name.
    fs::remove_all(at("sub"));
    writeFile(at("SUB"), "a file now");
    EXPECT_EQ(lookUp("SUB\\B.TXT"), freshly(dir.path(), "SUB\\B.TXT"));
}

// The working directory renamed, or one above it, is named as it is now; once removed, a
// relative name stays relative to it, as before.
TEST_F(NameLookups, TheWorkingDirectoryIsNamedAsItIsNow) {
    writeFile(at("a/game/x.dat"), "x");
    ASSERT_EQ(::chdir(at("a/game").c_str()), 0);
    pc::boot(pctest::testConfig());
    EXPECT_EQ(lookUp("X.DAT"), at("a/game/x.dat"));
    ASSERT_TRUE(kept(at("a/game")));
    byAnotherProgram([&] { ::rename(at("a/game").c_str(), at("a/moved").c_str()); });
    EXPECT_EQ(lookUp("X.DAT"), at("a/moved/x.dat"));
    byAnotherProgram([&] { ::rename(at("a").c_str(), at("b").c_str()); });
    EXPECT_EQ(lookUp("X.DAT"), at("b/moved/x.dat"));
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(std::string(here), at("b/moved"));

    fs::remove_all(at("b"));
    EXPECT_EQ(lookUp("X.DAT"), "X.DAT");
}

// A change of drive or directory by the program is a new working directory.
TEST_F(NameLookups, TheProgramsOwnChangeOfDirectoryIsFollowed) {
    writeFile(at("sub/inner.dat"), "x");
    writeFile(at("outer.dat"), "x");
    EXPECT_EQ(lookUp("OUTER.DAT"), at("outer.dat"));
    ASSERT_EQ(crt::chdir("SUB"), 0);
    EXPECT_EQ(lookUp("INNER.DAT"), at("sub/inner.dat"));
    EXPECT_EQ(lookUp("OUTER.DAT"), at("sub/OUTER.DAT"));
    ASSERT_EQ(crt::chdir(".."), 0);
    EXPECT_EQ(lookUp("OUTER.DAT"), at("outer.dat"));
}

// Left-overs of a killed writer that appear after the directory was read are found and
// removed as before.
TEST_F(NameLookups, LeftOversMadeAfterTheDirectoryWasReadAreRemoved) {
    EXPECT_EQ(crt::removeStaleReplacements("userbase.dat"), 0);
    ASSERT_TRUE(kept(dir.path()));
    byAnotherProgram([&] { writeFile(at(".USERBASE.DAT.zqn21-Ab12Cd"), "half a user base"); });
    EXPECT_EQ(crt::removeStaleReplacements("userbase.dat"), 1);
    EXPECT_FALSE(pctest::exists(at(".USERBASE.DAT.zqn21-Ab12Cd")));
    EXPECT_EQ(crt::removeStaleReplacements("userbase.dat"), 0);

    // Several names looked at together: the directory as it is when the call begins.
    byAnotherProgram([&] {
        writeFile(at(".SCORES.DAT.zqn21-Ef34Gh"), "half the scores");
        writeFile(at(".zqn.ctl.zqn21-Ij56Kl"), "half the settings");
    });
    EXPECT_EQ(crt::removeStaleReplacements({"userbase.dat", "scores.dat", "zqn.ctl"}), 2);
    EXPECT_FALSE(pctest::exists(at(".SCORES.DAT.zqn21-Ef34Gh")));
    byAnotherProgram([&] { writeFile(at(".userbase.dat.zqn21-Mn78Op"), "x"); });
    EXPECT_EQ(crt::removeStaleReplacements({"userbase.dat"}), 1);  // and the next call sees it
}

// A directory too large to keep is read at each lookup, with the same results.
TEST_F(NameLookups, ADirectoryTooLargeToKeepIsReadAtEachLookup) {
    fs::create_directory(at("big"));
    for (size_t i = 0; i <= host::fs::DirectoryListings::kNames; ++i) touch(at("big/f" + std::to_string(i)));
    EXPECT_EQ(lookUp("BIG\\F17"), at("big/f17"));
    EXPECT_FALSE(kept(at("big")));
    ::unlink(at("big/f17").c_str());
    touch(at("big/F17"));
    EXPECT_EQ(lookUp("BIG\\f17"), at("big/F17"));

    // One that grows past the bound while kept is let go of, and read again.
    fs::create_directory(at("grows"));
    EXPECT_EQ(lookUp("GROWS\\F1"), at("grows/F1"));
    ASSERT_TRUE(kept(at("grows")));
    for (size_t i = 0; i <= host::fs::DirectoryListings::kNames; ++i) touch(at("grows/f" + std::to_string(i)));
    EXPECT_EQ(lookUp("GROWS\\F1"), at("grows/f1"));
    EXPECT_FALSE(kept(at("grows")));
}

// More changes than the kernel holds reports of between two lookups: the reports are lost,
// and what was kept is read afresh.
TEST_F(NameLookups, LostReportsMeanAFreshRead) {
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    ASSERT_LE(queued, 1 << 20);
    fs::create_directory(at("busy"));
    EXPECT_EQ(lookUp("BUSY\\X"), at("busy/X"));
    EXPECT_EQ(lookUp("LATE.DAT"), at("LATE.DAT"));
    ASSERT_TRUE(kept(at("busy")));
    for (int i = 0; i <= queued; ++i) touch(at("busy/" + std::to_string(i)));
    touch(at("late.dat"));  // its report is among those lost
    EXPECT_EQ(lookUp("LATE.DAT"), at("late.dat"));
}

// Any sequence of changes, by the program and by others, in a few directories: after each,
// every lookup gives what a fresh read gives.
TEST_F(NameLookups, EveryLookupGivesWhatAFreshReadGives) {
    const std::vector<std::string> dirs = {"", "d", "D", "d/e"};
    const std::vector<std::string> files = {"a.dat", "A.DAT", "A.dat", "b.txt", "B.TXT"};
    const std::vector<std::string> asked = {"A.DAT",       "a.dat",    "B.TXT",       "D\\A.DAT", "d\\e\\b.txt",
                                            "D\\E\\A.DAT", "D\\E\\E",  "D\\B.TXT\\X", "E\\A.DAT", "d\\a.dat"};
    std::mt19937 random(20261221);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    auto place = [&](const std::string& d, const std::string& name) { return d.empty() ? at(name) : at(d + "/" + name); };
    for (int step = 0; step < 400; ++step) {
        const std::string d = pick(dirs), other = pick(dirs);
        switch (random() % 7) {
        case 0: case 1: touch(place(d, pick(files))); break;
        case 2: ::unlink(place(d, pick(files)).c_str()); break;
        case 3: ::rename(place(d, pick(files)).c_str(), place(other, pick(files)).c_str()); break;
        case 4: ::mkdir(place(d, pick({"d", "D", "e", "E"})).c_str(), 0755); break;
        case 5: fs::remove_all(place("", pick({"d", "D", "d/e", "d/E"}))); break;
        case 6: ::rename(place("", pick({"d", "D", "d/e"})).c_str(), place("", pick({"d", "D", "e", "d/E"})).c_str()); break;
        }
        for (const std::string& name : asked)
            ASSERT_EQ(lookUp(name.c_str()), freshly(dir.path(), name)) << "step " << step << ": " << name;
    }
}

}  // namespace
