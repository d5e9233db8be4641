#pragma once
// A booted machine with a fresh session record, working in a scratch directory: the ground
// for the start-up and drop-file tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "door/tdoor/internal.h"
#include "pc/bios.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "crt/runtime.h"

namespace doortest {

namespace fs = std::filesystem;

// Text with DOS line ends, or with bare line feeds as some boards on Unix write them.
inline std::string Lines(const std::vector<std::string>& lines, bool crlf = true) {
    std::string out;
    for (const std::string& l : lines) out += l + (crlf ? "\r\n" : "\n");
    return out;
}

// A DOOR.SYS as a board writes it (52 lines), with some lines replaced (line number -> text).
inline std::vector<std::string> DoorSysLines(const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines = {
        "COM2:", "14400", "8", "3", "38400", "Y", "N", "Y", "Y", "MARGARET OKONKWO",
        "Duluth, MN", "218-555-0143", "218-555-0190", "TULIP88", "110", "47", "03/18/95",
        "2580", "43", "GR", "24", "Y", "1,2,3,4,5,6,7", "1", "12/31/99", "212", "Z", "15",
        "92", "0", "9999", "07/04/61", "C:\\BBS\\MAIN\\", "C:\\BBS\\GEN\\", "Dale Ruthven",
        "Quilter", "02:30", "Y", "N", "Y", "7", "0", "03/17/95", "21:14", "19:02", "999", "0",
        "410", "2265", "Likes the trivia doors", "31", "118"};
    for (const auto& [n, text] : changes) lines.at(size_t(n - 1)) = text;
    return lines;
}

class DoorSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "zqnStartXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        Boot(Config());
    }
    void TearDown() override {
        crt::resetRuntime();
        fs::current_path(oldCwd_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The board's line stands behind COM2, the port of DoorSysLines.
    static pc::MachineConfig Config() {
        pc::MachineConfig c;
        c.console = pc::ConsoleKind::Scripted;
        c.virtualClock = true;
        c.com[1].kind = pc::LineConfig::Kind::Scripted;
        return c;
    }
    void Boot(const pc::MachineConfig& c) {
        pc::boot(c);
        crt::resetRuntime();
        TDResetSession();
        pc::scriptedOutput().clear();
    }

    // Writes `bytes` to `relative` under the scratch directory (directories made as needed).
    void Write(const std::string& relative, const std::string& bytes) {
        fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // The scratch directory as a DOS path on drive C: (C: is the host's root).
    std::string DosDir(const std::string& sub = "") const {
        std::string d = "C:" + dir_.string();
        if (!sub.empty()) d += "/" + sub;
        for (char& ch : d)
            if (ch == '/') ch = '\\';
        return d;
    }
    // The same, upper-cased, as the readers name it in their messages.
    std::string UpperDosDir(const std::string& sub = "") const {
        std::string d = DosDir(sub);
        for (char& ch : d)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        return d;
    }

    // A door configuration file "door.cfg" of the given lines.
    void WriteConfig(const std::string& type, const std::string& dir,
                     const std::string& rate = "0") {
        Write("door.cfg", Lines({type, dir, "The Rusty Anchor", "Dale Ruthven", rate}));
    }

    // The program's command line, in writable strings as main receives them.
    void SetArgs(const std::vector<std::string>& args) {
        args_ = args;
        argv_.clear();
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
    }
    int Argc() const { return int(args_.size()); }
    char** Argv() { return argv_.data(); }

    // Runs ReadDoorConfig on the command line; the exit code, or kReturnedNormally.
    int RunReadDoorConfig(const std::vector<std::string>& args) {
        SetArgs(args);
        tdArgc = Argc();
        tdArgv = Argv();
        return crt::runUntilExit([] { ReadDoorConfig(); });
    }
    int RunTDInitialize(const std::vector<std::string>& args) {
        SetArgs(args);
        return crt::runUntilExit([this] { TDInitialize(Argc(), Argv()); });
    }

    // What the program wrote on the console before the local screen was set up.
    static std::string ConsoleText() { return pc::scriptedOutput(); }
    // The local screen's characters, rows joined by line ends, trailing blanks cut.
    static std::string ScreenText() {
        const uint8_t* vm = pc::MK_FP(pc::video::textSegment(), 0);
        std::string out;
        for (int r = 0; r < 25; ++r) {
            std::string row;
            for (int c = 0; c < 80; ++c) row += char(vm[(r * 80 + c) * 2]);
            row.erase(row.find_last_not_of(' ') + 1);
            out += row + "\n";
        }
        return out;
    }
    static uint8_t Attribute(int row, int col) {
        return pc::MK_FP(pc::video::textSegment(), 0)[((row - 1) * 80 + col - 1) * 2 + 1];
    }

    fs::path dir_;

private:
    fs::path oldCwd_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

}  // namespace doortest
