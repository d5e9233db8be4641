#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "machine_fixture.h"
#include "crt/console.h"
#include "crt/files.h"
#include "crt/runtime.h"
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
    crt::exit(g_nestedCode);
    g_trace += "never";
}
void stepSeesExiting() { g_trace += crt::exiting() ? "E" : "-"; }

class RuntimeTest : public pctest::Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        crt::resetRuntime();
        g_trace.clear();
        g_nestedCode = 0;
    }
};

TEST_F(RuntimeTest, StepsRunLastAddedFirst) {
    crt::atexit(stepA);
    crt::atexit(stepB);
    crt::atexit(stepC);
    EXPECT_EQ(crt::runUntilExit([] { crt::exit(4); }), 4);
    EXPECT_EQ(g_trace, "CBA");
}

TEST_F(RuntimeTest, ClosingStepsRunAfterEveryProgramStepWheneverTheyWereAdded) {
    // A program puts its clean-up on the list, then starts a library that adds its closing
    // step and a step of its own; an exit inside the clean-up still lets the library close.
    g_nestedCode = 3;
    crt::atexit(stepExitingMidway);
    crt::atexitClosing(stepA);
    crt::atexit(stepB);
    crt::atexitClosing(stepC);
    EXPECT_EQ(crt::runUntilExit([] { crt::exit(5); }), 5);
    EXPECT_EQ(g_trace, "BxCA");
}

TEST_F(RuntimeTest, AnExitInsideAStepEndsThatStepOnlyAndTheFirstCodeStands) {
    g_nestedCode = 9;
    crt::atexit(stepA);
    crt::atexit(stepExitingMidway);
    crt::atexit(stepC);
    EXPECT_EQ(crt::runUntilExit([] { crt::exit(0); }), 0);
    EXPECT_EQ(g_trace, "CxA");
}

TEST_F(RuntimeTest, ExitingIsTrueOnlyWhileTheStepsRun) {
    crt::atexit(stepSeesExiting);
    EXPECT_FALSE(crt::exiting());
    crt::runUntilExit([] { crt::exit(1); });
    EXPECT_EQ(g_trace, "E");
    EXPECT_FALSE(crt::exiting());
}

TEST_F(RuntimeTest, ABodyThatReturnsRunsNoStepsAndTheListIsCleared) {
    crt::atexit(stepA);
    EXPECT_EQ(crt::runUntilExit([] {}), crt::kReturnedNormally);
    EXPECT_EQ(g_trace, "");
    crt::runUntilExit([] { crt::exit(2); });
    EXPECT_EQ(g_trace, "");
}

TEST_F(RuntimeTest, AnExitDeepInsideTheProgramUnwindsToTheRunLoop) {
    struct Guard {
        ~Guard() { g_trace += "d"; }
    };
    int code = crt::runUntilExit([] {
        Guard g;
        crt::exit(13);
    });
    EXPECT_EQ(code, 13);
    EXPECT_EQ(g_trace, "d");  // locals are destroyed on the way out
}

int programReturning(int, char**) {
    crt::atexit(stepA);
    return 5;
}
int programExiting(int argc, char**) {
    crt::atexit(stepB);
    crt::exit(argc + 10);
}

TEST(RunProgram, RunsTheStepsAndGivesTheProgramsCode) {
    setenv("ZQN_CONSOLE", "none", 1);
    setenv("ZQN_CLOCK", "virtual:2026-01-01T10:00:00", 1);
    setenv("ZQN_LOG", "/dev/null", 1);
    g_trace.clear();
    char name[] = "zqn21";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(crt::runProgram(1, argv, programReturning), 5);
    EXPECT_EQ(crt::runProgram(1, argv, programExiting), 11);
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
        return crt::runProgram(1, argv, program);
    }
    std::string log() const { return pctest::readFile(dir / "zqn21.log"); }
    pctest::ScratchDir dir;
};

int programOutOfMemory(int, char**) {
    crt::atexit(stepA);
    throw std::bad_alloc();
}
int programThrowingAnything(int, char**) {
    crt::atexit(stepB);
    throw 42;
}
void stepThrowing() {
    g_trace += "t";
    throw std::runtime_error("the step failed");
}
int programWithAThrowingStep(int, char**) {
    crt::atexit(stepA);
    crt::atexit(stepThrowing);
    crt::atexit(stepC);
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
    crt::atexit(stepA);
    ::raise(SIGINT);  // the sysop's Ctrl-C at the shell's terminal
    g_trace += pc::hangupRequested() ? "h" : "-";
    char line[80];
    crt::con::gets(line, sizeof line);
    g_trace += "never";
    return 5;
}
int programQuitAtAKey(int, char**) {
    crt::atexit(stepB);
    ::raise(SIGQUIT);
    crt::con::getche();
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
    if (crt::holdFile("inuse.flg") < 0) return 3;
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
    EXPECT_EQ(crt::runProgram(1, argv, programReturning), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ZQN_VIDEO"), std::string::npos);
    unsetenv("ZQN_VIDEO");
}

}  // namespace
