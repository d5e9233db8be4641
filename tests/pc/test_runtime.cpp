#include <string>

#include "machine_fixture.h"
#include "pc/runtime.h"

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
