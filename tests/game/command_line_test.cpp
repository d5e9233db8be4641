// The program's options: help, version, a drop file named by -D, and what is no option; the
// names a drop-file session takes from the control file; and a drop file's path that never
// counts as a command word.
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "game_fixture.h"

namespace {

using Action = zqn::CommandLine::Action;

// Arguments in writable strings, as main receives them.
struct Args {
    // The words are moved into storage before any pointer is taken, so each entry of pointers aims
    // at a string this object owns. Storage must not change afterwards, and a copied Args would
    // still point at the strings of its source. The closing null gives argv[argc] the value that
    // main is promised.
    explicit Args(std::vector<std::string> words) : storage(std::move(words)) {
        for (std::string& w : storage) pointers.push_back(w.data());
        pointers.push_back(nullptr);
    }
    // Counts storage rather than pointers, which holds one entry more for the null: "zqn21" and
    // "-D" give 2, not 3.
    int argc() const { return int(storage.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// Null entries are skipped because a std::string cannot be built from one. A stray null between
// two words would therefore go unseen here; the separate check of argc() in the table test covers
// that.
std::vector<std::string> Words(const zqn::CommandLine& line) {
    std::vector<std::string> out;
    for (char* a : line.args)
        if (a) out.push_back(a);
    return out;
}

// The rows pin how words are consumed: -D takes the next word even if it starts with a dash, and
// the option itself is dropped, so four words with -D leave three for the door program. One word
// may follow the drop file; a second makes it Usage. Option letters are case-sensitive, as -d and
// --HELP show.
TEST(CommandLine, OptionsAndWhatTheDoorProgramGets) {
    struct Case {
        std::vector<std::string> given;
        Action action;
        bool dropFile;
        std::vector<std::string> program;  // Run: the door program's arguments
    } cases[] = {
        {{"zqn21"}, Action::Run, false, {"zqn21"}},
        {{"zqn21", "node1.cfg"}, Action::Run, false, {"zqn21", "node1.cfg"}},
        {{"zqn21", "node1.cfg", "LOCAL"}, Action::Run, false, {"zqn21", "node1.cfg", "LOCAL"}},
        {{"zqn21", "node1.cfg", "-1"}, Action::Run, false, {"zqn21", "node1.cfg", "-1"}},  // the IRQ
        {{"zqn21", "SCORES", "/srv/bbs/bull.ans"}, Action::Run, false, {"zqn21", "SCORES", "/srv/bbs/bull.ans"}},
        {{"zqn21", "--help"}, Action::Help, false, {}},
        {{"zqn21", "-h", "door.cfg"}, Action::Help, false, {}},
        {{"zqn21", "--version"}, Action::Version, false, {}},
        {{"zqn21", "-D", "/srv/bbs/node1/door32.sys"}, Action::Run, true, {"zqn21", "/srv/bbs/node1/door32.sys"}},
        {{"zqn21", "-D", "DOOR.SYS", "local"}, Action::Run, true, {"zqn21", "DOOR.SYS", "local"}},
        {{"zqn21", "--dropfile", "n/DOOR.SYS", "5"}, Action::Run, true, {"zqn21", "n/DOOR.SYS", "5"}},
        {{"zqn21", "--dropfile=n/chain.txt"}, Action::Run, true, {"zqn21", "n/chain.txt"}},
        {{"zqn21", "-D", "-odd-name/DOOR.SYS"}, Action::Run, true, {"zqn21", "-odd-name/DOOR.SYS"}},
        {{"zqn21", "--", "-odd.cfg", "LOCAL"}, Action::Run, false, {"zqn21", "-odd.cfg", "LOCAL"}},
        {{"zqn21", "-D"}, Action::Usage, false, {}},
        {{"zqn21", "-D", ""}, Action::Usage, false, {}},
        {{"zqn21", "--dropfile="}, Action::Usage, false, {}},
        {{"zqn21", "-D", "DOOR.SYS", "LOCAL", "5"}, Action::Usage, false, {}},
        {{"zqn21", "--"}, Action::Usage, false, {}},
        {{"zqn21", "-x"}, Action::Usage, false, {}},
        {{"zqn21", "-"}, Action::Usage, false, {}},
        {{"zqn21", "--HELP"}, Action::Usage, false, {}},
        {{"zqn21", "-d", "DOOR.SYS"}, Action::Usage, false, {}},
        {{"zqn21", "-help"}, Action::Usage, false, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        Args args(c.given);
        zqn::CommandLine line = zqn::ParseCommandLine(args.argc(), args.argv());
        EXPECT_EQ(line.action, c.action);
        // For Help, Version and Usage only the action counts; the false and the empty list in
        // those rows are never compared.
        if (c.action != Action::Run) continue;
        EXPECT_EQ(line.dropFile, c.dropFile);
        EXPECT_EQ(Words(line), c.program);
        EXPECT_EQ(line.argc(), int(c.program.size()));
        EXPECT_EQ(line.argv()[line.argc()], nullptr);
    }
}

TEST(CommandLine, AnUnknownOptionSaysWhich) {
    Args args({"zqn21", "--frobnicate"});
    zqn::CommandLine line = zqn::ParseCommandLine(args.argc(), args.argv());
    EXPECT_NE(line.problem.find("--frobnicate"), std::string::npos);
}

class DropFileSessionTest : public GameTest {
protected:
    // These are globals that outlive a test, so a flag left set would reach the next test in the
    // same process, and WithoutADropFileNothingChanges relies on finding it unset.
    void TearDown() override {
        zqn::DropFileNamed = false;
        TDDropFileOnCommandLine = 0;
        TDBBSName[0] = TDSysopName[0] = '\0';
        GameTest::TearDown();
    }
};

// The names arrive without their line ends, so the CR and LF of the file must both be stripped.
TEST_F(DropFileSessionTest, NamesComeFromTheControlFile) {
    writeFile("zqn.ctl", "Dale Ruthven\r\nThe Rusty Anchor\r\n5\r\n3\r\n");
    zqn::DropFileNamed = true;
    zqn::PrepareDropFileSession();
    EXPECT_EQ(TDDropFileOnCommandLine, 1);
    EXPECT_STREQ(TDSysopName, "Dale Ruthven");
    EXPECT_STREQ(TDBBSName, "The Rusty Anchor");
}

TEST_F(DropFileSessionTest, LongNamesAreCutAndTheNextLineStaysTheNextLine) {
    // Of the 300 characters 80 are kept; the other 220 must be read and dropped, or they would
    // turn up as the board's name.
    writeFile("zqn.ctl", std::string(300, 'S') + "\nBoard\n5\n3\n");
    zqn::DropFileNamed = true;
    zqn::PrepareDropFileSession();
    EXPECT_EQ(std::string(TDSysopName), std::string(80, 'S'));
    EXPECT_STREQ(TDBBSName, "Board");
}

TEST_F(DropFileSessionTest, WithoutAControlFileTheNamesStayEmpty) {
    zqn::DropFileNamed = true;
    zqn::PrepareDropFileSession();
    EXPECT_EQ(TDDropFileOnCommandLine, 1);
    EXPECT_STREQ(TDSysopName, "");
    EXPECT_FALSE(exists("zqn.ctl"));  // nothing written before the session's own set-up
}

TEST_F(DropFileSessionTest, WithoutADropFileNothingChanges) {
    // The file is there on purpose: the name stays empty because the flag is unset, not because
    // there was nothing to read.
    writeFile("zqn.ctl", "Dale Ruthven\r\nThe Rusty Anchor\r\n5\r\n3\r\n");
    zqn::PrepareDropFileSession();
    EXPECT_EQ(TDDropFileOnCommandLine, 0);
    EXPECT_STREQ(TDSysopName, "");
}

TEST_F(DropFileSessionTest, ADropFilesPathIsNeverACommandWord) {
    // A path "config" given by -D reaches the door kit, which reads no such drop file: the
    // set-up dialogue does not run, and no control file is written.
    zqn::DropFileNamed = true;
    pc::scriptEndInput();
    Args args({"zqn21", "config"});
    // ZqnMain may return its code or exit from within; passing a returned code to crt::exit makes
    // both arrive as the result of runUntilExit.
    int code = crt::runUntilExit([&] { crt::exit(ZqnMain(args.argc(), args.argv())); });
    EXPECT_EQ(code, 1);  // the kit's start-up failure; the command would have ended with 0
    EXPECT_FALSE(exists("zqn.ctl"));
    EXPECT_FALSE(exists("inuse.flg"));
}

}  // namespace
