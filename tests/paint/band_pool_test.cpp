#include "paint/band_pool.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ovrane::paint {
namespace {

// Many runs back to back, of more, as many and fewer jobs than threads: every
// index runs exactly once per run, never on the caller, and a run returns
// only when its last job has returned (the counts are read right after).
TEST(BandPool, EveryIndexRunsOnceOnThePoolsThreadsBeforeTheRunReturns) {
    for (const std::uint32_t threads : {1u, 3u, 8u}) {
        BandPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        const std::thread::id caller = std::this_thread::get_id();
        std::set<std::thread::id> seen;
        std::mutex seen_lock;
        for (int round = 0; round < 200; ++round) {
            const std::uint32_t count = std::uint32_t(round % 13);
            std::vector<std::atomic<int>> runs(count);
            std::atomic<bool> on_caller{false};
            pool.run(count, [&](std::uint32_t i) {
                if (std::this_thread::get_id() == caller) on_caller = true;
                {
                    std::lock_guard guard(seen_lock);
                    seen.insert(std::this_thread::get_id());
                }
                ++runs[i];
            });
            for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " " << round << " " << i;
            ASSERT_FALSE(on_caller.load());
        }
        EXPECT_LE(seen.size(), threads);
    }
}

// A pool dropped right after it was made, or with threads still waiting for
// work, joins them and returns.
TEST(BandPool, DroppingThePoolJoinsItsThreads) {
    { BandPool idle(4); }
    BandPool used(4);
    std::atomic<int> sum{0};
    used.run(4, [&](std::uint32_t i) { sum += int(i); });
    EXPECT_EQ(sum.load(), 6);
}

TEST(BandPool, UsableProcessorsFollowTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(usable_processors(), CPU_COUNT(&set));
}

}  // namespace
}  // namespace ovrane::paint
