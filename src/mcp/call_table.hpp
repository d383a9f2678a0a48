#pragma once
// The tool calls a door has waiting or running, by session and request id,
// so that a cancellation reaches the call it names whenever it comes: while
// the call waits, while it runs, or before the call itself has arrived (over
// HTTP the two travel on separate connections, and either may be read
// first).
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/call_control.hpp"

namespace ovrane::mcp {

class CallTable {
public:
    // How long a cancellation kept for a call that has not arrived waits for
    // it: about as long as the two may take to cross. One older stands for a
    // call that answered long ago (its record aged out), not for the next
    // request to reuse the id.
    static constexpr std::chrono::seconds kEarlyCancelWindow{30};

    explicit CallTable(std::chrono::steady_clock::duration early_cancel_window = kEarlyCancelWindow)
        : early_cancel_window_(early_cancel_window) {}

    // A call in the table: its control, and its place.
    struct Entry {
        std::shared_ptr<CallControl> control{};
        std::string session{};
        std::string request{};  // its request id as a key ("#N" without one)
        bool named = false;     // whether the request has an id to cancel it by
    };

    // Lists the call a "tools/call" message asks for in `session` (empty
    // for a door with one session). A request whose id names a call of the
    // session still listed is refused, so that the first stays within reach
    // of cancellations and of the session's end: answers the error reply to
    // send. A call whose cancellation came first starts cancelled.
    std::expected<Entry, nlohmann::json> enter(std::string_view session, const nlohmann::json& message);
    // The call has answered, or never will: a cancellation naming it from
    // now on comes too late and is dropped.
    void leave(const Entry& entry);
    // A "notifications/cancelled" for `request_id` in `session`: cancels the
    // call it names, or, in an open session, keeps it for that call when it
    // has not arrived yet (for the early cancel window).
    void cancel(std::string_view session, const nlohmann::json& request_id);
    // Lets the session keep cancellations that come before their calls: for
    // a door whose cancellations and calls travel apart. A door whose
    // messages arrive in the order they were sent never opens its session:
    // a cancellation of a call it has not seen is one for a call that has
    // answered, and is dropped.
    void open_session(std::string_view session);
    // Stops every call of the session (each still answers, "Cancelled."),
    // and forgets the cancellations kept for it; a cancellation that comes
    // later is dropped.
    void end_session(std::string_view session);
    // Forgets what the session kept, and keeps nothing more for it; its
    // calls run on.
    void forget_session(std::string_view session);
    // Stops every call listed.
    void stop_all();
    // Whether no call is listed.
    bool empty();

private:
    // What is known of an id that has no call listed: its cancellation came
    // first, or its call has answered.
    enum class Fate { CancelledEarly, Answered };
    struct Remembered {
        Fate fate = Fate::Answered;
        std::uint64_t serial = 0;
        std::chrono::steady_clock::time_point at{};
    };
    // What one session's ids without a call have left. Bounded in count and
    // in bytes, oldest forgotten first, so that a client sending
    // cancellations for calls that never come, or with long ids, can't grow
    // it, nor push out another session's.
    struct Memory {
        std::map<std::string, Remembered> ids{};  // by request key
        std::deque<std::pair<std::string, std::uint64_t>> order{};
        std::size_t bytes = 0;      // what `ids` and `order` hold, keys and all
        std::uint64_t touched = 0;  // the serial of its latest entry
    };

    void remember(std::string_view session, const std::string& request, Fate fate);
    static void forget_id(Memory& memory, std::map<std::string, Remembered>::iterator id);

    std::chrono::steady_clock::duration early_cancel_window_;
    std::mutex lock_;
    // By session and request key (see key_of).
    std::map<std::string, std::shared_ptr<CallControl>> listed_;
    std::map<std::string, Memory, std::less<>> memory_;
    std::uint64_t next_serial_ = 0;
    // Names the calls whose request has no id: no cancellation can name them.
    std::uint64_t unnamed_ = 0;
};

}  // namespace ovrane::mcp
