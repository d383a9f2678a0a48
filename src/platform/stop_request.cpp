#include "platform/stop_request.hpp"

namespace ovrane::platform {

namespace {

thread_local const std::atomic<bool>* current_flag = nullptr;

}  // namespace

StopScope::StopScope(const std::atomic<bool>& flag) : previous_(current_flag) { current_flag = &flag; }

StopScope::~StopScope() { current_flag = previous_; }

bool stop_requested() { return current_flag && current_flag->load(std::memory_order_relaxed); }

bool stop_can_be_requested() { return current_flag != nullptr; }

}  // namespace ovrane::platform
