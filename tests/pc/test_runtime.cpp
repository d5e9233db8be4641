#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "machine_fixture.h"
#include "pc/dos.h"
#include "pc/fs.h"
#include "pc/runtime.h"
#include "pc/service.h"
#include "scratch_dir.h"

namespace {

std::string g_trace;
int g_nestedCode = 0;

void stepA() { g_trace += "A"; }
void stepB() { g_trace += "B"; }
void stepC() { g_trace += "C"; }
void stepExitingMidway() {
    g_trace += "x";
    pc::exit(g_nestedCode);
    g_trace += "never";
}
void stepSeesExiting() { g_trace += pc::exiting() ? "E" : "-"; }

class RuntimeTest : public pctest::Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        pc::resetRuntime();
        g_trace.clear();
        g_nestedCode = 0;
    }
};

TEST_F(RuntimeTest, StepsRunLastAddedFirst) {
    pc::atexit(stepA);
    pc::atexit(stepB);
    pc::atexit(stepC);
    EXPECT_EQ(pc::runUntilExit([] { pc::exit(4); }), 4);
    EXPECT_EQ(g_trace, "CBA");
}

TEST_F(RuntimeTest, ClosingStepsRunAfterEveryProgramStepWheneverTheyWereAdded) {
    // A program puts its clean-up on the list, then starts a library that adds its closing
    // step and a step of its own; an exit inside the clean-up still lets the library close.
    g_nestedCode = 3;
    pc::atexit(stepExitingMidway);
    pc::atexitClosing(stepA);
    pc::atexit(stepB);
    pc::atexitClosing(stepC);
    EXPECT_EQ(pc::runUntilExit([] { pc::exit(5); }), 5);
    EXPECT_EQ(g_trace, "BxCA");
}

TEST_F(RuntimeTest, AnExitInsideAStepEndsThatStepOnlyAndTheFirstCodeStands) {
    g_nestedCode = 9;
    pc::atexit(stepA);
    pc::atexit(stepExitingMidway);
    pc::atexit(stepC);
    EXPECT_EQ(pc::runUntilExit([] { pc::exit(0); }), 0);
    EXPECT_EQ(g_trace, "CxA");
}

TEST_F(RuntimeTest, ExitingIsTrueOnlyWhileTheStepsRun) {
    pc::atexit(stepSeesExiting);
    EXPECT_FALSE(pc::exiting());
    pc::runUntilExit([] { pc::exit(1); });
    EXPECT_EQ(g_trace, "E");
    EXPECT_FALSE(pc::exiting());
}

TEST_F(RuntimeTest, ABodyThatReturnsRunsNoStepsAndTheListIsCleared) {
    pc::atexit(stepA);
    EXPECT_EQ(pc::runUntilExit([] {}), pc::kReturnedNormally);
    EXPECT_EQ(g_trace, "");
    pc::runUntilExit([] { pc::exit(2); });
    EXPECT_EQ(g_trace, "");
}

TEST_F(RuntimeTest, AnExitDeepInsideTheProgramUnwindsToTheRunLoop) {
    struct Guard {
        ~Guard() { g_trace += "d"; }
    };
    int code = pc::runUntilExit([] {
        Guard g;
        pc::exit(13);
    });
    EXPECT_EQ(code, 13);
    EXPECT_EQ(g_trace, "d");  // locals are destroyed on the way out
}

int programReturning(int, char**) {
    pc::atexit(stepA);
    return 5;
}
int programExiting(int argc, char**) {
    pc::atexit(stepB);
    pc::exit(argc + 10);
}

TEST(RunProgram, RunsTheStepsAndGivesTheProgramsCode) {
    setenv("ZQN_CONSOLE", "none", 1);
    setenv("ZQN_CLOCK", "virtual:2026-01-01T10:00:00", 1);
    setenv("ZQN_LOG", "/dev/null", 1);
    g_trace.clear();
    char name[] = "zqn21";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(pc::runProgram(1, argv, programReturning), 5);
    EXPECT_EQ(pc::runProgram(1, argv, programExiting), 11);
    EXPECT_EQ(g_trace, "AB");
    unsetenv("ZQN_CONSOLE");
    unsetenv("ZQN_CLOCK");
    unsetenv("ZQN_LOG");
}

// The program as a board starts it: no sysop terminal, console output in a log of its own.
class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        setenv("ZQN_CONSOLE", "none", 1);
        setenv("ZQN_CLOCK", "virtual:2026-01-01T10:00:00", 1);
        setenv("ZQN_LOG", (dir / "zqn21.log").c_str(), 1);
        g_trace.clear();
    }
    void TearDown() override {
        unsetenv("ZQN_CONSOLE");
        unsetenv("ZQN_CLOCK");
        unsetenv("ZQN_LOG");
    }
    int run(int (*program)(int, char**)) {
        char name[] = "zqn21";
        char* argv[] = {name, nullptr};
        return pc::runProgram(1, argv, program);
    }
    std::string log() const { return pctest::readFile(dir / "zqn21.log"); }
    pctest::ScratchDir dir;
};

int programOutOfMemory(int, char**) {
    pc::atexit(stepA);
    throw std::bad_alloc();
}
int programThrowingAnything(int, char**) {
    pc::atexit(stepB);
    throw 42;
}
void stepThrowing() {
    g_trace += "t";
    throw std::runtime_error("the step failed");
}
int programWithAThrowingStep(int, char**) {
    pc::atexit(stepA);
    pc::atexit(stepThrowing);
    pc::atexit(stepC);
    return 0;
}

// An exception that reaches the program's main is said on the console and ends the program
// with code 1, and the at-exit steps run once, as at every other end.
TEST_F(WholeProgram, AnExceptionThatReachesMainRunsTheSteps) {
    EXPECT_EQ(run(programOutOfMemory), 1);
    EXPECT_EQ(g_trace, "A");
    EXPECT_NE(log().find("]: internal error: std::bad_alloc"), std::string::npos) << log();
    EXPECT_EQ(run(programThrowingAnything), 1);
    EXPECT_EQ(g_trace, "AB");
}

TEST_F(WholeProgram, AnExceptionInAStepEndsThatStepOnly) {
    EXPECT_EQ(run(programWithAThrowingStep), 0);
    EXPECT_EQ(g_trace, "CtA");
    EXPECT_NE(log().find("]: internal error: the step failed"), std::string::npos) << log();
}

int programInterruptedAtItsPrompt(int, char**) {
    pc::atexit(stepA);
    ::raise(SIGINT);  // the sysop's Ctrl-C at the shell's terminal
    g_trace += pc::hangupRequested() ? "h" : "-";
    char line[80];
    pc::con::gets(line, sizeof line);
    g_trace += "never";
    return 5;
}
int programQuitAtAKey(int, char**) {
    pc::atexit(stepB);
    ::raise(SIGQUIT);
    pc::con::getche();
    g_trace += "never";
    return 5;
}

// Ctrl-C or Ctrl-\ ends the program at its console input through the normal exit (code 1,
// the steps run), and counts as a hang-up meanwhile; the signals' former actions come back
// after the run.
TEST_F(WholeProgram, AnInterruptEndsTheProgramAtItsConsoleInput) {
    struct sigaction before;
    sigaction(SIGINT, nullptr, &before);
    EXPECT_EQ(run(programInterruptedAtItsPrompt), 1);
    EXPECT_EQ(g_trace, "hA");
    EXPECT_EQ(run(programQuitAtAKey), 1);
    EXPECT_EQ(g_trace, "hAB");
    struct sigaction after;
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

int g_fatal = 0;
int programThatCrashes(int, char**) {
    std::ofstream("inuse.flg") << "in use";
    std::ofstream("other.flg") << "not held";
    if (pc::holdFile("inuse.flg") < 0) return 3;
    ::raise(g_fatal);
    return 0;
}

// A crash cannot run the steps, but the file the run holds goes before the signal takes
// its course.
TEST_F(WholeProgram, AFatalSignalRemovesTheHeldFiles) {
    for (int sig : {SIGABRT, SIGSEGV}) {
        g_fatal = sig;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            run(programThatCrashes);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig;
        EXPECT_FALSE(pctest::exists(dir / "inuse.flg")) << sig;
        EXPECT_TRUE(pctest::exists(dir / "other.flg")) << sig;
    }
}

TEST(RunProgram, AMalformedConfigurationEndsWithCodeOneBeforeBoot) {
    setenv("ZQN_VIDEO", "hercules", 1);
    char name[] = "zqn21";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(pc::runProgram(1, argv, programReturning), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ZQN_VIDEO"), std::string::npos);
    unsetenv("ZQN_VIDEO");
}

}  // namespace
