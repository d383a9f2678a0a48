// Asking long work on a thread to stop midway, without every function
// between the one that asks and the one that waits taking a flag: the caller
// names a flag for its thread, and the waits below it (child processes,
// card captures) look at it. An agent's cancelled tool call stops this way.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>

namespace ovrane::platform {

// While it lives, `flag` is the stop flag of the thread that made it; the
// flag it replaced comes back when it ends. The flag must outlive it.
// `last_step`, when given, is what begin_last_step asks on this thread.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool>& flag, std::function<bool()> last_step = {});
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* previous_ = nullptr;
    std::function<bool()> last_step_{};
    const std::function<bool()>* previous_last_step_ = nullptr;
};

// Whether this thread's work was asked to stop; false without a flag.
bool stop_requested();

// Whether this thread has a stop flag at all: waits that would block without
// end look at the flag now and then only when there is one.
bool stop_can_be_requested();

// Called just before the step that makes work final (an output renamed into
// place): false when the work was asked to stop, and it must then leave
// nothing; true when it may go ahead, after which a stop comes too late and
// whoever asked gets the finished work. The one who made the thread's scope
// decides (an agent's call answers as done once its output is in place);
// without one, the thread's stop flag alone tells.
bool begin_last_step();

// What begin_last_step asks on this thread, for work that goes on on another
// thread (an encoder's) and must ask the same; empty without a scope.
std::function<bool()> last_step_gate();

// How long whoever asked work to stop waits for it to end (its children
// stopped, its temporary files removed) before going on without it: ending
// a session, a server or the service. Work that can't stop (a call stuck in a
// library) is cut off when the process ends.
inline constexpr std::chrono::seconds kStopWaitLimit{5};

// What a wait answers when it gave up because of a stop.
inline constexpr std::string_view kStoppedText = "Stopped before it ended.";

}  // namespace ovrane::platform
