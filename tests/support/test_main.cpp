#include <gtest/gtest.h>

#include "support/fresh_state.h"

namespace {

// Every case starts from a fresh machine and the program's state as at load, so that what one
// case leaves behind cannot reach the next, in whatever order they run.
class FreshStateForEachCase : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { testsupport::FreshState(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStateForEachCase);
    return RUN_ALL_TESTS();
}
