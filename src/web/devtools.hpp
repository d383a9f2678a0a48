// The card browser's DevTools session: one WebSocket connection to the
// browser-level endpoint, commands written as compact JSON with rising ids,
// replies awaited while the events that arrive meanwhile are answered
// (dialogs accepted, network requests of the card page refused).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "web/websocket.hpp"

namespace ovrane::web {

// How long one DevTools command may take from writing it to its reply,
// whatever the browser sends in between.
inline constexpr std::chrono::milliseconds kDevToolsCallTimeout{15000};

// The message when a command's reply does not come in time.
inline constexpr std::string_view kScriptTooLongMessage =
    "The card's script ran too long and was stopped. Look for an endless loop.";

// Whose fault a failed command was. A card whose own script throws or never
// ends fails the same way in a fresh browser; anything else may have been the
// browser's or the connection's fault and is worth one more try.
enum class DevToolsFault {
    Browser,
    CardScript,
};

// A failed DevTools command: its cause, and the message ready to show.
struct DevToolsError {
    DevToolsFault fault = DevToolsFault::Browser;
    std::string message{};
    bool operator==(const DevToolsError&) const = default;
};

// Prints the message (for logs and test output).
inline std::ostream& operator<<(std::ostream& out, const DevToolsError& error) { return out << error.message; }

// Waits that a browser start may be given other than the usual ones.
struct EngineStartOptions {
    // How long the browser has to print its DevTools address.
    std::chrono::milliseconds address_wait{30000};
    // The whole-command limit of every DevTools call of the engine.
    std::chrono::milliseconds call_timeout = kDevToolsCallTimeout;
};

// One running browser and its DevTools session. At most one exists per
// process, inside CARD_ENGINE (engine.hpp); whoever uses it holds that lock.
struct CardEngine {
    WebSocketPtr socket{};
    // The browser. Its error output belongs to the reader thread.
    platform::Child browser_process{};
    std::filesystem::path profile_dir{};
    // The card page's session; empty until open_card_page.
    std::string session_id{};
    // The id of the last message sent; the first message has id 1.
    std::uint64_t last_id = 0;
    std::chrono::steady_clock::time_point last_use{};
    std::chrono::milliseconds call_timeout = kDevToolsCallTimeout;

    // Gives the message object the next id (and the page's session id when
    // `to_page`), writes it compactly and answers the id. Waits for nothing
    // from the browser.
    std::expected<std::uint64_t, std::string> send(nlohmann::json message, bool to_page);

    // Sends {"method", "params"} and waits for the reply with the same id,
    // answering dialogs and paused requests meanwhile. The reply's "result"
    // (null when absent), or a message ready to show. The whole call is
    // bounded by `call_timeout`.
    std::expected<nlohmann::json, DevToolsError> call(std::string_view method, nlohmann::json params, bool to_page);

    // Evaluates a script in the card page: its value (null when undefined),
    // or "The card's script failed: ..." when it throws.
    std::expected<nlohmann::json, DevToolsError> evaluate(std::string_view script, bool await_promise);

    // Finds and launches the browser, connects and opens the card page
    // (engine.cpp).
    static std::expected<CardEngine, std::string> start(const EngineStartOptions& options = {});
    // Closes the browser (a grace period, then SIGKILL) and removes its run
    // record and profile folder. Never fails.
    static void shutdown(CardEngine engine);

    // send with an explicit deadline (the call's own, for answers to events).
    std::expected<std::uint64_t, std::string> send_until(nlohmann::json message, bool to_page, Deadline deadline);
};

// Opens the card page: a blank tab attached in flattened mode, page events
// on, every request of the page paused (and refused by call), a transparent
// default background.
std::expected<void, std::string> open_card_page(CardEngine& engine);

// The params of "Emulation.setDeviceMetricsOverride".
nlohmann::json device_metrics_params(std::uint32_t width, std::uint32_t height, float scale);

// Compact JSON text with sorted keys; text that is not UTF-8 is replaced
// rather than refused.
std::string compact_json(const nlohmann::json& value);

}  // namespace ovrane::web
