#include "paint/band_pool.hpp"

#include <new>
#include <system_error>
#include <utility>

#include <sched.h>
#include <unistd.h>

namespace ovrane::paint {

long usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return ::sysconf(_SC_NPROCESSORS_ONLN);
}

BandPool::BandPool(std::uint32_t threads) {
    const std::uint32_t own = threads > 1 ? threads : 1;
    workers_.reserve(own);
    try {
        for (std::uint32_t i = 0; i < own; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // A thread's stack is memory too: with fewer threads the bands take
        // longer; with none there is no frame, as when memory runs out.
        if (workers_.empty()) throw std::bad_alloc();
    }
}

BandPool::~BandPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool BandPool::claim(std::uint64_t run, std::uint32_t& index) {
    std::lock_guard guard(lock_);
    if (run != run_ || next_ >= count_) return false;
    index = next_++;
    return true;
}

void BandPool::finish_one() {
    bool last = false;
    {
        std::lock_guard guard(lock_);
        last = --remaining_ == 0;
    }
    if (last) finished_.notify_all();
}

void BandPool::work() {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(std::uint32_t)>* job = nullptr;
        {
            std::unique_lock guard(lock_);
            started_.wait(guard, [&] { return stopping_ || run_ != seen; });
            if (stopping_) return;
            seen = run_;
            job = job_;
        }
        // The job stays valid while this run has indices whose job has not
        // returned, and an index is only handed out during its own run.
        std::uint32_t index = 0;
        while (claim(seen, index)) {
            try {
                (*job)(index);
            } catch (...) {
                std::lock_guard guard(lock_);
                if (!failed_) failed_ = std::current_exception();
            }
            finish_one();
        }
    }
}

void BandPool::run(std::uint32_t count, const std::function<void(std::uint32_t)>& job) {
    if (count == 0) return;
    {
        std::lock_guard guard(lock_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        remaining_ = count;
        ++run_;
    }
    started_.notify_all();
    std::unique_lock guard(lock_);
    finished_.wait(guard, [&] { return remaining_ == 0; });
    job_ = nullptr;
    if (std::exception_ptr failed = std::exchange(failed_, nullptr)) std::rethrow_exception(failed);
}

}  // namespace ovrane::paint
