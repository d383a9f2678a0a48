#include "mcp/call_table.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "mcp/json_text.hpp"
#include "mcp/session.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

// How many ids without a call the table remembers for one session, and for
// how many sessions. A cancellation waits for its call only as long as the
// two take to cross, so this is far beyond what an honest client needs; the
// sessions are more than the service keeps open at once.
constexpr std::size_t kRememberedPerSession = 256;
constexpr std::size_t kSessionsRemembered = 256;
// Ids may be long (up to kMaxRequestIdBytes), so the count alone doesn't
// bound a session's memory: at most this many bytes of them, each counted
// where it is held (twice) with what holding it costs.
constexpr std::size_t kRememberedBytesPerSession = 64 * 1024;
constexpr std::size_t kHoldingCost = 64;

std::size_t held_bytes(const std::string& request) { return request.size() + kHoldingCost; }

// Session ids are hexadecimal digits: a line feed can't be part of one.
std::string session_prefix(std::string_view session) { return std::string(session) + "\n"; }

std::string key_of(std::string_view session, std::string_view request) { return session_prefix(session) + std::string(request); }

}  // namespace

std::expected<CallTable::Entry, json> CallTable::enter(std::string_view session, const json& message) {
    const json* id = nullptr;
    if (message.is_object())
        if (auto found = message.find("id"); found != message.end()) id = &*found;
    std::lock_guard guard(lock_);
    Entry entry{std::make_shared<CallControl>(), std::string(session), {}, id != nullptr};
    if (!id) {
        entry.request = fmt::format("#{}", ++unnamed_);
        listed_[key_of(session, entry.request)] = entry.control;
        return entry;
    }
    entry.request = request_key(*id);
    const std::string key = key_of(session, entry.request);
    if (listed_.contains(key))
        return std::unexpected(json{
            {"jsonrpc", "2.0"},
            {"id", *id},
            {"error",
             {{"code", -32600},
              {"message", fmt::format("The request id {} belongs to a call still running in this session: give each "
                                      "request an id of its own.",
                                      write_json_compact(*id))}}},
        });
    if (auto memory = memory_.find(session); memory != memory_.end())
        if (auto found = memory->second.ids.find(entry.request); found != memory->second.ids.end()) {
            if (found->second.fate == Fate::CancelledEarly &&
                std::chrono::steady_clock::now() - found->second.at <= early_cancel_window_)
                entry.control->cancel();
            forget_id(memory->second, found);
        }
    listed_[key] = entry.control;
    return entry;
}

void CallTable::leave(const Entry& entry) {
    std::lock_guard guard(lock_);
    const auto found = listed_.find(key_of(entry.session, entry.request));
    if (found == listed_.end() || found->second != entry.control) return;
    listed_.erase(found);
    // A cancellation crossing the answer on its way is dropped rather than
    // kept for a later request that uses the id again.
    if (entry.named) remember(entry.session, entry.request, Fate::Answered);
}

void CallTable::cancel(std::string_view session, const json& request_id) {
    const std::string request = request_key(request_id);
    std::lock_guard guard(lock_);
    if (auto found = listed_.find(key_of(session, request)); found != listed_.end()) {
        found->second->cancel();
        return;
    }
    // Its call has answered (the cancellation is late), or it is kept already.
    if (auto memory = memory_.find(session); memory != memory_.end() && memory->second.ids.contains(request)) return;
    remember(session, request, Fate::CancelledEarly);
}

void CallTable::end_session(std::string_view session) {
    const std::string prefix = session_prefix(session);
    std::lock_guard guard(lock_);
    for (auto it = listed_.lower_bound(prefix); it != listed_.end() && it->first.starts_with(prefix); ++it)
        it->second->stop();
    if (auto memory = memory_.find(session); memory != memory_.end()) memory_.erase(memory);
}

void CallTable::open_session(std::string_view session) {
    std::lock_guard guard(lock_);
    if (memory_.contains(session)) return;
    // Sessions that went without ending (a client that vanished) are
    // forgotten, the one left longest first.
    if (memory_.size() >= kSessionsRemembered)
        memory_.erase(std::ranges::min_element(memory_, {}, [](const auto& held) { return held.second.touched; }));
    memory_.emplace(std::string(session), Memory{.touched = ++next_serial_});
}

void CallTable::forget_session(std::string_view session) {
    std::lock_guard guard(lock_);
    if (auto memory = memory_.find(session); memory != memory_.end()) memory_.erase(memory);
}

void CallTable::stop_all() {
    std::lock_guard guard(lock_);
    for (auto& [key, control] : listed_) control->stop();
}

bool CallTable::empty() {
    std::lock_guard guard(lock_);
    return listed_.empty();
}

void CallTable::forget_id(Memory& memory, std::map<std::string, Remembered>::iterator id) {
    memory.bytes -= held_bytes(id->first);
    memory.ids.erase(id);
}

void CallTable::remember(std::string_view session, const std::string& request, Fate fate) {
    // Only an open session keeps anything: not one that has ended, whose
    // cancellations still on their way would bring it back.
    const auto place = memory_.find(session);
    if (place == memory_.end()) return;
    Memory& memory = place->second;
    const std::uint64_t serial = ++next_serial_;
    memory.touched = serial;
    const Remembered remembered{fate, serial, std::chrono::steady_clock::now()};
    if (auto [it, added] = memory.ids.try_emplace(request, remembered); !added)
        it->second = remembered;
    else
        memory.bytes += held_bytes(request);
    memory.order.emplace_back(request, serial);
    memory.bytes += held_bytes(request);
    while (memory.order.size() > kRememberedPerSession || memory.bytes > kRememberedBytesPerSession) {
        const auto& [oldest, oldest_serial] = memory.order.front();
        // An id remembered again since, or already taken, is not this one.
        if (auto found = memory.ids.find(oldest); found != memory.ids.end() && found->second.serial == oldest_serial)
            forget_id(memory, found);
        memory.bytes -= held_bytes(oldest);
        memory.order.pop_front();
    }
}

}  // namespace ovrane::mcp
