// The program's lock file (the game's in-use flag): made held from its first moment, told
// apart from one that nobody holds any more, taken over only by a start that holds the old
// file's lock, and never inherited by a child program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "crt/files.h"
#include "crt/lock_file.h"
#include "scratch_dir.h"

namespace {

using pctest::readFile;
using pctest::writeFile;
using State = crt::LockFile::State;

class LockFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        pc::boot(pctest::testConfig());
    }
    void TearDown() override { pc::shutdownHost(); }
    std::string at(const std::string& name) const { return dir / name; }
    static bool yes(const std::string&) { return true; }
    static bool no(const std::string&) { return false; }

    // Whether another open file of the same name could take its lock now.
    bool lockable(const std::string& name) const {
        int fd = ::open(at(name).c_str(), O_RDONLY);
        bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    }

    pctest::ScratchDir dir;
};

TEST_F(LockFileTest, AFlagIsMadeHeldAndComplete) {
    const mode_t mask = ::umask(002);
    pc::boot(pctest::testConfig());
    const crt::LockFile flag = crt::takeLockFile("INUSE.FLG", "Zarquin is in use.\r\nprocess 1\r\n", no);
    ::umask(mask);
    ASSERT_EQ(flag.state, State::Made);
    EXPECT_EQ(readFile(at("INUSE.FLG")), "Zarquin is in use.\r\nprocess 1\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(at("INUSE.FLG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_FALSE(lockable("INUSE.FLG"));
    std::string found;
    EXPECT_EQ(crt::lockFileState("inuse.flg", found), crt::LockState::Held);
    EXPECT_EQ(found, "Zarquin is in use.\r\nprocess 1\r\n");
    EXPECT_TRUE(crt::appendHeldFile(flag.handle, "node 3\r\n"));
    EXPECT_EQ(readFile(at("INUSE.FLG")), "Zarquin is in use.\r\nprocess 1\r\nnode 3\r\n");
    // Nothing else stands beside it: its temporary name is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A second start of this same run finds it held.
    const crt::LockFile second = crt::takeLockFile("inuse.flg", "another", yes);
    EXPECT_EQ(second.state, State::Held);
    EXPECT_EQ(second.found, "Zarquin is in use.\r\nprocess 1\r\nnode 3\r\n");
    EXPECT_TRUE(crt::removeHeldFile(flag.handle));
    EXPECT_FALSE(pctest::exists(at("INUSE.FLG")));
    EXPECT_EQ(crt::lockFileState("inuse.flg", found), crt::LockState::None);
}

// A flag that nobody holds: the caller's rule decides, and only a taker replaces it.
TEST_F(LockFileTest, AFlagNobodyHoldsIsKeptOrTakenOverAsTheRuleSays) {
    writeFile(at("inuse.flg"), "left by a killed run");
    std::string found;
    EXPECT_EQ(crt::lockFileState("inuse.flg", found), crt::LockState::Unheld);

    crt::LockFile kept = crt::takeLockFile("inuse.flg", "mine", no);
    EXPECT_EQ(kept.state, State::Unheld);
    EXPECT_EQ(kept.found, "left by a killed run");
    EXPECT_EQ(readFile(at("inuse.flg")), "left by a killed run");
    EXPECT_TRUE(lockable("inuse.flg"));

    crt::LockFile taken = crt::takeLockFile("inuse.flg", "mine", yes);
    ASSERT_EQ(taken.state, State::TakenOver);
    EXPECT_EQ(taken.found, "left by a killed run");
    EXPECT_EQ(readFile(at("inuse.flg")), "mine");
    EXPECT_FALSE(lockable("inuse.flg"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    crt::removeHeldFile(taken.handle);
}

// What stands there but cannot be looked at as a flag counts by its presence, and a flag that
// cannot be made says why.
TEST_F(LockFileTest, OddFlagsCountByTheirPresenceAndFailuresSayWhy) {
    std::filesystem::create_directory(at("inuse.flg"));
    EXPECT_EQ(crt::takeLockFile("inuse.flg", "mine", yes).state, State::Unknown);
    std::filesystem::remove(at("inuse.flg"));
    std::filesystem::create_symlink(at("elsewhere"), at("inuse.flg"));
    EXPECT_EQ(crt::takeLockFile("inuse.flg", "mine", yes).state, State::Unknown);
    EXPECT_FALSE(pctest::exists(at("elsewhere")));
    std::filesystem::remove(at("inuse.flg"));

    const crt::LockFile nowhere = crt::takeLockFile("no-such-directory/inuse.flg", "mine", yes);
    EXPECT_EQ(nowhere.state, State::Failed);
    EXPECT_EQ(nowhere.error, ENOENT);
    if (::geteuid() != 0) {  // root writes where the modes say no
        std::filesystem::create_directory(at("closed"));
        ::chmod(at("closed").c_str(), 0555);
        const crt::LockFile closed = crt::takeLockFile("closed/inuse.flg", "mine", yes);
        EXPECT_EQ(closed.state, State::Failed);
        EXPECT_EQ(closed.error, EACCES);
        ::chmod(at("closed").c_str(), 0755);
    }
}

// The flag is held by this run alone: a child program it starts does not inherit it, so a run
// that dies while its child lives leaves a flag that nobody holds.
TEST_F(LockFileTest, AChildProgramDoesNotHoldTheFlag) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t run = ::fork();
    if (run == 0) {
        ::close(ready[0]);
        pc::boot(pctest::testConfig());
        const crt::LockFile flag = crt::takeLockFile("inuse.flg", "a run", no);
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
        pid_t child = -1;
        const bool spawned = flag.state == State::Made &&
                             ::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ) == 0;
        const std::string said = spawned ? std::to_string(child) : "-";
        (void)!::write(ready[1], said.data(), said.size());
        ::_exit(0);  // dies without its clean-up; the flag stays
    }
    ::close(ready[1]);
    char text[32] = {};
    ASSERT_GT(::read(ready[0], text, sizeof text - 1), 0);
    ::close(ready[0]);
    const pid_t child = pid_t(std::atoi(text));
    ASSERT_GT(child, 0) << text;
    int status = 0;
    ::waitpid(run, &status, 0);
    EXPECT_EQ(::kill(child, 0), 0) << "the child program still runs";
    EXPECT_TRUE(pctest::exists(at("inuse.flg")));
    std::string found;
    EXPECT_EQ(crt::lockFileState("inuse.flg", found), crt::LockState::Unheld);
    ::kill(child, SIGKILL);
}

// Starts that all find the same flag nobody holds: exactly one of them takes it over.
TEST_F(LockFileTest, OfManyStartsOneTakesOver) {
    writeFile(at("inuse.flg"), "left by a killed run");
    constexpr int kStarts = 8;
    int go[2], said[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(said), 0);
    std::vector<pid_t> starts;
    for (int i = 0; i < kStarts; ++i) {
        const pid_t p = ::fork();
        if (p == 0) {
            ::close(go[1]);
            ::close(said[0]);
            char c;
            (void)!::read(go[0], &c, 1);  // all at once
            pc::boot(pctest::testConfig());
            const crt::LockFile flag = crt::takeLockFile("inuse.flg", "start " + std::to_string(i), yes);
            const char state = char('0' + int(flag.state));
            (void)!::write(said[1], &state, 1);
            ::pause();  // holds what it got until it is ended
            ::_exit(0);
        }
        starts.push_back(p);
    }
    ::close(go[0]);
    ::close(said[1]);
    ::close(go[1]);  // they go
    std::string states;
    char c;
    while (states.size() < kStarts && ::read(said[0], &c, 1) == 1) states += c;
    ::close(said[0]);
    for (pid_t p : starts) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    }
    EXPECT_EQ(std::count(states.begin(), states.end(), char('0' + int(State::TakenOver))), 1) << states;
    EXPECT_EQ(std::count(states.begin(), states.end(), char('0' + int(State::Held))), kStarts - 1) << states;
    EXPECT_EQ(readFile(at("inuse.flg")).rfind("start ", 0), 0u);
}

}  // namespace
