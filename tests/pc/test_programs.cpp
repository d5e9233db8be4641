// Child programs: the current-directory-then-PATH search, what a host program gets (its
// arguments as given, no standard input, no inherited descriptors), where its output goes,
// and the command interpreter without a sysop terminal.
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "machine_fixture.h"
#include "crt/dos.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "scratch_dir.h"

namespace {

class Programs : public pctest::Machine {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        pctest::Machine::SetUp();
        pc::scriptedOutput().clear();
    }
    void script(const std::string& name, const std::string& body) {
        pctest::writeFile(dir / name, "#!/bin/sh\n" + body + "\n");
        ::chmod((dir / name).c_str(), 0755);
    }
    pctest::ScratchDir dir;
};

TEST_F(Programs, AMissingProgramCannotBeStarted) {
    errno = 0;
    EXPECT_EQ(crt::spawnvp("NO-SUCH-PROGRAM.EXE", {"NO-SUCH-PROGRAM.EXE"}), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Programs, HostProgramsAreFoundAlongThePathInAnyLetterCase) {
    EXPECT_EQ(crt::spawnvp("true", {"true"}), 0);
    EXPECT_EQ(crt::spawnvp("FALSE", {"FALSE"}), 1);
}

TEST_F(Programs, TheCurrentDirectoryIsSearchedFirst) {
    script("true", "exit 3");
    EXPECT_EQ(crt::spawnvp("TRUE", {"TRUE"}), 3);
}

TEST_F(Programs, ArgumentsArePassedAsTheyStandAndOutputGoesToTheLocalConsole) {
    script("show", "printf '[%s]' \"$@\"; echo oops >&2");
    EXPECT_EQ(crt::spawnvp("SHOW", {"SHOW", "a b;echo x", "$HOME", "-o"}), 0);
    EXPECT_NE(pc::scriptedOutput().find("[a b;echo x][$HOME][-o]"), std::string::npos)
        << pc::scriptedOutput();
    EXPECT_NE(pc::scriptedOutput().find("oops"), std::string::npos);
}

TEST_F(Programs, AChildHasNoInputAndInheritsNoDescriptors) {
    int fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec, as an inherited line is
    ASSERT_GE(fd, 3);
    script("probe", "if read line; then exit 1; fi; if [ -e /proc/self/fd/$1 ]; then exit 2; fi; exit 0");
    EXPECT_EQ(crt::spawnvp("probe", {"probe", std::to_string(fd)}), 0);
    ::close(fd);
}

TEST_F(Programs, TheCommandInterpreterNeedsASysopTerminal) {
    ASSERT_EQ(pc::console().terminalFd(), -1);
    errno = 0;
    EXPECT_EQ(crt::spawnvp("COMMAND.COM", {"COMMAND.COM"}), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(crt::spawnvp("command.com", {"command.com"}), -1);
}

// DOS's exec: DS:DX the name, ES:BX the parameter block with the command tail; function
// 4Dh gives the child's return code.
TEST_F(Programs, ExecThroughInt21) {
    script("code", "exit $1");
    const char name[] = "CODE";
    const char tail[] = "\x03 42\r";
    std::memcpy(pc::MK_FP(0x3000, 0x0000), name, sizeof name);
    std::memcpy(pc::MK_FP(0x3000, 0x0200), tail, sizeof tail);
    pc::poke(0x3000, 0x0100, 0);       // environment: the parent's
    pc::poke(0x3000, 0x0102, 0x0200);  // command tail offset
    pc::poke(0x3000, 0x0104, 0x3000);  // and segment
    pc::REGS r;
    r.ax = 0x4B00;
    r.ds = 0x3000;
    r.dx = 0x0000;
    r.es = 0x3000;
    r.bx = 0x0100;
    pc::int86(0x21, r);
    EXPECT_FALSE(r.carry());
    pc::REGS code;
    code.ax = 0x4D00;
    pc::int86(0x21, code);
    EXPECT_EQ(code.al(), 42);

    std::memcpy(pc::MK_FP(0x3000, 0x0000), "NOPE", 5);
    r.ax = 0x4B00;
    pc::int86(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 2);
}

}  // namespace
