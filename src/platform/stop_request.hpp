// Asking long work on a thread to stop midway, without every function
// between the one that asks and the one that waits taking a flag: the caller
// names a flag for its thread, and the waits below it (child processes,
// card captures) look at it. An agent's cancelled tool call stops this way.
#pragma once

#include <atomic>
#include <string_view>

namespace ovrane::platform {

// While it lives, `flag` is the stop flag of the thread that made it; the
// flag it replaced comes back when it ends. The flag must outlive it.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool>& flag);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* previous_ = nullptr;
};

// Whether this thread's work was asked to stop; false without a flag.
bool stop_requested();

// Whether this thread has a stop flag at all: waits that would block without
// end look at the flag now and then only when there is one.
bool stop_can_be_requested();

// What a wait answers when it gave up because of a stop.
inline constexpr std::string_view kStoppedText = "Stopped before it ended.";

}  // namespace ovrane::platform
