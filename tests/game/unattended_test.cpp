// What an unattended node needs from the game: the in-use flag that says who holds it, a
// missing control file that is not written from no answers, the session log's line, and the
// top ten that credits a new caller's early end to the caller.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "door/tdoor/internal.h"
#include "game_fixture.h"
#include "key_feeder.h"
#include "pc/core.h"
#include "crt/files.h"
#include "host/log_file.h"
#include "host/process_info.h"

namespace {

class UnattendedTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        TDResetSession();  // the kit's record as at program load: an earlier test's drop file read
        feeder.attach();
        host::logfile::scriptedLog().clear();
        host::logfile::scriptedErrors().clear();
        writeFile("node.cfg", "GAP\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
        writeFile("zqn.ctl", "Sam Sysop\r\nThe Board\r\n1\r\n3\r\n");
        for (int i = 1; i <= 6; ++i)
            writeFile("data" + std::to_string(i) + ".dat",
                      "What is two plus two, in letters?\r\nFour\r\nAnd three times three?\r\nNine\r\n");
    }
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "zqn21");
        storage_ = args;
        argv_.clear();
        for (std::string& a : storage_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        return crt::runUntilExit([&] { crt::exit(ZqnMain(static_cast<int>(storage_.size()), argv_.data())); });
    }
    static uint16_t offeredCategory() {
        static const char kKeys[] = " PFSCNG";
        for (int c = 1; c <= 6; ++c)
            if (cat[c] != 0) return pc::keyboard::forChar(static_cast<uint8_t>(kKeys[c]));
        return 0;
    }
    static std::string Log() { return host::logfile::scriptedLog(); }
    // The session's line in the log, from its "session" on.
    static std::string SessionLine() {
        const std::string log = Log();
        const size_t at = log.find("]: session ");
        if (at == std::string::npos) return "";
        return log.substr(at + 3, log.find('\n', at) - at - 3);
    }
    static std::string Pid() { return std::to_string(::getpid()); }

    KeyFeeder feeder;
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

TEST_F(UnattendedTest, TheFlagSaysWhichProcessNodeAndTime) {
    std::string during;
    feeder.keys("Ann\r");
    feeder.step([&] {
        during = readFile("inuse.flg");
        return pc::keyboard::forChar('\r');
    });
    feeder.keys("Q\r");
    EXPECT_EQ(run({"node.cfg", "LOCAL"}), 0);
    EXPECT_EQ(during, "Zarquin is in use.\r\nprocess " + Pid() + "\r\nhost " + host::process::hostName() +
                          "\r\nsince 2024-05-10 12:00:00\r\nnode 1\r\n");
    EXPECT_FALSE(exists("inuse.flg"));
}

TEST_F(UnattendedTest, ACommandHoldsTheFlagByName) {
    crt::DosFile* flag = crt::fopen("inuse.flg", "wt");
    ASSERT_NE(flag, nullptr);
    crt::fputs("Zarquin is in use.", flag);
    zqn::WriteFlagDetails(flag, "CONFIG");
    crt::fclose(flag);
    EXPECT_EQ(readFile("inuse.flg"), "Zarquin is in use.\r\nprocess " + Pid() + "\r\nhost " +
                                         host::process::hostName() + "\r\nsince 2024-05-10 12:00:00\r\ncommand CONFIG\r\n");
    EXPECT_EQ(zqn::DescribeHolder(zqn::ReadFlagFile()),
              "the game is in use, held by the CONFIG command, process " + Pid() +
                  ", since 12:00; that process is gone: remove inuse.flg to free the game")
        << "this process is not the holder of a flag it finds";
}

TEST_F(UnattendedTest, TheHolderIsDescribed) {
    struct Case {
        std::string flag, described;
    } cases[] = {
        {"Zarquin is in use.", "the game is in use; the flag does not say by whom (it is from an older version, or a "
                               "node is making it right now): if no node is playing, remove inuse.flg to free the game"},
        {"Zarquin is in use.\r\nprocess 999999999\r\nhost " + host::process::hostName() +
             "\r\nsince 2024-05-10 08:05:09\r\nnode 3\r\n",
         "the game is in use, held by node 3, process 999999999, since 08:05; that process is gone: remove "
         "inuse.flg to free the game"},
        {"Zarquin is in use.\r\nprocess 999999999\r\nsince 2024-05-09 23:59:00\r\ncommand RESET\r\n",
         "the game is in use, held by the RESET command, process 999999999, since 2024-05-09 23:59; that process "
         "is gone: remove inuse.flg to free the game"},
        {"Zarquin is in use.\r\nprocess 4123\r\nhost elsewhere.example\r\nsince 2024-05-10 09:00:00\r\n",
         "the game is in use, held by a node that is starting, process 4123 on host elsewhere.example, since "
         "09:00; whether that process still runs cannot be told from here"},
        // A flag is anyone's file: what it says reaches the sysop as printable text only.
        {"Zarquin is in use.\r\nprocess 999999999\r\nnode 3\x1b[2J\r\nhost a\x1b]0;x\x07" "b\r\n",
         "the game is in use, held by a node that is starting, process 999999999 on host a]0;xb; whether that "
         "process still runs cannot be told from here"},
    };
    for (const Case& c : cases) {
        writeFile("inuse.flg", c.flag);
        EXPECT_EQ(zqn::DescribeHolder(zqn::ReadFlagFile()), c.described) << c.flag;
    }
    // A running holder, and one read only so far: a flag that goes on without end.
    writeFile("inuse.flg", "Zarquin is in use.\r\nprocess " + std::to_string(::getppid()) + "\r\n" +
                               std::string(1 << 20, 'x'));
    const zqn::FlagHolder holder = zqn::ReadFlagFile();
    EXPECT_EQ(holder.process, long(::getppid()));
}

// These two belong together: the second is the description of the first under the fixture's clock.
// Change one and the other must follow.
const char kStaleFlag[] = "Zarquin is in use.\r\nprocess 999999999\r\nsince 2024-05-10 08:05:09\r\nnode 3\r\n";
const char kStaleHolder[] =
    "the game is in use, held by node 3, process 999999999, since 08:05; that process is gone: remove inuse.flg "
    "to free the game";

TEST_F(UnattendedTest, AStartWhileTheFlagStandsLogsWhoHoldsIt) {
    writeFile("inuse.flg", kStaleFlag);
    // The last Enter leaves the screen that tells the caller the game is in use.
    feeder.keys("Bob\r\r");
    EXPECT_EQ(run({"node.cfg", "LOCAL"}), 13);
    EXPECT_NE(Log().find(std::string("]: a caller is turned away: ") + kStaleHolder + "\n"), std::string::npos)
        << Log();
    EXPECT_EQ(SessionLine(), "") << "no session was played";
}

TEST_F(UnattendedTest, ASysopsCommandWhileTheFlagStandsSaysWhoHoldsIt) {
    writeFile("inuse.flg", kStaleFlag);
    pc::scriptEndInput();
    EXPECT_EQ(run({"Reset"}), 1);  // the kit finds no configuration "RESET", as ever
    EXPECT_EQ(pc::scriptedOutput().rfind(std::string("RESET is not run: ") + kStaleHolder + "\n", 0), 0u)
        << pc::scriptedOutput();
    EXPECT_NE(Log().find(std::string("]: RESET is not run: ") + kStaleHolder + "\n"), std::string::npos);
    EXPECT_TRUE(exists("inuse.flg"));
}

TEST_F(UnattendedTest, AMissingControlFileIsNotWrittenWhenNobodyCanAnswer) {
    std::filesystem::remove("zqn.ctl");
    std::vector<std::string> drop(36, "0");
    drop[0] = "COM0:";
    drop[9] = "Ann";
    std::string text;
    for (const std::string& l : drop) text += l + "\r\n";
    writeFile("DOOR.SYS", text);
    pc::scriptEndInput();  // nobody at the sysop's keyboard
    std::string told;
    struct Watch : pc::HostPollable {
        std::string* out;
        void pollDescriptors(std::vector<int>&) const override {}
        void pump() override {
            std::string screen;
            for (int row = 1; row <= 23; ++row) screen += ScreenRow(row);
            if (screen.find("not set up") != std::string::npos) *out = screen;
        }
        bool canAnswer() const override { return false; }
    } watch;
    watch.out = &told;
    pc::addPollable(&watch);
    EXPECT_EQ(run({"node.cfg"}), 1);
    pc::removePollable(&watch);
    EXPECT_NE(told.find("Zarquin is not set up yet: please call again later."), std::string::npos) << told;
    EXPECT_FALSE(exists("zqn.ctl"));
    EXPECT_FALSE(exists("userbase.dat"));
    EXPECT_FALSE(exists("scores.dat"));
    EXPECT_FALSE(exists("inuse.flg"));
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(host::logfile::scriptedErrors(), "zqn21: zqn.ctl is missing: run zqn21 CONFIG in " + here + "\n");
    EXPECT_NE(Log().find("]: zqn.ctl is missing: run zqn21 CONFIG in " + here + "\n"), std::string::npos);
    EXPECT_NE(SessionLine().find(" end=startup-error error=not-set-up "), std::string::npos) << SessionLine();
}

TEST_F(UnattendedTest, TheBulletinCommandGoesOnWithoutTheControlFile) {
    std::filesystem::remove("zqn.ctl");
    pc::scriptEndInput();
    EXPECT_EQ(run({"SCORES", "bulletin.zqn"}), 0);
    EXPECT_TRUE(exists("bulletin.zqn"));
    EXPECT_FALSE(exists("zqn.ctl"));
    EXPECT_NE(Log().find("zqn.ctl is missing: run zqn21 CONFIG in "), std::string::npos);
}

TEST_F(UnattendedTest, ANewCallersEarlyEndIsCreditedToTheCaller) {
    // Five questions a play, so after the first answer the caller is back at the menu, where the
    // door is ended.
    writeFile("zqn.ctl", "Sam Sysop\r\nThe Board\r\n5\r\n3\r\n");
    std::string topTen;
    feeder.keys("Newcomer\r\rS");
    feeder.step([] { return offeredCategory(); });
    feeder.keys("Four\rY");
    feeder.step([] { return pc::keyWord(pc::scan::F9, 0); });  // the sysop ends the door at the menu
    feeder.step([&] {
        topTen = ScreenRow(9);
        return pc::keyboard::forChar('\r');
    });
    EXPECT_EQ(run({"node.cfg", "LOCAL"}), 0);
    EXPECT_TRUE(feeder.done());
    EXPECT_NE(topTen.find("Newcomer"), std::string::npos) << topTen;
    EXPECT_EQ(topTen.find("ZQN v2.13"), std::string::npos) << topTen;
    EXPECT_NE(readFile("scores.dat").find("\x1b[9;14H\x1b[33mNewcomer\x1b[9;"), std::string::npos);
    // The session was not saved: the record stays free.
    const std::string base = readFile("userbase.dat");
    ASSERT_EQ(base.size(), 10700u);
    // The name is shown in the top ten and written to the score file, yet record 0 must still be
    // free in the stored base.
    EXPECT_EQ(val(zqn::UnpackUserRecord(reinterpret_cast<const uint8_t*>(base.data())).Used), 0);

    const std::string line = SessionLine();
    // The comparison stops at "score_after=" because the amount depends on the reels. The fields
    // after it are looked for separately.
    EXPECT_EQ(line.rfind("session node=1 caller=\"Newcomer\" port=none transport=local rate=0 score_before=0 "
                         "score_after=",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find(" asked=1 right=1 end=f9 length="), std::string::npos) << line;
}

TEST_F(UnattendedTest, TheSessionLineOfANormalPlay) {
    // The quotes in the name must reach the log with a backslash before them, or they would end
    // the caller field too soon.
    feeder.keys("Ann \"the\" Caller\r\rS");
    feeder.step([] { return offeredCategory(); });
    feeder.keys("Five\rY\r");
    EXPECT_EQ(run({"node.cfg", "LOCAL"}), 0);
    EXPECT_TRUE(feeder.done());
    const std::string line = SessionLine();
    // The expected text ends with a minus sign: a wrong answer takes its value from 0, so 50 gives
    // -50, whatever the reels offered.
    EXPECT_EQ(line.rfind("session node=1 caller=\"Ann \\\"the\\\" Caller\" port=none transport=local rate=0 "
                         "score_before=0 score_after=-",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find(" asked=1 right=0 end=normal length="), std::string::npos) << line;
    EXPECT_EQ(Log().find("]: session", Log().find("]: session") + 1), std::string::npos) << "one line per session";
}

// A fault of the program's own ends the session as an internal error, never as a caller's
// hang-up, whatever the line looked like after it.
TEST_F(UnattendedTest, AnInternalErrorIsNotACarrierLoss) {
    zqn::BeginSessionLog();
    TDNoteEnd(TDEnd::CarrierLost);
    pc::machine().end.internalError = "std::bad_alloc";
    zqn::WriteSessionLog();
    pc::machine().end.internalError.clear();
    const std::string line = SessionLine();
    EXPECT_NE(line.find(" end=internal-error error=\"std::bad_alloc\" length="), std::string::npos) << line;
    EXPECT_EQ(line.find("carrier-lost"), std::string::npos) << line;
}

// A flag that nobody holds locked, left by a run of this host that is gone (SIGKILL, a crash,
// a reboot), is taken over by the next start, which says so; every other flag keeps callers
// out as it always did: one a live run holds, one from another host, one whose process still
// runs this program (an older version that does not lock it), one that names no process.
TEST_F(UnattendedTest, AFlagLeftBehindIsTakenOverAndNoOtherIs) {
    const std::string here = host::process::hostName();
    const std::string gone = "Zarquin is in use.\r\nprocess 999999999\r\nhost " + here +
                             "\r\nsince 2024-05-10 08:05:09\r\nnode 3\r\n";
    writeFile("inuse.flg", gone);
    writeFile(".userbase.dat.zqn21-AbC123", "what the killed run was writing");
    pc::scriptEndInput();
    EXPECT_EQ(run({"scores"}), 0);  // a command that ends at once
    EXPECT_NE(Log().find("]: inuse.flg left by process 999999999 on this host since 2024-05-10 08:05 (gone): "
                         "taken over\n"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(exists("inuse.flg"));
    EXPECT_FALSE(exists(".userbase.dat.zqn21-AbC123"));

    const pid_t running = ::fork();  // a copy of this same program
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(running, 0);
    const std::string kept[] = {
        "Zarquin is in use.\r\nprocess 999999999\r\nhost elsewhere.example\r\nsince 2024-05-10 08:05:09\r\n",
        "Zarquin is in use.\r\nprocess " + std::to_string(running) + "\r\nhost " + here + "\r\nsince 2024-05-10 08:05:09\r\n",
        "Zarquin is in use.",
        "",
    };
    for (const std::string& flag : kept) {
        writeFile("inuse.flg", flag);
        EXPECT_EQ(run({"scores"}), 1) << flag;  // the in-use path: the kit finds no configuration "SCORES"
        EXPECT_EQ(readFile("inuse.flg"), flag);
    }
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    // Held by a live run: whatever it says, it stands.
    writeFile("inuse.flg", gone);
    const int holder = ::open("inuse.flg", O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(run({"scores"}), 1);
    EXPECT_EQ(readFile("inuse.flg"), gone);
    ::close(holder);
    EXPECT_EQ(Log().find("taken over", Log().find("taken over") + 1), std::string::npos);
}

// A question file that the archive did not give: the log names it, its category and what a
// caller who picks that category gets.
TEST_F(UnattendedTest, AQuestionFileTheArchiveDidNotGiveIsNamed) {
    std::filesystem::remove("data3.dat");
    zqn::ReportMissingGameFiles(true);
    const std::string here = crt::hostPath(".");
    EXPECT_NE(Log().find("]: data3.dat (Sci and Tech, from question.dat) is missing in " + here +
                         ": a caller who picks Sci and Tech gets no question and the turn ends\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("data2.dat"), std::string::npos);
}

}  // namespace
