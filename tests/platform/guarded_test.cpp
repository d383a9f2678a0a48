// Locks that break when a holder leaves by an exception.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/guarded.hpp"

namespace {

using namespace ovrane::platform;
using namespace std::chrono_literals;

// Eight threads add 5000 each, and the total is exactly 40000 only if no two increments overlap. A
// callback without a result makes with() answer whether it ran; one with a result gets it back in
// an optional.
TEST(Guarded, SerialisesHoldersAndAnswersResults) {
    Guarded<std::map<std::string, int>> counts;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) EXPECT_TRUE(counts.with([](auto& m) { ++m["hits"]; }));
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counts.with([](auto& m) { return m["hits"]; }), 40000);
    // A result that is a reference comes back as a copy.
    std::optional<int> copy = counts.with([](auto& m) -> int& { return m["hits"]; });
    EXPECT_EQ(copy, 40000);
}

// The exception reaches the caller, but the half-made change stays in the set. From then on the
// lock refuses access, so nobody works on a value left in the middle of an update.
TEST(Guarded, ExceptionBreaksTheLockAndLaterAccessIsDropped) {
    Guarded<std::set<std::string>> registry(std::set<std::string>{"Clean"});
    EXPECT_THROW(registry.with([](auto& names) {
        names.insert("half-added");
        throw std::runtime_error("failed while holding");
    }),
                 std::runtime_error);
    EXPECT_TRUE(registry.is_broken());

    bool ran = false;
    // The callback would have returned true, so an empty optional can only mean that it was
    // dropped.
    EXPECT_EQ(registry.with([&](auto& names) {
        ran = true;
        return names.contains("Clean");
    }),
              std::nullopt);
    // Without a result to return, a dropped callback is reported as false.
    EXPECT_FALSE(registry.with([&](auto& names) {
        ran = true;
        names.insert("dropped");
    }));
    EXPECT_EQ(registry.try_with([&](auto&) { ran = true; }), false);
    EXPECT_FALSE(ran) << "a broken lock still ran a holder";
}

TEST(Guarded, BrokenByAnotherThreadNeverFailsTheOthers) {
    Guarded<int> value(1);
    std::thread failing([&] {
        // with() passes the exception on, and one that leaves a thread's function ends the whole
        // program, so it is caught here.
        try {
            value.with([](int&) { throw std::logic_error("worker fault"); });
        } catch (const std::logic_error&) {
        }
    });
    failing.join();
    ASSERT_TRUE(value.is_broken());

    std::atomic<int> answered{0};
    std::vector<std::thread> others;
    for (int t = 0; t < 4; ++t) {
        others.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                // A broken lock answers by its result and never by throwing. Each of the 4 threads
                // counts 100 empty answers, which gives the 400 checked below.
                EXPECT_NO_THROW({
                    if (!value.with([](int& v) { return v; })) ++answered;
                    value.with([](int& v) { v = 99; });
                });
            }
        });
    }
    for (auto& t : others) t.join();
    EXPECT_EQ(answered, 400);
}

TEST(Guarded, TryWithSkipsWhileAnotherThreadHoldsTheLock) {
    Guarded<int> slot(5);
    // The first latch tells the test that the holder is inside the lock; the second keeps it there
    // until the test has tried. No sleeps are needed.
    std::latch held(1);
    std::latch release(1);
    std::thread holder([&] {
        slot.with([&](int&) {
            held.count_down();
            release.wait();
        });
    });
    held.wait();
    // A busy lock gives the same empty answer as a broken one; the is_broken() check at the end
    // tells them apart.
    EXPECT_EQ(slot.try_with([](int& v) { return v; }), std::nullopt);
    // This must come before the join, because the holder waits for it while inside the lock.
    release.count_down();
    holder.join();
    EXPECT_EQ(slot.try_with([](int& v) { return v; }), 5);
    EXPECT_FALSE(slot.is_broken());
}

TEST(GuardedShared, ReadersShareAndAFailingWriterBreaksIt) {
    GuardedShared<std::set<std::string>> fonts(std::set<std::string>{"Clean", "Typewriter"});
    // Two readers inside at the same time: each waits for the other while
    // holding its read lock, which only a shared lock allows.
    std::latch both_inside(2);
    // If readers excluded each other, the first would wait inside for a second that could never
    // enter, and the test would hang rather than report a failure.
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            EXPECT_EQ(fonts.read([&](const auto& names) {
                both_inside.arrive_and_wait();
                return names.contains("Clean");
            }),
                      true);
        });
    }
    for (auto& t : readers) t.join();

    // A reader's exception passes through; the value cannot be half-changed.
    EXPECT_THROW(fonts.read([](const auto&) -> bool { throw std::runtime_error("reader fault"); }),
                 std::runtime_error);
    EXPECT_FALSE(fonts.is_broken());
    EXPECT_TRUE(fonts.write([](auto& names) { names.insert("Serif"); }));
    // Clean, Typewriter and the new Serif make three, which also shows that the reader's exception
    // left the lock usable for writing.
    EXPECT_EQ(fonts.read([](const auto& names) { return names.size(); }), 3u);

    EXPECT_THROW(fonts.write([](auto& names) {
        names.insert("Half");
        throw std::runtime_error("writer fault");
    }),
                 std::runtime_error);
    EXPECT_TRUE(fonts.is_broken());
    // "Clean" is still in the set, so false here comes from the refused read and not from the
    // lookup.
    EXPECT_FALSE(fonts.read([](const auto& names) { return names.contains("Clean"); }).value_or(false));
    EXPECT_FALSE(fonts.write([](auto& names) { names.insert("Dropped"); }));
}

}  // namespace
