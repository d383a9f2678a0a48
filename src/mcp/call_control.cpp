/*
 * Lets other threads stop a running tool call and see how far it has got. The work lends its stop
 * flag and meter through link(); stop() sets that flag, and measure() reads the meter for the
 * watcher that run_with_progress starts. ProgressReporter turns the measures into notifications.
 * One mutex guards the link, and the meter is called while it is held, so a meter must not call
 * back into its CallControl.
 */
#include "mcp/call_control.hpp"

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "mcp/json_text.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressTick = std::chrono::milliseconds(250);
constexpr auto kHeartbeatAfter = std::chrono::seconds(2);

}  // namespace

void CallControl::cancel() {
    {
        // The check and the mark share one lock with begin_last_step, so whichever comes first
        // wins. The lock ends before stop(), which takes the same mutex and would otherwise lock
        // it twice.
        std::lock_guard guard(lock_);
        if (last_step_) return;
        cancelled_.store(true);
    }
    stop();
}

// Only cancel() is turned away afterwards; stop() still sets its flags.
bool CallControl::begin_last_step() {
    std::lock_guard guard(lock_);
    if (stopped_.load() || cancelled_.load()) return false;
    last_step_ = true;
    return true;
}

void CallControl::stop() {
    std::lock_guard guard(lock_);
    stopped_.store(true);
    if (stop_) stop_->store(true);
}

// One link at a time: a second would replace the first, and the end of either clears both pointer
// and meter. The flag, all that the meter refers to and this CallControl must outlive the link.
std::unique_ptr<CallControl::Link> CallControl::link(std::atomic<bool>& stop, std::function<CallMeasure()> meter) {
    std::lock_guard guard(lock_);
    stop_ = &stop;
    meter_ = std::move(meter);
    if (stopped_.load()) stop.store(true);
    return std::unique_ptr<Link>(new Link(*this));
}

CallControl::Link::~Link() {
    // Waits for a measure() in progress, so the meter is not running once the link is gone.
    std::lock_guard guard(control_.lock_);
    // What the work measured last outlives it: its final count is still
    // told after it ends, however quick it was.
    if (control_.meter_) control_.last_measure_ = control_.meter_();
    control_.stop_ = nullptr;
    control_.meter_ = nullptr;
}

CallMeasure CallControl::measure() {
    std::lock_guard guard(lock_);
    return meter_ ? meter_() : last_measure_;
}

std::optional<json> ProgressReporter::next(const CallMeasure& measure, bool heartbeat_due) {
    double value = 0.0;
    if (measure.done > base) {
        base = measure.done;
        heartbeats = 0;
        value = static_cast<double>(base);
    } else if (heartbeat_due) {
        ++heartbeats;
        // After 10 whole units the heartbeats give 10.5, then 10.67, then 10.75: always growing,
        // yet below the 11 that the next real unit reports.
        value = static_cast<double>(base) + static_cast<double>(heartbeats) / static_cast<double>(heartbeats + 1);
    } else {
        return std::nullopt;
    }
    json params{{"progressToken", token}, {"progress", value}};
    // A heartbeat after the last unit, such as 100.5 of 100, would exceed the total, so the total
    // is left out.
    if (measure.total > 0 && value <= static_cast<double>(measure.total)) params["total"] = measure.total;
    if (!measure.message.empty()) params["message"] = measure.message;
    return json{{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}};
}

std::optional<json> progress_token(const json& message) {
    if (!message.is_object()) return std::nullopt;
    const auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return std::nullopt;
    const auto meta = params->find("_meta");
    if (meta == params->end() || !meta->is_object()) return std::nullopt;
    const auto token = meta->find("progressToken");
    if (token == meta->end() || !(token->is_string() || token->is_number() || is_raw_number(*token)))
        return std::nullopt;
    // Handed back unchanged, so the notifications carry the token just as the client wrote it.
    return *token;
}

void run_with_progress(CallControl& control, const json& token, const Notify& notify,
                       const std::function<void()>& work) {
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    // Needs no lock: the watcher uses it while the work runs, and this thread only after the join.
    ProgressReporter reporter{.token = token};
    auto watch = [&] {
        auto last_sent = Clock::now();
        std::unique_lock held(lock);
        for (;;) {
            // The lock is released only while waiting, and the condition is checked first, so an
            // end that came before the wait isn't missed.
            if (ended.wait_for(held, kProgressTick, [&] { return finished; })) return;
            if (control.cancelled()) return;
            const bool heartbeat_due = Clock::now() - last_sent >= kHeartbeatAfter;
            if (auto notification = reporter.next(control.measure(), heartbeat_due)) {
                notify(*notification);
                last_sent = Clock::now();
            }
        }
    };
    std::thread watcher;
    try {
        watcher = std::thread(watch);
    } catch (const std::system_error&) {
        // No thread to spare: the call runs without progress rather than not at all.
    }
    // Joins the watcher even when the work throws; destroying a thread that is still joinable
    // would end the program. It also keeps the locals the watcher refers to alive until it is
    // done.
    struct Join {
        std::mutex& lock;
        std::condition_variable& ended;
        bool& finished;
        std::thread& watcher;
        ~Join() {
            {
                std::lock_guard guard(lock);
                finished = true;
            }
            ended.notify_all();
            if (watcher.joinable()) watcher.join();
        }
    };
    {
        Join join{lock, ended, finished, watcher};
        work();
    }
    // The count the work reached, told before the call's answer, so that a
    // client sees where it ended even when it ended between two looks.
    if (!control.cancelled())
        if (auto notification = reporter.next(control.measure(), false)) notify(*notification);
}

}  // namespace ovrane::mcp
