// The WebSocket client that carries the DevTools connection to the card
// browser. Every operation runs under a deadline given by the caller, so a
// browser that stops answering can never hold the calling thread for longer.
// The implementation (Boost.Beast) lives in one source file that rarely
// changes: it is slow to compile.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ovrane::web {

using DeadlineClock = std::chrono::steady_clock;
using Deadline = DeadlineClock::time_point;

// One client connection; opaque outside websocket.cpp.
struct WebSocketClient;
struct WebSocketClientDeleter {
    void operator()(WebSocketClient* client) const noexcept;
};
// Dropping it closes the connection at once, without a closing handshake.
using WebSocketPtr = std::unique_ptr<WebSocketClient, WebSocketClientDeleter>;

// Why a connection could not be made: the address could not be reached
// (resolving or connecting failed), or the peer was reached but the WebSocket
// handshake failed. `text` is the client's own error text.
struct WebSocketConnectError {
    enum class Stage { Reach, Handshake };
    Stage stage = Stage::Reach;
    std::string text{};
};

// Connects to a "ws://host:port/path" address: resolves host and port, tries
// each address in turn, then performs the client handshake for the path.
std::expected<WebSocketPtr, WebSocketConnectError> websocket_connect(std::string_view url, Deadline deadline);

// The "host:port" part of a WebSocket address: what follows the first "ws://"
// (nothing when there is none) up to the first "/" after it.
std::string websocket_host_port(std::string_view url);

// Sends the text as one WebSocket text message in a single final frame.
std::expected<void, std::string> websocket_send_text(WebSocketClient& client, std::string_view text,
                                                     Deadline deadline);

// One data message from the peer. Pings, pongs and the closing handshake are
// answered inside the client and never surface here.
struct WebSocketMessage {
    bool is_text = true;
    std::string payload{};
};

struct WebSocketReadError {
    bool timed_out = false;  // nothing arrived before the deadline
    std::string text{};      // the client's error text otherwise
};

std::expected<WebSocketMessage, WebSocketReadError> websocket_receive(WebSocketClient& client, Deadline deadline);

}  // namespace ovrane::web
