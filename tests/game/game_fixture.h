#pragma once
// A booted machine (scripted console, virtual clock) and a scratch directory as the
// program's current directory, with the game's state as at program load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "crt/runtime.h"

// The user record is packed: its fields go to the test macros, which take references, as
// plain values.
template <class T>
T val(T x) {
    return x;
}

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::MachineConfig c;
        c.console = pc::ConsoleKind::Scripted;
        c.virtualClock = true;
        c.clockStart = pc::DateTime{2024, 5, 10, 12, 0, 0, 0};
        pc::boot(c);
        crt::resetRuntime();
        zqn::ResetGameState();
        pc::scriptedOutput().clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("zqn_game_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        crt::resetRuntime();
    }

    static void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }

    std::filesystem::path dir_, old_;
};
