// A stop signal is final: a run stuck in a call that never returns (one that
// starts over after every signal) still ends, by the signal, within the
// time limit, in both ways the modes catch the signals.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "cli/interrupts.hpp"
#include "support/child_time.hpp"

namespace ovrane::cli {
namespace {

// A call that waits for ever and shrugs signals off.
[[noreturn]] void stuck() {
    for (;;) ::pause();
}

TEST(InterruptsDeathTest, AStopSignalEndsARunStuckInACallThatNeverReturns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The headless modes: a handler sets the run's cancel flag.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            static std::atomic<bool> cancel{false};
            catch_interrupts(cancel);
            std::raise(SIGTERM);
            if (!cancel.load()) std::_Exit(3);  // the run is asked to stop first
            stuck();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    // The servers: a thread of their own waits for the signals.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            static std::atomic<bool> stopping{false};
            wait_for_stop_signals([](int) { stopping.store(true); });
            ::kill(::getpid(), SIGINT);
            stuck();
        },
        ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace ovrane::cli
