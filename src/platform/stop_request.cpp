/*
 * Keeps thread-local pointers to the innermost scope's flag and last step; each scope saves the
 * outer pair and restores it.
 */
#include "platform/stop_request.hpp"

#include <utility>

namespace ovrane::platform {

namespace {

thread_local const std::atomic<bool>* current_flag = nullptr;
thread_local const std::function<bool()>* current_last_step = nullptr;

}  // namespace

StopScope::StopScope(const std::atomic<bool>& flag, std::function<bool()> last_step)
    : previous_(current_flag), last_step_(std::move(last_step)), previous_last_step_(current_last_step) {
    current_flag = &flag;
    // Without a last step the outer scope's is hidden too, so begin_last_step falls back to this
    // flag.
    current_last_step = last_step_ ? &last_step_ : nullptr;
}

StopScope::~StopScope() {
    // Scopes must end on their own thread, newest first, or a dead scope's pointers come back.
    current_flag = previous_;
    current_last_step = previous_last_step_;
}

bool stop_requested() { return current_flag && current_flag->load(std::memory_order_relaxed); }

bool stop_can_be_requested() { return current_flag != nullptr; }

bool begin_last_step() {
    if (current_last_step) return (*current_last_step)();
    return !stop_requested();
}

std::function<bool()> last_step_gate() {
    if (current_last_step) return *current_last_step;
    // Captures the flag's address, as current_flag would be another thread's there; the flag must
    // outlive the gate.
    if (const std::atomic<bool>* flag = current_flag)
        return [flag] { return !flag->load(std::memory_order_relaxed); };
    return {};
}

}  // namespace ovrane::platform
