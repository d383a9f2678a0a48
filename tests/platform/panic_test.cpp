// panic() runs the hook, then aborts; uncaught exceptions end up there too.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/panic.hpp"
#include "support/child_time.hpp"

namespace {

using namespace ovrane::platform;

// Runs each panic scenario in a death-test child process, since panic() ends the process it is
// called in. The child limits its own running time, installs whatever hook the case needs and
// panics; the parent then checks how the child ended and matches its standard error against a
// pattern. Hooks report through say, which flushes so that the text is out before the abort. A
// hook set in the child does not reach the parent or the later tests.
void say(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

TEST(PanicDeathTest, CallsTheHookWithTheMessageThenAborts) {
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            set_panic_hook([](std::string_view message) { say("hook saw [" + std::string(message) + "]\n"); });
            panic("frame size invariant broken");
        },
        testing::KilledBySignal(SIGABRT), "hook saw \\[frame size invariant broken\\]");
}

TEST(PanicDeathTest, DefaultHookWritesTheMessage) {
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            panic("no hook installed");
        },
        testing::KilledBySignal(SIGABRT), "panic: no hook installed");
}

// The pattern spans both lines, so it also fixes the order: the new hook speaks first, then the
// one it replaced.
TEST(PanicDeathTest, NewHookCanChainToThePreviousOne) {
    EXPECT_DEATH(
        {
            ::ovrane::test_support::limit_child_time();
            set_panic_hook([](std::string_view message) { say("first hook: " + std::string(message) + "\n"); });
            auto previous = std::make_shared<PanicHook>();
            *previous = set_panic_hook([previous](std::string_view message) {
                // The lambda has to exist before set_panic_hook can return the old hook, so it
                // holds a shared slot that the assignment fills afterwards, before panic runs.
                say("crash report for: " + std::string(message) + "\n");
                (*previous)(message);
            });
            panic("chained");
        },
        "crash report for: chained\nfirst hook: chained");
}

TEST(PanicDeathTest, HookThatPanicsStillEnds) {
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            set_panic_hook([](std::string_view) { panic("again"); });
            panic("once");
        },
        testing::KilledBySignal(SIGABRT), "panic while panicking: again");
}

// An exception that leaves a thread's function calls std::terminate, so the installed handler is
// what turns it into a hook call; join never returns here.
TEST(PanicDeathTest, UncaughtExceptionOnAThreadReachesTheHook) {
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            install_terminate_handler();
            set_panic_hook([](std::string_view message) { say("hook saw [" + std::string(message) + "]\n"); });
            std::thread([] { throw std::runtime_error("lost in a worker"); }).join();
        },
        testing::KilledBySignal(SIGABRT), "hook saw \\[lost in a worker\\]");
}

}  // namespace
