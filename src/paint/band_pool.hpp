#pragma once
// Threads that stay for many frames. Starting a thread per band for every
// frame cost about as much as drawing the band (stacks mapped and unmapped,
// page tables torn down), so a renderer keeps its band threads in a pool:
// each frame's bands are handed out to them while the calling thread waits,
// and the call returns once every band is done. The pool's threads are joined
// when it is dropped; none is ever detached.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ovrane::paint {

// How many processors this thread may run on (its affinity mask), so a run
// restricted to two cores cuts its frames in two bands, not in one per
// processor of the machine; the online processors when the mask is unknown.
long usable_processors();

struct BandPool {
    // A pool of `threads` threads (at least one), or of as many as could be
    // started; std::bad_alloc when not even one could.
    explicit BandPool(std::uint32_t threads);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    std::uint32_t threads() const { return std::uint32_t(workers_.size()); }

    // Runs job(i) for every i in [0, count), spread over the pool's threads;
    // returns when all have returned. One run at a time per pool. When a
    // job throws (no memory left for its band), the run's other jobs still
    // end, and then the first exception is thrown here, on the caller's
    // thread, where it can be answered.
    void run(std::uint32_t count, const std::function<void(std::uint32_t)>& job);

private:
    void work();
    // Claims the next index of the current run; false when none is left.
    bool claim(std::uint64_t run, std::uint32_t& index);
    void finish_one();

    std::mutex lock_;
    std::condition_variable started_;
    std::condition_variable finished_;
    const std::function<void(std::uint32_t)>* job_ = nullptr;
    std::uint64_t run_ = 0;       // which run the indices below belong to
    std::uint32_t count_ = 0;
    std::uint32_t next_ = 0;      // the next index to hand out
    std::uint32_t remaining_ = 0; // indices handed out or not whose job has not returned
    bool stopping_ = false;
    std::exception_ptr failed_;  // the run's first exception
    std::vector<std::thread> workers_;
};

}  // namespace ovrane::paint
