// Boost.Beast behind the small client interface of websocket.hpp. Each
// operation is started asynchronously and the private io_context is run until
// the caller's deadline. Connecting and writing are cancelled when their
// deadline passes (the connection is then given up); a read is left pending
// instead, because cancelling a Beast read breaks the stream for good.
#include "web/websocket.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace ovrane::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

struct WebSocketClient {
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    // The message being read. A read is started once and runs until a
    // message (or an error) arrives, across as many deadlines as it takes.
    beast::flat_buffer buffer;
    bool reading = false;
    std::optional<beast::error_code> read_result;
};

void WebSocketClientDeleter::operator()(WebSocketClient* client) const noexcept {
    if (!client) return;
    try {
        // Closing ends any pending operation at once; let their handlers
        // run while the client still exists.
        beast::error_code ignored;
        client->ws.next_layer().close(ignored);
        client->io.restart();
        client->io.run_for(std::chrono::seconds(1));
    } catch (...) {
    }
    delete client;
}

namespace {

// Screenshots of large cards arrive as one base64 message of many megabytes.
constexpr std::size_t kMaxMessageBytes = std::size_t{512} << 20;

struct Outcome {
    beast::error_code error{};
    bool timed_out = false;
};

// Runs one asynchronous operation to its end or to the deadline. `start`
// receives the completion handler; `cancel` stops the operation when the
// deadline passes.
template <class Start, class Cancel>
Outcome run_until(net::io_context& io, Deadline deadline, Start&& start, Cancel&& cancel) {
    std::optional<beast::error_code> result;
    start([&result](beast::error_code error, auto&&...) { result = error; });
    io.restart();
    io.run_until(deadline);
    Outcome outcome;
    if (!result) {
        cancel();
        io.restart();
        io.run();
        outcome.timed_out = !result || result->failed();
    }
    outcome.error = result.value_or(beast::error_code(net::error::operation_aborted));
    return outcome;
}

std::string error_text(const Outcome& outcome) {
    if (outcome.timed_out) return beast::error_code(beast::error::timeout).message();
    return outcome.error.message();
}

}  // namespace

std::string websocket_host_port(std::string_view url) {
    std::size_t scheme = url.find("ws://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 5);
    return std::string(rest.substr(0, rest.find('/')));
}

namespace {

std::expected<WebSocketPtr, WebSocketConnectError> connect_unguarded(std::string_view url, Deadline deadline) {
    using Stage = WebSocketConnectError::Stage;
    WebSocketPtr client(new WebSocketClient());

    const std::string host_port = websocket_host_port(url);
    if (host_port.empty())
        return std::unexpected(WebSocketConnectError{Stage::Reach, "the address has no host and port"});
    std::string host = host_port;
    std::string port;
    if (std::size_t colon = host_port.rfind(':'); colon != std::string::npos) {
        host = host_port.substr(0, colon);
        port = host_port.substr(colon + 1);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

    tcp::resolver resolver(client->io);
    tcp::resolver::results_type endpoints;
    Outcome resolved = run_until(
        client->io, deadline,
        [&](auto handler) {
            resolver.async_resolve(host, port,
                                   [&endpoints, handler](beast::error_code error, tcp::resolver::results_type found) {
                                       endpoints = std::move(found);
                                       handler(error);
                                   });
        },
        [&] { resolver.cancel(); });
    if (resolved.error) return std::unexpected(WebSocketConnectError{Stage::Reach, error_text(resolved)});

    std::string last_error = "could not resolve to any addresses";
    bool connected = false;
    for (const auto& entry : endpoints) {
        tcp::socket& socket = client->ws.next_layer();
        beast::error_code ignored;
        socket.close(ignored);
        Outcome attempt = run_until(
            client->io, deadline, [&](auto handler) { socket.async_connect(entry.endpoint(), handler); },
            [&] { socket.close(ignored); });
        if (!attempt.error) {
            connected = true;
            break;
        }
        last_error = error_text(attempt);
    }
    if (!connected) return std::unexpected(WebSocketConnectError{Stage::Reach, last_error});

    // The request path: what follows the host and port (a resolved address
    // means the URL had its "ws://").
    std::string_view rest = url.substr(url.find("ws://") + 5 + host_port.size());
    std::string target = rest.empty() ? std::string("/") : std::string(rest);

    client->ws.read_message_max(kMaxMessageBytes);
    client->ws.auto_fragment(false);
    Outcome shaken = run_until(
        client->io, deadline, [&](auto handler) { client->ws.async_handshake(host_port, target, handler); },
        [&] {
            beast::error_code ignored;
            client->ws.next_layer().cancel(ignored);
        });
    if (shaken.error) return std::unexpected(WebSocketConnectError{Stage::Handshake, error_text(shaken)});
    client->ws.text(true);
    return client;
}

}  // namespace

// The asynchronous calls report their errors through error codes; only a
// system out of resources (no event queue, no thread for the resolver)
// throws, and that must not escape into the engine slot's lock.
std::expected<WebSocketPtr, WebSocketConnectError> websocket_connect(std::string_view url, Deadline deadline) {
    try {
        return connect_unguarded(url, deadline);
    } catch (const std::exception& error) {
        return std::unexpected(WebSocketConnectError{WebSocketConnectError::Stage::Reach, error.what()});
    }
}

std::expected<void, std::string> websocket_send_text(WebSocketClient& client, std::string_view text,
                                                     Deadline deadline) {
    try {
        std::optional<beast::error_code> written;
        client.ws.text(true);
        client.ws.async_write(net::buffer(text.data(), text.size()),
                              [&written](beast::error_code error, std::size_t) { written = error; });
        client.io.restart();
        while (!written && client.io.run_one_until(deadline) > 0) {
        }
        if (!written) {
            // The peer reads nothing at all: this connection is finished.
            // Cancelling ends the pending read as well.
            beast::error_code ignored;
            client.ws.next_layer().cancel(ignored);
            client.io.restart();
            while (!written && client.io.run_one() > 0) {
            }
            return std::unexpected(beast::error_code(beast::error::timeout).message());
        }
        if (*written) return std::unexpected(written->message());
        return {};
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::expected<WebSocketMessage, WebSocketReadError> websocket_receive(WebSocketClient& client, Deadline deadline) {
    try {
        // A read that outlived an earlier deadline is still under way and is
        // simply waited for again: cancelling it would leave the WebSocket
        // stream unusable, and the connection must stay as it was.
        if (!client.reading) {
            client.buffer.clear();
            client.read_result.reset();
            client.reading = true;
            WebSocketClient* owner = &client;
            client.ws.async_read(client.buffer,
                                 [owner](beast::error_code error, std::size_t) { owner->read_result = error; });
        }
        client.io.restart();
        while (!client.read_result && client.io.run_one_until(deadline) > 0) {
        }
        if (!client.read_result)
            return std::unexpected(WebSocketReadError{true, beast::error_code(beast::error::timeout).message()});

        client.reading = false;
        const beast::error_code error = *client.read_result;
        client.read_result.reset();
        if (error) return std::unexpected(WebSocketReadError{false, error.message()});
        WebSocketMessage message;
        message.is_text = client.ws.got_text();
        message.payload = beast::buffers_to_string(client.buffer.data());
        client.buffer.clear();
        return message;
    } catch (const std::exception& error) {
        return std::unexpected(WebSocketReadError{false, error.what()});
    }
}

}  // namespace ovrane::web
