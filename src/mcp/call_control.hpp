#pragma once
// A running tool call's link to the client that made it: the stop the client
// may ask for, and how far the call has got, which a watcher turns into
// progress notifications while the call runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrane::mcp {

// How far a call has got in the units of its work (frames of an export).
// A total of 0 means the work has no measure (yet).
struct CallMeasure {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string message{};
};

// Shared between the thread running the call, the thread that reads the
// client's messages (which cancels) and the call's progress watcher.
class CallControl {
public:
    // The client withdrew the request: the work stops as by stop(), and
    // the call gets no reply.
    // A cancel that comes once the call's change is being written is too
    // late: it is ignored and the call answers.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // The call's change is about to be written: from now on a cancel comes
    // too late to undo it. False when the call was stopped (cancelled, or
    // the server ending) before; the change must then not be written.
    bool begin_last_step();
    // Asks the work to stop (an export ends as cancelled) while the call
    // still answers: sets the stop flag of the work linked now, and of any
    // work linked later.
    void stop();
    bool stopped() const { return stopped_.load(); }
    // The flag stop() sets, for the thread running the call to watch
    // (platform::StopScope): child processes and card captures end when it
    // is set.
    const std::atomic<bool>& stop_flag() const { return stopped_; }

    // The work's own stop flag and its meter, for as long as the returned
    // link lives. A call stopped before the link is made sets the flag at
    // once.
    class Link {
    public:
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
        ~Link();

    private:
        friend class CallControl;
        explicit Link(CallControl& control) : control_(control) {}
        CallControl& control_;
    };
    [[nodiscard]] std::unique_ptr<Link> link(std::atomic<bool>& stop, std::function<CallMeasure()> meter);

    // The linked work's measure; without linked work, what the last linked
    // work measured when it ended (none before any).
    CallMeasure measure();

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> stopped_{false};
    bool last_step_ = false;
    std::mutex lock_;
    std::atomic<bool>* stop_ = nullptr;
    std::function<CallMeasure()> meter_{};
    CallMeasure last_measure_{};
};

// The answer of a call stopped before its work was done.
inline constexpr std::string_view kCancelledText = "Cancelled.";

// What goes to the client besides replies: one notification at a time.
using Notify = std::function<void(const nlohmann::json& notification)>;

// Turns a call's measure into "notifications/progress" for one progress
// token. Progress only grows: whole units are the work's measure, and while
// the measure stands still a heartbeat adds k/(k+1) of the next unit (1/2,
// 2/3, 3/4...), so a client that resets its time-out on progress keeps
// waiting through long quiet stretches (a browser starting, an install).
struct ProgressReporter {
    nlohmann::json token{};
    std::uint64_t base = 0;        // the whole units last reported
    std::uint64_t heartbeats = 0;  // since `base` last grew

    // The notification for a measure taken now, or nothing when it tells
    // nothing new and no heartbeat is due.
    std::optional<nlohmann::json> next(const CallMeasure& measure, bool heartbeat_due);
};

// The progress token of a request ("_meta"."progressToken" of its params, a
// text or a number), if it carries one.
std::optional<nlohmann::json> progress_token(const nlohmann::json& message);

// Runs `work` while a watcher thread, every quarter second, sends progress
// notifications through `notify` for `token`: when the measure grew, or after
// two seconds without news. The watcher stops (and sends nothing more) before
// this returns, and at once when the call is cancelled.
void run_with_progress(CallControl& control, const nlohmann::json& token, const Notify& notify,
                       const std::function<void()>& work);

}  // namespace ovrane::mcp
